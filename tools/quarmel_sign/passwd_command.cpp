#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli.h"
#include "key_pair.h"
#include "key_file.h"
#include "passphrase.h"
#include "protected_key.h"
#include "signing_key.h"

namespace {

constexpr char kUsage[] =
    "Changes the passphrase of a private key, protects an unprotected one, or,\n"
    "with --no-password, removes the protection. The current passphrase is asked\n"
    "on the terminal (or read from --passphrase-file FILE or QUARMEL_PASSPHRASE),\n"
    "the new one twice (or read from --new-passphrase-file FILE or\n"
    "QUARMEL_NEW_PASSPHRASE). The key file is replaced atomically with mode 0600;\n"
    "on any failure it is left as it was.\n";

constexpr char kNewPassphraseFileOption[] = "--new-passphrase-file";

// The command's opening: its options, its help, the key and the operands
// it requires.
const CommandSpec kCommand{"passwd", kUsage,
                          {WithHelp(kKeyOption, "the private key file"),
                           WithHelp(kNoPasswordOption, "write the key unprotected"),
                           WithHelp(kPassphraseFileSpec, "the current passphrase: FILE's first line"),
                           {kNewPassphraseFileOption, 0, true, false, "FILE", "the new passphrase: FILE's first line"}},
                          true, Operands::None, "unexpected argument", nullptr,
                          "change, add or remove the passphrase of a private key"};

}  // namespace

int RunPasswd(const std::vector<std::string>& args) {
  ParsedArgs parsed;
  int early = kExitOk;
  if (!OpenCommand(kCommand, args, &parsed, &early)) return early;
  const bool removing = parsed.Has("--no-password");
  if (removing && parsed.Has(kNewPassphraseFileOption))
    return UsageError("passwd", "--no-password and --new-passphrase-file exclude each other");
  const std::string path = parsed.Value("--key");

  SecretKey key;
  bool wasProtected = false;
  if (int status = LoadPrivateKey(path, parsed.Value(kPassphraseFileOption), &key, &wasProtected))
    return status;
  if (IsDevelopmentKey(key))
    return InputError("cannot change " + path + ": the development TEST KEY is public by design and stays unprotected");
  if (removing && !wasProtected) {
    std::printf("%s: not protected by a passphrase, left as it was\n", path.c_str());
    return kExitOk;
  }
  std::string problem;
  SecretText text;
  if (removing) {
    text.text = FormatSecretKey(key);
  } else {
    SecretText passphrase;
    const PassphraseSource source{parsed.Value(kNewPassphraseFileOption), kNewPassphraseFileOption,
                                  kNewPassphraseVariable};
    if (!GetPassphrase(source, "new passphrase for " + path + ": ", true, &passphrase, &problem) ||
        !ProtectSecretKey(key, passphrase.text, kDefaultScryptCost, &text, &problem))
      return InputError("cannot protect " + path + ": " + problem);
  }
  // Renaming over a symbolic link would replace the link, not the key it names.
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return InputError("cannot write " + path + ": " + std::strerror(errno));
  const std::string target = resolved;
  std::free(resolved);
  if (!WriteKeyFileText(target, text.text, true, &problem))
    return InputError("cannot write " + path + ": " + problem);
  std::printf("%s: %s\n", path.c_str(),
              removing ? "passphrase removed, the key is unprotected"
                       : wasProtected ? "passphrase changed" : "now protected by a passphrase");
  return kExitOk;
}

const CommandSpec& PasswdCommand() { return kCommand; }
