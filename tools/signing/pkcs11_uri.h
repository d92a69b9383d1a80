// Token key addresses in the PKCS#11 URI form: "pkcs11:" path attributes
// separated by ';', then optionally '?' and query attributes separated by
// '&', each "name=value" with '%HH' escapes. Portable: no token is touched.
//   path:  token, manufacturer, serial, model (which token), slot-id (decimal),
//          object (the key's label), id (the key's CKA_ID bytes), type (private)
//   query: pin-source (file:PATH or a path), pin-value, module-path
// Any other attribute is refused rather than ignored, so that an address
// never selects more than its writer meant.
#pragma once

#include <optional>
#include <string>

constexpr char kPkcs11UriScheme[] = "pkcs11:";

struct Pkcs11Uri {
  std::optional<std::string> token;         // CK_TOKEN_INFO label
  std::optional<std::string> manufacturer;  // CK_TOKEN_INFO manufacturerID
  std::optional<std::string> serial;        // CK_TOKEN_INFO serialNumber
  std::optional<std::string> model;         // CK_TOKEN_INFO model
  std::optional<unsigned long> slotId;
  std::optional<std::string> object;        // CKA_LABEL
  std::optional<std::string> id;            // CKA_ID, raw bytes
  std::optional<std::string> type;          // "private" when given
  std::optional<std::string> pinSource;     // a path, "file:" taken off
  std::optional<std::string> pinValue;      // the PIN itself
  std::optional<std::string> modulePath;
  std::string shown;                        // the path part as written: never the PIN
};

// True when text is meant as a token address (it starts with the scheme).
bool IsPkcs11Uri(const std::string& text);

// Parses text; false with a problem naming the attribute at fault (never
// quoting a pin-value).
bool ParsePkcs11Uri(const std::string& text, Pkcs11Uri* uri, std::string* problem);
