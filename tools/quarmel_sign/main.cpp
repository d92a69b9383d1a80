// quarmel-sign: the publisher's tool for keys, signed files and bases indexes.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli.h"
#include "version.h"

namespace {

struct Entry {
  const char* name;
  int (*run)(const std::vector<std::string>&);
  const CommandSpec& (*spec)();
};
const Entry kCommands[] = {
    {"keygen", RunKeygen, KeygenCommand}, {"pubkey", RunPubkey, PubkeyCommand},
    {"passwd", RunPasswd, PasswdCommand},
    {"sign", RunSign, SignCommand},       {"index", RunIndex, IndexCommand},
    {"verify", RunVerify, VerifyCommand}, {"check", RunCheck, CheckCommand},
    {"info", RunInfo, InfoCommand},       {"params", RunParams, ParamsCommand},
};

// Every command with the options of its table and its summary.
std::string Usage() {
  std::string usage = "usage: quarmel-sign COMMAND [OPTIONS] [ARGS]\n";
  for (const Entry& entry : kCommands) {
    const CommandSpec& spec = entry.spec();
    std::string name = std::string("  ") + spec.name;
    name.resize(10, ' ');
    usage += Wrap(name, CommandSynopsis(spec), 10);
    usage += "          " + std::string(spec.summary != nullptr ? spec.summary : "") + "\n";
  }
  return usage +
         "  --version\n"
         "          print the version\n"
         "Every command takes -h, --help. A protected key's passphrase is asked on the\n"
         "terminal; without one it is the first line of --passphrase-file FILE or the\n"
         "value of QUARMEL_PASSPHRASE (QUARMEL_NEW_PASSPHRASE for passwd's new one),\n"
         "and that one passphrase serves every key of the command.\n"
         "A strong key in a token stands as pkcs11:token=LABEL;object=LABEL wherever a\n"
         "STRONG.key is taken; its PIN comes from ?pin-source=file:PATH, QUARMEL_PKCS11_PIN\n"
         "or the terminal, its module from --pkcs11-module PATH or QUARMEL_PKCS11_MODULE.\n"
         "Exit status: 0 success, 1 verification failed, 2 bad usage or input.\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(Usage().c_str(), stderr);
    return kExitBadInput;
  }
  std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "--version") {
    std::printf("quarmel-sign %s\n", QUARMEL_SIGN_VERSION);
    return kExitOk;
  }
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(Usage().c_str(), stdout);
    return kExitOk;
  }
  for (const Entry& entry : kCommands)
    if (command == entry.name) {
      try {
        return entry.run(args);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "quarmel-sign: %s\n", e.what());
        return kExitBadInput;
      }
    }
  std::fprintf(stderr, "quarmel-sign: unknown command %s\n%s", command.c_str(), Usage().c_str());
  return kExitBadInput;
}
