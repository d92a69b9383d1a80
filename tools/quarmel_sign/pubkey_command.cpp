#include "cli.h"
#include "key_pair.h"
#include "protected_key.h"
#include "public_record_files.h"
#include "signing_key.h"
#include "small_file.h"
#include "strong_key_file.h"
#include "token_key.h"
#include "pkcs11_uri.h"

namespace {

constexpr char kUsage[] =
    "Writes the public record of an existing key: NAME.pub (byte form) and\n"
    "NAME.pub.txt (its text form). KEY is a strong or legacy private key file\n"
    "(a protected one is unlocked with its passphrase); a pkcs11: address names\n"
    "a strong key in a token, made there by any tool, whose signature of a probe\n"
    "the record must verify.\n";

const CommandSpec kCommand{"pubkey", kUsage,
                          {{"--out", 'o', true, false, "NAME", "names of the two files"},
                           {"--force", 'f', false, false, nullptr,
                            "replace existing files, keeping the old record as\n"
                            "NAME.pub.old (refused when that exists)"},
                           WithHelp(kPassphraseFileSpec, "the key's passphrase: FILE's first line (else\n"
                                                         "QUARMEL_PASSPHRASE, else asked on the terminal)"),
                           WithHelp(kPkcs11ModuleSpec, "the token's PKCS#11 module (else\n"
                                                       "QUARMEL_PKCS11_MODULE, else p11-kit's proxy)")},
                          false, Operands::One, "give exactly one KEY or pkcs11: address", "KEY|PKCS11-ADDRESS",
                          "write the public record of a private key file or of a key in a token"};

// A protected file's kind shows in its identifier's length, so that only
// the right reader asks for the passphrase.
bool IsProtectedStrongKey(const std::string& path) {
  std::string text;
  std::string identifier;
  std::string problem;
  unsigned mode = 0;
  const bool isStrong = ReadSmallFile(path, kMaxSecretKeyFileSize, &text, &mode, &problem) &&
                        IsProtectedKeyText(text) && ProtectedKeyIdentifier(text, &identifier, &problem) &&
                        identifier.size() == static_cast<size_t>(kStrongIdentifierSize);
  SecretText wiped;
  wiped.text.swap(text);
  return isStrong;
}

}  // namespace

int RunPubkey(const std::vector<std::string>& args) {
  ParsedArgs parsed;
  int early = kExitOk;
  if (!OpenCommand(kCommand, args, &parsed, &early)) return early;
  const std::string out = parsed.Value("--out");
  if (out.empty()) return UsageError("pubkey", "-o NAME is required");
  const bool force = parsed.Has("--force");
  const std::string& source = parsed.operands[0];
  if (int status = RefusePublicRecordTargets(out, force)) return status;
  if (!IsPkcs11Uri(source) && parsed.Has(kPkcs11ModuleOption))
    return UsageError("pubkey", std::string(kPkcs11ModuleOption) + " names the module of a key in a token");
  if (IsPkcs11Uri(source)) {
    StrongSecretKey key;
    if (int status = OpenTokenStrongKey(source, parsed.Value(kPkcs11ModuleOption), false, &key))
      return status;
    return WritePublicRecordFiles(out, key.record, key.identifier, true, force);
  }
  StrongSecretKey strong;
  std::string problem;
  KeyFileResult read = ReadStrongKeyFile(source, PassphrasePrompt(), &strong, &problem);
  if (read == KeyFileResult::NoPassphrase && IsProtectedStrongKey(source)) {
    const PassphraseSource passphrase = UnlockSource(parsed.Value(kPassphraseFileOption));
    read = ReadStrongKeyFile(source, [&](SecretText* text, std::string* why) {
      return GetPassphrase(passphrase, "passphrase of " + source + ": ", false, text, why);
    }, &strong, &problem);
    if (read == KeyFileResult::Invalid) return InputError("invalid strong private key " + source + ": " + problem);
    if (read != KeyFileResult::Ok) return InputError("cannot unlock " + source + ": " + problem);
  }
  if (read == KeyFileResult::Ok)
    return WritePublicRecordFiles(out, strong.record, strong.identifier, true, force);
  SecretKey legacy;
  std::string record;
  if (int status = LoadPrivateKey(source, parsed.Value(kPassphraseFileOption), &legacy, nullptr))
    return status;
  if (!DerivePublicRecord(legacy, &record, &problem))
    return InputError("invalid private key " + source + ": " + problem);
  return WritePublicRecordFiles(out, record, legacy.identifier, false, force);
}

const CommandSpec& PubkeyCommand() { return kCommand; }
