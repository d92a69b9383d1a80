#include "pkcs11_uri.h"

#include <algorithm>
#include <cstring>

#include "secret_key.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes the '%HH' escapes of a value. Spaces, controls and bytes beyond
// ASCII must come escaped; the list's separator never reaches here.
bool DecodeValue(const std::string& text, size_t start, std::string* value) {
  for (size_t i = start; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
      if (high < 0 || low < 0) return false;
      value->push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else if (c <= 0x20 || c >= 0x7f) {
      return false;
    } else {
      value->push_back(static_cast<char>(c));
    }
  }
  return true;
}

bool ParseSlotId(const std::string& text, unsigned long* slot) {
  if (text.empty() || text.size() > 19) return false;
  unsigned long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > static_cast<unsigned long long>(static_cast<unsigned long>(-1))) return false;
  *slot = static_cast<unsigned long>(value);
  return true;
}

// The place of an attribute in uri, or null for one this tool does not take.
std::optional<std::string>* TextAttribute(Pkcs11Uri* uri, const std::string& name, bool inQuery) {
  if (inQuery) {
    if (name == "pin-source") return &uri->pinSource;
    if (name == "pin-value") return &uri->pinValue;
    if (name == "module-path") return &uri->modulePath;
    return nullptr;
  }
  if (name == "token") return &uri->token;
  if (name == "manufacturer") return &uri->manufacturer;
  if (name == "serial") return &uri->serial;
  if (name == "model") return &uri->model;
  if (name == "object") return &uri->object;
  if (name == "id") return &uri->id;
  if (name == "type") return &uri->type;
  return nullptr;
}

bool Fail(std::string* problem, const std::string& text) {
  *problem = text;
  return false;
}

bool ParseAttribute(const std::string& pair, bool inQuery, Pkcs11Uri* uri, std::string* problem) {
  const size_t equals = pair.find('=');
  if (equals == std::string::npos || equals == 0)
    return Fail(problem, "an attribute without the name=value form");
  const std::string name = pair.substr(0, equals);
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
      return Fail(problem, "malformed attribute name");
  // Wiped on the way out: it may be the PIN.
  SecretText decoded;
  decoded.text.reserve(pair.size());
  std::string& value = decoded.text;
  const bool secret = name == "pin-value";
  if (!DecodeValue(pair, equals + 1, &value))
    return Fail(problem, secret ? "malformed pin-value"
                                : "malformed value of " + name +
                                      " (escape spaces, separators and % as %HH)");
  if (value.empty()) return Fail(problem, "empty " + name);
  if (!inQuery && name == "slot-id") {
    unsigned long slot = 0;
    if (uri->slotId) return Fail(problem, "slot-id given twice");
    if (!ParseSlotId(value, &slot)) return Fail(problem, "slot-id is not a decimal number");
    uri->slotId = slot;
    return true;
  }
  std::optional<std::string>* place = TextAttribute(uri, name, inQuery);
  if (place == nullptr)
    return Fail(problem, "unsupported " + std::string(inQuery ? "query " : "") + "attribute " +
                             name + " (this tool takes token, manufacturer, serial, model, "
                             "slot-id, object, id, type; pin-source, pin-value, module-path)");
  if (*place) return Fail(problem, name + " given twice");
  if (name == "type" && value != "private")
    return Fail(problem, "type=" + value + ": only a private key signs (type=private)");
  if (name == "pin-source") {
    if (value.compare(0, 7, "file://") == 0) value.erase(0, 7);
    else if (value.compare(0, 5, "file:") == 0) value.erase(0, 5);
    else if (value[0] == '|') return Fail(problem, "pin-source: a command is never run for the PIN");
    if (value.empty()) return Fail(problem, "empty pin-source");
  }
  *place = value;
  return true;
}

// The attributes of text from first to last, read in place so that no
// unwiped copy of a PIN is made.
bool ParseList(const std::string& text, size_t first, size_t last, char separator, bool inQuery,
               Pkcs11Uri* uri, std::string* problem) {
  size_t start = first;
  for (;;) {
    const size_t end = std::min(text.find(separator, start), last);
    if (end == start) return Fail(problem, "an empty attribute");
    SecretText pair;  // may hold the PIN
    pair.text.reserve(end - start);
    pair.text.append(text, start, end - start);
    if (!ParseAttribute(pair.text, inQuery, uri, problem)) return false;
    if (end == last) return true;
    start = end + 1;
  }
}

}  // namespace

bool IsPkcs11Uri(const std::string& text) {
  return text.compare(0, std::strlen(kPkcs11UriScheme), kPkcs11UriScheme) == 0;
}

bool ParsePkcs11Uri(const std::string& text, Pkcs11Uri* uri, std::string* problem) {
  *uri = Pkcs11Uri();
  if (!IsPkcs11Uri(text)) return Fail(problem, "not a pkcs11: address");
  const size_t scheme = std::strlen(kPkcs11UriScheme);
  const size_t question = std::min(text.find('?'), text.size());
  uri->shown = text.substr(0, question);
  const std::string path = text.substr(scheme, question - scheme);
  if (!path.empty() && !ParseList(path, 0, path.size(), ';', false, uri, problem)) return false;
  if (question != text.size() && !ParseList(text, question + 1, text.size(), '&', true, uri, problem))
    return false;
  if (uri->pinSource && uri->pinValue) return Fail(problem, "pin-source and pin-value exclude each other");
  if (!uri->object && !uri->id) return Fail(problem, "no key named: give object=LABEL or id=");
  return true;
}
