#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "atomic_file.h"
#include "cli.h"
#include "group_constants.h"
#include "key_file.h"
#include "key_pair.h"
#include "passphrase.h"
#include "protected_key.h"
#include "sign_format.h"
#include "signing_key.h"
#include "strong_key_file.h"
#include "token_key.h"

namespace {

constexpr char kUsage[] =
    "Makes a key pair: NAME.key (private, mode 0600), NAME.pub (public key record,\n"
    "byte form) and NAME.pub.txt (its text form), those two with the mode the\n"
    "umask gives new files. The private key is encrypted with a passphrase,\n"
    "asked twice on the terminal without echo; where there is no terminal it is\n"
    "the first line of --passphrase-file FILE or the value of\n"
    "QUARMEL_PASSPHRASE. Every file is written before any is replaced: on a\n"
    "failure the old files stay as they were. The identifier printed is the 22\n"
    "characters that signature lines name the key by.\n";

// The command's opening: its options, its help, the key and the operands
// it requires.
const CommandSpec kCommand{"keygen", kUsage,
                          {{"--out", 'o', true, false, "NAME", "names of the three files"},
                           {"--id", 0, true, false, "IDENTIFIER",
                            "the key's identifier: 24 characters of the\nalphabet, the length the library builds in\n"
                            "(default: 24 random ones); never the TEST KEY's"},
                           {"--strong", 0, false, false, nullptr,
                            "an Ed25519 key for strong triples instead; its\n22-character identifier is derived from the key"},
                           {"--force", 'f', false, false, nullptr,
                            "replace existing files, keeping the old pair as\nNAME.key.old and NAME.pub.old (refused when\n"
                            "those exist)"},
                           kNoPasswordOption,
                           WithHelp(kPassphraseFileSpec, "read the passphrase from FILE's first line"),
                           {"--pkcs11", 0, true, false, "PKCS11-ADDRESS",
                            "make the strong pair inside the token the address\n"
                            "names (pkcs11:token=LABEL;object=LABEL, the PIN\n"
                            "from ?pin-source=file:PATH, QUARMEL_PKCS11_PIN or\n"
                            "the terminal): never extractable, and only\n"
                            "NAME.pub and NAME.pub.txt are written"},
                           WithHelp(kPkcs11ModuleSpec, "the token's PKCS#11 module (else\n"
                                                       "QUARMEL_PKCS11_MODULE, else p11-kit's proxy)")},
                          false, Operands::None, "unexpected argument", nullptr,
                          "make a key pair: the private key protected by a passphrase, or in a token"};

// The public files are made as any new file is: 0666 less the umask.
unsigned PublicFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~static_cast<unsigned>(mask);
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The alphabet as sorted ranges: "-, 0-9, A-Z, _, a-z".
std::string AlphabetRanges() {
  std::string sorted(kSignAlphabet);
  std::sort(sorted.begin(), sorted.end());
  std::string out;
  for (size_t i = 0; i < sorted.size();) {
    size_t j = i;
    while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += sorted[i];
    if (j > i) out += std::string("-") + sorted[j];
    i = j + 1;
  }
  return out;
}

// Refuses an identifier that the library could not build in, or that signature
// lines would show as the development TEST KEY's.
int CheckChosenIdentifier(const std::string& identifier) {
  const std::string length = std::to_string(kBuiltinIdentifierLength);
  if (!IsValidIdentifier(identifier) ||
      identifier.size() != static_cast<size_t>(kBuiltinIdentifierLength))
    return InputError("invalid identifier: it must have " + length + " characters (allowed range " +
                      length + " to " + length +
                      ": the library builds in a key record with that length), each one of " +
                      AlphabetRanges() + " (this one has " + std::to_string(identifier.size()) + ")");
  if (identifier.compare(0, kSignIdentifierSize, kDevelopmentKeyIdentifier, kSignIdentifierSize) == 0)
    return InputError("invalid identifier: signature lines would name it as the development TEST "
                      "KEY (they carry its first " + std::to_string(kSignIdentifierSize) +
                      " characters); choose another");
  return kExitOk;
}

}  // namespace

