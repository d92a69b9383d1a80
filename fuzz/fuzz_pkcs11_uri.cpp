// libFuzzer target for the token key addresses (pkcs11:...): an accepted
// address names a key, shows its path part exactly as written, and reads
// back field for field once written again with every byte escaped; a refused
// one says why.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_common.h"
#include "pkcs11_uri.h"

namespace {

std::string Escaped(const std::string& value) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : value) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

void Add(std::string* text, char separator, const char* name, const std::optional<std::string>& value,
         const char* scheme = "") {
  if (!value) return;
  if (!text->empty()) *text += separator;
  *text += std::string(name) + "=" + scheme + Escaped(*value);
}

// The address written again from its fields.
std::string Rewritten(const Pkcs11Uri& uri) {
  std::string path;
  Add(&path, ';', "token", uri.token);
  Add(&path, ';', "manufacturer", uri.manufacturer);
  Add(&path, ';', "serial", uri.serial);
  Add(&path, ';', "model", uri.model);
  if (uri.slotId) Add(&path, ';', "slot-id", std::to_string(*uri.slotId));
  Add(&path, ';', "object", uri.object);
  Add(&path, ';', "id", uri.id);
  Add(&path, ';', "type", uri.type);
  std::string query;
  // The parser takes one scheme off a PIN source, escaped or not.
  Add(&query, '&', "pin-source", uri.pinSource, "file://");
  Add(&query, '&', "pin-value", uri.pinValue);
  Add(&query, '&', "module-path", uri.modulePath);
  return kPkcs11UriScheme + path + (query.empty() ? "" : "?" + query);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Pkcs11Uri uri;
  std::string problem;
  if (!ParsePkcs11Uri(text, &uri, &problem)) {
    FUZZ_CHECK(!problem.empty());
    return 0;
  }
  FUZZ_CHECK(IsPkcs11Uri(text));
  FUZZ_CHECK(uri.object || uri.id);
  FUZZ_CHECK(uri.shown == text.substr(0, text.find('?')));
  FUZZ_CHECK(!(uri.pinSource && uri.pinValue));
  Pkcs11Uri again;
  FUZZ_CHECK(ParsePkcs11Uri(Rewritten(uri), &again, &problem));
  FUZZ_CHECK(again.token == uri.token && again.manufacturer == uri.manufacturer &&
             again.serial == uri.serial && again.model == uri.model && again.slotId == uri.slotId &&
             again.object == uri.object && again.id == uri.id && again.type == uri.type &&
             again.pinSource == uri.pinSource && again.pinValue == uri.pinValue &&
             again.modulePath == uri.modulePath);
  return 0;
}
