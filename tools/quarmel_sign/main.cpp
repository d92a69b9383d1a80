// quarmel-sign: the publisher's tool for keys, signed files and bases indexes.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli.h"
#include "version.h"

namespace {

constexpr char kUsage[] =
    "usage: quarmel-sign COMMAND [OPTIONS] [ARGS]\n"
    "  keygen  -o NAME [--id IDENTIFIER | --strong] [-f] [--no-password] [--passphrase-file FILE]\n"
    "          make a key pair; the private key protected by a passphrase\n"
    "  keygen  --strong --pkcs11 PKCS11-ADDRESS -o NAME [-f] [--pkcs11-module PATH]\n"
    "          make a strong key pair inside a token; only the public record is written\n"
    "  pubkey  -o NAME [-f] [--passphrase-file FILE] [--pkcs11-module PATH] KEY|PKCS11-ADDRESS\n"
    "          write the public record of a private key file or of a key in a token\n"
    "  passwd  -k NAME.key [--no-password] [--passphrase-file FILE] [--new-passphrase-file FILE]\n"
    "          change, add or remove the passphrase of a private key\n"
    "  sign    -k NAME.key [--strong-key STRONG.key] [--replace] [-q]\n"
    "          [--passphrase-file FILE] FILE...\n"
    "          append a signature line to each file\n"
    "  index   -k NAME.key [--strong-key STRONG.key] [--sign-bases] [--follow-links] [-q]\n"
    "          [--passphrase-file FILE] FOLDER\n"
    "          write and sign FOLDER/zeq.dnx\n"
    "  verify  [-k FILE.pub]... [--builtin] [--every] [--strong-key STRONG.pub]... [-q]\n"
    "          [--json] FILE...\n"
    "          verify files and name the key that verified each\n"
    "  check   [-k FILE.pub]... [--builtin] [--strong-key STRONG.pub]... [--list] [--json]\n"
    "          FOLDER [NAME...]\n"
    "          check a bases folder as the library does\n"
    "  info    [--json] FILE...\n"
    "          show signature lines and digest\n"
    "  params  [--json]\n"
    "          show the public constants and the built-in key\n"
    "  --version\n"
    "          print the version\n"
    "Every command takes -h, --help. A protected key's passphrase is asked on the\n"
    "terminal; without one it is the first line of --passphrase-file FILE or the\n"
    "value of QUARMEL_PASSPHRASE (QUARMEL_NEW_PASSPHRASE for passwd's new one).\n"
    "A strong key in a token stands as pkcs11:token=LABEL;object=LABEL wherever a\n"
    "STRONG.key is taken; its PIN comes from ?pin-source=file:PATH, QUARMEL_PKCS11_PIN\n"
    "or the terminal, its module from --pkcs11-module PATH or QUARMEL_PKCS11_MODULE.\n"
    "Exit status: 0 success, 1 verification failed, 2 bad usage or input.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return kExitBadInput;
  }
  std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "--version") {
    std::printf("quarmel-sign %s\n", QUARMEL_SIGN_VERSION);
    return kExitOk;
  }
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  struct Entry {
    const char* name;
    int (*run)(const std::vector<std::string>&);
  };
  static const Entry kCommands[] = {{"keygen", RunKeygen}, {"sign", RunSign},   {"index", RunIndex},
                                    {"verify", RunVerify}, {"check", RunCheck}, {"info", RunInfo},   {"params", RunParams},
                                    {"passwd", RunPasswd}, {"pubkey", RunPubkey}};
  for (const Entry& entry : kCommands)
    if (command == entry.name) {
      try {
        return entry.run(args);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "quarmel-sign: %s\n", e.what());
        return kExitBadInput;
      }
    }
  std::fprintf(stderr, "quarmel-sign: unknown command %s\n%s", command.c_str(), kUsage);
  return kExitBadInput;
}