int RunKeygen(const std::vector<std::string>& args) {
  ParsedArgs parsed;
  int early = kExitOk;
  if (!OpenCommand(kCommand, args, &parsed, &early)) return early;
  std::string out = parsed.Value("--out");
  if (out.empty()) return UsageError("keygen", "-o NAME is required");
  if (parsed.Has("--pkcs11")) return RunTokenKeygen(parsed);
  bool force = parsed.Has("--force");
  bool protect = !parsed.Has("--no-password");
  if (!protect && parsed.Has(kPassphraseFileOption))
    return UsageError("keygen", "--no-password and --passphrase-file exclude each other");

  const bool strong = parsed.Has("--strong");
  if (strong && parsed.Has("--id"))
    return UsageError("keygen", "a strong key's identifier is derived from it: drop --id");

  std::string identifier = parsed.Value("--id");
  if (strong) {
    // Made below, with the key.
  } else if (parsed.Has("--id")) {
    if (int status = CheckChosenIdentifier(identifier)) return status;
  } else if (!RandomIdentifier(kDefaultIdentifierLength, &identifier)) {
    return InputError("random generator failed");
  }

  const std::string keyPath = out + ".key";
  const std::string pubPath = out + ".pub";
  const std::string textPath = out + ".pub.txt";
  for (const std::string& path : {keyPath, pubPath, textPath}) {
    if (!force && Exists(path)) return InputError(path + " exists (use --force to replace it)");
    // The old pair is kept; an older copy already there is never overwritten.
    if (force && path != textPath && Exists(path) && Exists(OldFileName(path)))
      return InputError("cannot replace " + path + ": " + OldFileName(path) +
                        " exists, and the old key is kept under that name (move it away first)");
  }

  std::string problem;
  SecretText keyText;
  SecretKey key;
  StrongSecretKey strongKey;
  std::string record;
  if (strong ? !MakeStrongKeyPair(&strongKey, &problem)
             : !MakeKeyPair(identifier, &key, &record, &problem))
    return InputError("cannot make a key pair: " + problem);
  if (strong) {
    identifier = strongKey.identifier;
    record = strongKey.record;
  }
  if (protect) {
    SecretText passphrase;
    if (!GetPassphrase(UnlockSource(parsed.Value(kPassphraseFileOption)),
                       "passphrase for " + keyPath + ": ", true, &passphrase, &problem))
      return InputError("cannot protect " + keyPath + ": " + problem);
    if (strong ? !ProtectStrongSecretKey(strongKey, passphrase.text, kDefaultScryptCost, &keyText,
                                         &problem)
               : !ProtectSecretKey(key, passphrase.text, kDefaultScryptCost, &keyText, &problem))
      return InputError("cannot protect " + keyPath + ": " + problem);
  } else {
    keyText.text = strong ? FormatStrongSecretKey(strongKey) : FormatSecretKey(key);
  }
  // Every file is written before any is replaced, so that a failure leaves
  // the old key pair (or no file) as it was.
  const bool keepOld = force;
  FileGroup group;
  if (!AddToGroup(&group, keyPath, keyText.text, 0600, keepOld, &problem))
    return InputError("cannot write " + keyPath + ": " + problem);
  if (!AddToGroup(&group, pubPath, record, PublicFileMode(), keepOld, &problem))
    return InputError("cannot write " + pubPath + ": " + problem);
  if (!AddToGroup(&group, textPath, PublicRecordText(record) + "\n", PublicFileMode(), false, &problem))
    return InputError("cannot write " + textPath + ": " + problem);
  if (!CommitGroup(&group, &problem)) return InputError("cannot write the key pair: " + problem);
  std::printf("%skey identifier: %s\nprivate key: %s (%s)\npublic key record: %s, %s\n",
              strong ? "strong " : "", identifier.substr(0, kSignIdentifierSize).c_str(),
              keyPath.c_str(), protect ? "protected by a passphrase" : "unprotected",
              pubPath.c_str(), textPath.c_str());
  std::string kept;
  for (const auto& member : group.members)
    if (!member->backup.empty()) kept += (kept.empty() ? "" : ", ") + member->backup;
  if (!kept.empty()) std::printf("old key pair kept as %s\n", kept.c_str());
  return kExitOk;
}

const CommandSpec& KeygenCommand() { return kCommand; }
