#include "pkcs11_session.h"

#include <cstring>

namespace {

// CK_TOKEN_INFO texts are blank padded to their field's size.
std::string Trimmed(const unsigned char* field, size_t size) {
  size_t end = size;
  while (end > 0 && (field[end - 1] == ' ' || field[end - 1] == '\0')) --end;
  return std::string(reinterpret_cast<const char*>(field), end);
}

bool Matches(const std::optional<std::string>& wanted, const unsigned char* field, size_t size) {
  return !wanted || *wanted == Trimmed(field, size);
}

struct FoundToken {
  CK_SLOT_ID slot;
  CK_TOKEN_INFO info;
};

bool FindToken(const Pkcs11Module& module, const Pkcs11Uri& uri, FoundToken* found,
               std::string* problem) {
  CK_FUNCTION_LIST* f = module.functions;
  CK_ULONG count = 0;
  CK_RV rv = f->C_GetSlotList(CK_TRUE, nullptr, &count);
  std::vector<CK_SLOT_ID> slots(count);
  if (rv == CKR_OK && count > 0) rv = f->C_GetSlotList(CK_TRUE, slots.data(), &count);
  if (rv != CKR_OK) {
    *problem = "cannot list the tokens of " + module.path + " (" + Pkcs11ReturnName(rv) + ")";
    return false;
  }
  slots.resize(count);
  std::vector<FoundToken> matches;
  std::string labels;
  for (CK_SLOT_ID slot : slots) {
    FoundToken token{slot, {}};
    if (f->C_GetTokenInfo(slot, &token.info) != CKR_OK || (token.info.flags & CKF_TOKEN_INITIALIZED) == 0)
      continue;
    const std::string label = Trimmed(token.info.label, sizeof token.info.label);
    labels += (labels.empty() ? "" : ", ") + label;
    if ((!uri.slotId || *uri.slotId == slot) && Matches(uri.token, token.info.label, sizeof token.info.label) &&
        Matches(uri.manufacturer, token.info.manufacturerID, sizeof token.info.manufacturerID) &&
        Matches(uri.serial, token.info.serialNumber, sizeof token.info.serialNumber) &&
        Matches(uri.model, token.info.model, sizeof token.info.model))
      matches.push_back(token);
  }
  if (matches.empty()) {
    *problem = "no token matches " + uri.shown + " in " + module.path +
               (labels.empty() ? " (it shows no token)" : " (its tokens: " + labels + ")");
    return false;
  }
  if (matches.size() > 1) {
    *problem = std::to_string(matches.size()) + " tokens match " + uri.shown +
               ": name one with token= or slot-id=";
    return false;
  }
  *found = matches[0];
  return true;
}

bool Login(const FoundToken& token, const Pkcs11PinPrompt& prompt, Pkcs11Session* session,
           std::string* problem) {
  const std::string& label = session->label;
  const CK_FLAGS flags = token.info.flags;
  if ((flags & CKF_USER_PIN_LOCKED) != 0) {
    *problem = "the user PIN of token " + label + " is locked (too many wrong PINs)";
    return false;
  }
  if ((flags & CKF_USER_PIN_INITIALIZED) == 0 && (flags & CKF_LOGIN_REQUIRED) != 0) {
    *problem = "token " + label + " has no user PIN set";
    return false;
  }
  if ((flags & CKF_LOGIN_REQUIRED) == 0) return true;
  // A token with its own PIN pad takes the PIN there, not from the tool.
  const bool padded = (flags & CKF_PROTECTED_AUTHENTICATION_PATH) != 0;
  SecretText pin;
  if (!padded && !prompt(label, &pin, problem)) return false;
  const CK_RV rv = session->functions->C_Login(
      session->handle, CKU_USER, padded ? nullptr : reinterpret_cast<CK_UTF8CHAR*>(&pin.text[0]),
      pin.text.size());
  if (rv == CKR_OK || rv == CKR_USER_ALREADY_LOGGED_IN) {
    session->loggedIn = rv == CKR_OK;
    return true;
  }
  switch (rv) {
    case CKR_PIN_INCORRECT:
    case CKR_PIN_LEN_RANGE: {
      *problem = "wrong PIN for token " + label;
      CK_TOKEN_INFO after;
      if (session->functions->C_GetTokenInfo(token.slot, &after) == CKR_OK &&
          (after.flags & CKF_USER_PIN_FINAL_TRY) != 0)
        *problem += " (one try is left before the PIN locks)";
      break;
    }
    case CKR_PIN_LOCKED: *problem = "the user PIN of token " + label + " is locked (too many wrong PINs)"; break;
    case CKR_PIN_EXPIRED: *problem = "the user PIN of token " + label + " has expired"; break;
    case CKR_USER_PIN_NOT_INITIALIZED: *problem = "token " + label + " has no user PIN set"; break;
    default: *problem = "cannot log in to token " + label + " (" + Pkcs11ReturnName(rv) + ")";
  }
  return false;
}

}  // namespace

Pkcs11Session::~Pkcs11Session() {
  if (loggedIn) functions->C_Logout(handle);
  if (open) functions->C_CloseSession(handle);
}

bool OpenPkcs11Session(const Pkcs11Module& module, const Pkcs11Uri& uri, bool writable,
                       const Pkcs11PinPrompt& prompt, Pkcs11Session* session, std::string* problem) {
  FoundToken token;
  if (!FindToken(module, uri, &token, problem)) return false;
  session->functions = module.functions;
  session->label = Trimmed(token.info.label, sizeof token.info.label);
  const CK_FLAGS flags = CKF_SERIAL_SESSION | (writable ? CKF_RW_SESSION : 0);
  const CK_RV rv = module.functions->C_OpenSession(token.slot, flags, nullptr, nullptr, &session->handle);
  if (rv != CKR_OK) {
    *problem = "cannot open a session with token " + session->label + " (" + Pkcs11ReturnName(rv) + ")";
    return false;
  }
  session->open = true;
  return Login(token, prompt, session, problem);
}

bool FindPkcs11Objects(const Pkcs11Session& session, std::vector<CK_ATTRIBUTE> match,
                       std::vector<CK_OBJECT_HANDLE>* objects, std::string* problem) {
  CK_FUNCTION_LIST* f = session.functions;
  objects->clear();
  CK_RV rv = f->C_FindObjectsInit(session.handle, match.data(), match.size());
  if (rv == CKR_OK) {
    for (;;) {
      CK_OBJECT_HANDLE batch[16];
      CK_ULONG count = 0;
      rv = f->C_FindObjects(session.handle, batch, 16, &count);
      if (rv != CKR_OK || count == 0) break;
      objects->insert(objects->end(), batch, batch + count);
    }
    f->C_FindObjectsFinal(session.handle);
  }
  if (rv != CKR_OK) {
    *problem = "cannot search token " + session.label + " (" + Pkcs11ReturnName(rv) + ")";
    return false;
  }
  return true;
}

bool ReadPkcs11Attribute(const Pkcs11Session& session, CK_OBJECT_HANDLE object,
                         CK_ATTRIBUTE_TYPE type, std::string* value) {
  CK_ATTRIBUTE attribute{type, nullptr, 0};
  if (session.functions->C_GetAttributeValue(session.handle, object, &attribute, 1) != CKR_OK ||
      attribute.ulValueLen == CK_UNAVAILABLE_INFORMATION)
    return false;
  value->assign(attribute.ulValueLen, '\0');
  attribute.pValue = &(*value)[0];
  if (value->empty()) return true;
  return session.functions->C_GetAttributeValue(session.handle, object, &attribute, 1) == CKR_OK &&
         attribute.ulValueLen == value->size();
}
