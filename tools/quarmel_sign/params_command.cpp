#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "key_pair.h"
#include "hex.h"
#include "json_output.h"
#include "public_key_file.h"
#include "secret_key.h"
#include "strong_key_file.h"
#include "group_constants.h"
#include "sign_format.h"
#include "group_params.h"
#include "sign.h"
#include "key_record.h"
#include "builtin_keys.h"

namespace {

constexpr char kUsage[] =
    "Prints the public constants: p, q and g (big-endian hex), the signer label\n"
    "(hex), the alphabet, the first built-in key record (hex) and its\n"
    "identifier, the identifiers of every built-in key and every built-in strong\n"
    "key (space-separated; none: empty), and whether a built-in key is a\n"
    "development TEST KEY.\n";

// The command's opening: its options, its help, the key and the operands
// it requires.
const CommandSpec kCommand{"params", kUsage,
                          {WithHelp(kJsonOption, "one JSON object with the same fields")},
                          false, Operands::None, "unexpected argument", nullptr,
                          "show the public constants and the built-in keys"};

// The library's list of the built-in identifiers, split into its legacy and
// strong halves.
bool BuiltinIdentifiers(std::string* legacy, std::string* strong) {
  int size = 0;
  if (SignListKeyIdentifiers(kSignBuiltinKeys, nullptr, 0, &size) != 0 || size <= 0) return false;
  std::string text(static_cast<size_t>(size), '\0');
  if (SignListKeyIdentifiers(kSignBuiltinKeys, &text[0], size, nullptr) != 0) return false;
  text.pop_back();
  const size_t tab = text.find('\t');
  *legacy = text.substr(0, tab);
  *strong = tab == std::string::npos ? std::string() : text.substr(tab + 1);
  return true;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

std::string LowerHexDigits(const char* hex) {
  std::string out(hex);
  for (char& c : out)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

int RunParams(const std::vector<std::string>& args) {
  ParsedArgs parsed;
  int early = kExitOk;
  if (!OpenCommand(kCommand, args, &parsed, &early)) return early;
  std::string builtin(kBuiltinKeySize, '\0');
  if (SignGetBuiltinKey(reinterpret_cast<uint8_t*>(&builtin[0]), kBuiltinKeySize, nullptr) != 0)
    return InputError("cannot read the built-in key");
  const std::string identifier = KeyRecordIdentifier(builtin);
  std::string legacyIds, strongIds;
  if (!BuiltinIdentifiers(&legacyIds, &strongIds)) return InputError("cannot list the built-in keys");
  // A legacy TEST KEY is known by its whole record; a strong key's identifier
  // is derived from its key, so it names the key.
  bool testKey = false;
  for (int i = 0; i < kSignBuiltinKeys.legacyCount; ++i) {
    const uint8_t* record = SignLegacyKeyAt(kSignBuiltinKeys, i);
    testKey = testKey || IsDevelopmentKeyRecord(std::string(reinterpret_cast<const char*>(record),
                                                            kBuiltinKeySize));
  }
  for (const std::string& id : Words(strongIds))
    testKey = testKey || id == kDevelopmentStrongKeyIdentifier;
  const std::pair<const char*, std::string> fields[] = {
      {"p", LowerHexDigits(kGroupPHex)},
      {"q", LowerHexDigits(kGroupQHex)},
      {"g", LowerHexDigits(kGroupGHex)},
      {"signer_label", LowerHex(kSignerLabel, sizeof kSignerLabel)},
      {"alphabet", kSignAlphabet},
      {"builtin_key", LowerHex(builtin.data(), builtin.size())},
      {"builtin_key_id", identifier.substr(0, kSignIdentifierSize)},
      {"builtin_key_ids", legacyIds},
      {"builtin_strong_key_ids", strongIds},
  };
  if (parsed.Has("--json")) {
    nlohmann::json object;
    for (const auto& f : fields) object[f.first] = f.second;
    object["builtin_key_ids"] = Words(legacyIds);
    object["builtin_strong_key_ids"] = Words(strongIds);
    object["builtin_key_is_test_key"] = testKey;
    PrintJsonLine(object);
  } else {
    for (const auto& f : fields) std::printf("%s: %s\n", f.first, f.second.c_str());
    if (testKey)
      std::printf("the built-in key is the development TEST KEY: a library built with it is not for release\n");
  }
  return kExitOk;
}

const CommandSpec& ParamsCommand() { return kCommand; }
