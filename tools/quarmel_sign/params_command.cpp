#include <cstdint>
#include <cstdio>
#include <string>

#include "cli.h"
#include "group_constants.h"
#include "group_params.h"
#include "sign.h"
#include "key_record.h"

namespace {

constexpr char kUsage[] =
    "usage: quarmel-sign params [--json]\n"
    "Prints the public constants: p, q and g (big-endian hex), the signer label\n"
    "(hex), the alphabet and the built-in key record (hex).\n";

std::string LowerHex(const char* hex) {
  std::string out(hex);
  for (char& c : out)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

int RunParams(const std::vector<std::string>& args) {
  ParsedArgs parsed;
  if (!ParseArgs("params", args, {{"--json", false, false}}, &parsed)) return kExitBadInput;
  if (parsed.help) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (!parsed.operands.empty()) return UsageError("params", "unexpected argument " + parsed.operands[0]);
  uint8_t builtin[228];
  int size = 0;
  if (SignGetBuiltinKey(builtin, sizeof builtin, &size) != 0 || size != 228)
    return InputError("cannot read the built-in key");
  const std::pair<const char*, std::string> fields[] = {
      {"p", LowerHex(kGroupPHex)},
      {"q", LowerHex(kGroupQHex)},
      {"g", LowerHex(kGroupGHex)},
      {"signer_label", HexBytes(kSignerLabel, sizeof kSignerLabel)},
      {"alphabet", kSignAlphabet},
      {"builtin_key", HexBytes(builtin, sizeof builtin)},
  };
  if (parsed.Has("--json")) {
    std::string out = "{";
    for (const auto& f : fields) {
      if (out.size() > 1) out += ", ";
      out += JsonString(f.first) + ": " + JsonString(f.second);
    }
    std::printf("%s}\n", out.c_str());
  } else {
    for (const auto& f : fields) std::printf("%s: %s\n", f.first, f.second.c_str());
  }
  return kExitOk;
}
