#include <cstdint>
#include <cstdio>
#include <string>

#include "cli.h"
#include "key_pair.h"
#include "hex.h"
#include "json_output.h"
#include "public_key_file.h"
#include "secret_key.h"
#include "group_constants.h"
#include "sign_format.h"
#include "group_params.h"
#include "sign.h"
#include "key_record.h"

namespace {

constexpr char kUsage[] =
    "usage: quarmel-sign params [--json]\n"
    "Prints the public constants: p, q and g (big-endian hex), the signer label\n"
    "(hex), the alphabet, the built-in key record (hex) and its identifier, and\n"
    "whether the built-in key is the development TEST KEY.\n"
    "  --json       one JSON object with the same fields\n"
    "  -h, --help   show this help\n";

std::string LowerHexDigits(const char* hex) {
  std::string out(hex);
  for (char& c : out)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

int RunParams(const std::vector<std::string>& args) {
  ParsedArgs parsed;
  if (!ParseArgs("params", args, {{"--json", 0, false, false}}, &parsed)) return kExitBadInput;
  if (parsed.help) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (!parsed.operands.empty()) return UsageError("params", "unexpected argument " + parsed.operands[0]);
  std::string builtin(kBuiltinKeySize, '\0');
  if (SignGetBuiltinKey(reinterpret_cast<uint8_t*>(&builtin[0]), kBuiltinKeySize, nullptr) != 0)
    return InputError("cannot read the built-in key");
  const std::string identifier = KeyRecordIdentifier(builtin);
  const bool testKey = IsDevelopmentKeyRecord(builtin);
  const std::pair<const char*, std::string> fields[] = {
      {"p", LowerHexDigits(kGroupPHex)},
      {"q", LowerHexDigits(kGroupQHex)},
      {"g", LowerHexDigits(kGroupGHex)},
      {"signer_label", LowerHex(kSignerLabel, sizeof kSignerLabel)},
      {"alphabet", kSignAlphabet},
      {"builtin_key", LowerHex(builtin.data(), builtin.size())},
      {"builtin_key_id", identifier.substr(0, kSignIdentifierSize)},
  };
  if (parsed.Has("--json")) {
    nlohmann::json object;
    for (const auto& f : fields) object[f.first] = f.second;
    object["builtin_key_is_test_key"] = testKey;
    PrintJsonLine(object);
  } else {
    for (const auto& f : fields) std::printf("%s: %s\n", f.first, f.second.c_str());
    if (testKey)
      std::printf("the built-in key is the development TEST KEY: a library built with it is not for release\n");
  }
  return kExitOk;
}
