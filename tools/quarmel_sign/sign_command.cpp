#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli.h"
#include "signed_file.h"
#include "signer.h"
#include "signing_key.h"
#include "token_key.h"
#include "strong_key_file.h"
#include "small_file.h"

namespace {

constexpr char kUsage[] =
    "usage: quarmel-sign sign -k NAME.key [--strong-key STRONG.key [--index-role]]\n"
    "                         [--replace] [-q] [--passphrase-file FILE]\n"
    "                         [--pkcs11-module PATH] FILE...\n"
    "Appends one signature line to each file, signing the bytes before its\n"
    "signature lines. A file that already has a line of this key is refused\n"
    "unless --replace, which removes that line first. Each file is replaced\n"
    "atomically: it is either as it was or fully signed.\n"
    "  -k, --key NAME.key        the private key\n"
    "  --strong-key STRONG.key   also append this strong key's triple after the\n"
    "                            line, in place of any earlier lines of that key;\n"
    "                            the triple says the file is a base; STRONG.key may\n"
    "                            be a token's pkcs11:token=LABEL;object=LABEL\n"
    "  --index-role              the triple says the file is an index (zeq.dnx)\n"
    "  --replace                 replace this key's line in a file that has one\n"
    "  -q, --quiet               no progress line\n"
    "  --passphrase-file FILE    the keys' passphrase: FILE's first line (else\n"
    "                            QUARMEL_PASSPHRASE, else asked on the terminal)\n"
    "  --pkcs11-module PATH      the PKCS#11 module of a strong key in a token\n"
    "                            (else QUARMEL_PKCS11_MODULE, else p11-kit's proxy)\n"
    "  -h, --help                show this help\n";

// The command's opening: its options, its help, the key and the operands
// it requires.
const CommandSpec kCommand{"sign", kUsage,
                          {kKeyOption, kStrongKeyOption, {"--index-role", 0, false, false},
                           {"--replace", 0, false, false}, kQuietOption, kPassphraseFileSpec, kPkcs11ModuleSpec},
                          true, Operands::Some, "no file to sign"};

}  // namespace

int RunSign(const std::vector<std::string>& args) {
  ParsedArgs parsed;
  int early = kExitOk;
  if (!OpenCommand(kCommand, args, &parsed, &early)) return early;
  if (parsed.Has("--index-role") && !parsed.Has("--strong-key"))
    return UsageError("sign", "--index-role names the role of a strong triple: give --strong-key");
  const SignRole role = parsed.Has("--index-role") ? SignRoleIndex : SignRoleBase;

  // Every file is checked before the first one changes, so that a typo in
  // the list changes nothing.
  long long totalBytes = 0;
  for (const std::string& path : parsed.operands) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return InputError("cannot sign " + path + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return InputError("cannot sign " + path + ": " + FileKindProblem(st.st_mode));
    WarnOfHardLinks(path, st);
    totalBytes += st.st_size;
  }
  SecretKey key;
  std::string record;
  if (int status = LoadSigningKey(parsed.Value("--key"), parsed.Value(kPassphraseFileOption), &key, &record))
    return status;
  std::unique_ptr<StrongSecretKey> strong;
  if (int status = LoadStrongSigningKey(parsed, key, &strong)) return status;
  if (!parsed.Has("--replace"))
    for (const std::string& path : parsed.operands) {
      SignedFileLayout layout;
      std::string problem;
      struct stat st;
      const ScopedDescriptor file(OpenRegularFile(path, &st, &problem));
      if (!file.IsValid() || !ReadSignedFileLayout(file.Get(), &layout, &problem))
        return InputError("cannot sign " + path + ": " + problem);
      if (HasLineOfKey(layout, key.identifier))
        return InputError("cannot sign " + path + ": already signed by key " +
                          key.identifier.substr(0, kSignIdentifierSize) + " (use --replace to sign again)");
    }

  WarnIfNoStrongKey(strong);
  Progress progress = StartProgress("signing", parsed.operands.size(), totalBytes,
                                    parsed.Has("--quiet"));
  int exitCode = kExitOk;
  for (size_t i = 0; i < parsed.operands.size(); ++i) {
    const std::string& path = parsed.operands[i];
    std::string problem;
    if (SignFileInPlace(path, key, record, parsed.Has("--replace"), &problem, strong.get(), role) !=
        SignOutcome::Signed) {
      EndProgress(progress);
      InputError("cannot sign " + path + ": " + problem);
      exitCode = kExitBadInput;
      break;
    }
    ShowProgress(progress, i + 1);
  }
  if (exitCode == kExitOk) EndProgress(progress);
  return exitCode;
}
