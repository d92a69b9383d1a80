// One session with the token a PKCS#11 address names: finding the token
// among the module's slots, logging in as its user, finding objects and
// reading their attributes. Problems name the token by the address's path
// part, never by anything of the PIN.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pkcs11_module.h"
#include "pkcs11_uri.h"
#include "secret_key.h"

// Asked for the user PIN once the token is found and not locked; label is the
// token's. False with a problem when there is none to give.
using Pkcs11PinPrompt = std::function<bool(const std::string& label, SecretText* pin, std::string* problem)>;

// Owns an open session and its login: logged out and closed when it goes
// out of scope (before the module that made it). Not copyable.
struct Pkcs11Session {
  CK_FUNCTION_LIST* functions = nullptr;
  CK_SESSION_HANDLE handle = 0;
  bool open = false;
  bool loggedIn = false;
  std::string label;  // the token's label, trimmed

  Pkcs11Session() = default;
  Pkcs11Session(const Pkcs11Session&) = delete;
  Pkcs11Session& operator=(const Pkcs11Session&) = delete;
  ~Pkcs11Session();
};

// Finds the one token that uri names, opens a session (read-write when
// writable) and logs in with the PIN from prompt. Refuses an address that
// matches no token or several, a locked PIN and a wrong one.
bool OpenPkcs11Session(const Pkcs11Module& module, const Pkcs11Uri& uri, bool writable,
                       const Pkcs11PinPrompt& prompt, Pkcs11Session* session, std::string* problem);

// The objects that match every attribute of the template.
bool FindPkcs11Objects(const Pkcs11Session& session, std::vector<CK_ATTRIBUTE> match,
                       std::vector<CK_OBJECT_HANDLE>* objects, std::string* problem);

// The value of one attribute; false when the object has none or withholds it.
bool ReadPkcs11Attribute(const Pkcs11Session& session, CK_OBJECT_HANDLE object,
                         CK_ATTRIBUTE_TYPE type, std::string* value);
