#include "pkcs11_strong_key.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The curve as CKA_EC_PARAMS names it: the DER of its object identifier or of
// the printable string that some tools write.
constexpr uint8_t kEd25519Oid[] = {0x06, 0x03, 0x2b, 0x65, 0x70};
constexpr char kEd25519Name[] = "\x13\x0c" "edwards25519";
// A DER octet string of 32 bytes, as CKA_EC_POINT holds an Edwards point.
constexpr uint8_t kPointPrefix[] = {0x04, kStrongPublicKeySize};
constexpr char kProbe[] = "quarmel-sign token probe";

bool IsEd25519Params(const std::string& params) {
  return params == std::string(reinterpret_cast<const char*>(kEd25519Oid), sizeof kEd25519Oid) ||
         params == std::string(kEd25519Name, sizeof kEd25519Name - 1);
}

std::string KeyTypeName(CK_KEY_TYPE type) {
  switch (type) {
    case CKK_RSA: return "an RSA key";
    case CKK_DSA: return "a DSA key";
    case CKK_EC: return "an ECDSA key";
    default: return "a key of type " + std::to_string(type);
  }
}

template <typename T>
CK_ATTRIBUTE Attribute(CK_ATTRIBUTE_TYPE type, T* value) {
  return CK_ATTRIBUTE{type, value, sizeof *value};
}
CK_ATTRIBUTE Attribute(CK_ATTRIBUTE_TYPE type, const std::string& value) {
  return CK_ATTRIBUTE{type, const_cast<char*>(value.data()), value.size()};
}

// The attributes that select the key's objects of class: the label and id
// the address gives.
std::vector<CK_ATTRIBUTE> Selection(const Pkcs11Uri& uri, CK_OBJECT_CLASS* objectClass) {
  std::vector<CK_ATTRIBUTE> match{Attribute(CKA_CLASS, objectClass)};
  if (uri.object) match.push_back(Attribute(CKA_LABEL, *uri.object));
  if (uri.id) match.push_back(Attribute(CKA_ID, *uri.id));
  return match;
}

bool ReadPublicPoint(const Pkcs11Session& session, CK_OBJECT_HANDLE object, uint8_t* publicKey) {
  std::string point;
  if (!ReadPkcs11Attribute(session, object, CKA_EC_POINT, &point)) return false;
  if (point.size() == sizeof kPointPrefix + kStrongPublicKeySize &&
      std::memcmp(point.data(), kPointPrefix, sizeof kPointPrefix) == 0)
    point.erase(0, sizeof kPointPrefix);
  if (point.size() != static_cast<size_t>(kStrongPublicKeySize)) return false;
  std::memcpy(publicKey, point.data(), kStrongPublicKeySize);
  return true;
}

bool VerifiesEd25519(const uint8_t* publicKey, const uint8_t* message, size_t length,
                     const uint8_t* signature) {
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey, kStrongPublicKeySize),
      EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  return pkey && md && EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
         EVP_DigestVerify(md.get(), signature, kStrongSignatureSize, message, length) == 1;
}

// The token signs a probe and its public half must verify it, so that a
// record written from the token always matches the key that signs.
bool Probe(const Pkcs11StrongKey& key, std::string* problem) {
  uint8_t signature[kStrongSignatureSize];
  const auto* message = reinterpret_cast<const uint8_t*>(kProbe);
  if (!Pkcs11StrongSign(key, message, sizeof kProbe - 1, signature, problem)) return false;
  if (!VerifiesEd25519(key.publicKey, message, sizeof kProbe - 1, signature)) {
    *problem = "the token's signature does not verify with the public key beside it";
    return false;
  }
  return true;
}

bool OneObject(const std::vector<CK_OBJECT_HANDLE>& objects, const std::string& what,
               const Pkcs11Uri& uri, const Pkcs11Session& session, std::string* problem) {
  if (objects.size() == 1) return true;
  *problem = objects.empty() ? "token " + session.label + " holds no " + what + " that matches " + uri.shown
                             : std::to_string(objects.size()) + " " + what + "s in token " +
                                   session.label + " match " + uri.shown + ": name one with id=";
  return false;
}

bool Start(const Pkcs11Uri& uri, const std::string& modulePath, bool writable,
           const Pkcs11PinPrompt& prompt, Pkcs11StrongKey* key, std::string* problem) {
  return LoadPkcs11Module(modulePath, &key->module, problem) &&
         OpenPkcs11Session(key->module, uri, writable, prompt, &key->session, problem);
}

}  // namespace

bool OpenPkcs11StrongKey(const Pkcs11Uri& uri, const std::string& modulePath,
                         const Pkcs11PinPrompt& prompt, Pkcs11StrongKey* key, std::string* problem) {
  if (!Start(uri, modulePath, false, prompt, key, problem)) return false;
  const Pkcs11Session& session = key->session;
  CK_OBJECT_CLASS privateClass = CKO_PRIVATE_KEY;
  std::vector<CK_OBJECT_HANDLE> objects;
  if (!FindPkcs11Objects(session, Selection(uri, &privateClass), &objects, problem) ||
      !OneObject(objects, "private key", uri, session, problem))
    return false;
  key->privateKey = objects[0];
  std::string value;
  CK_KEY_TYPE type = 0;
  if (!ReadPkcs11Attribute(session, key->privateKey, CKA_KEY_TYPE, &value) || value.size() != sizeof type) {
    *problem = "cannot read the key type of " + uri.shown;
    return false;
  }
  std::memcpy(&type, value.data(), sizeof type);
  if (type != CKK_EC_EDWARDS) {
    *problem = uri.shown + " is " + KeyTypeName(type) + ", not an Ed25519 key";
    return false;
  }
  if (ReadPkcs11Attribute(session, key->privateKey, CKA_EC_PARAMS, &value) && !IsEd25519Params(value)) {
    *problem = uri.shown + " is an Edwards key of another curve, not Ed25519";
    return false;
  }
  // The public key object carries the private key's id where it has one,
  // else its label.
  Pkcs11Uri beside;
  std::string id;
  std::string label;
  if (ReadPkcs11Attribute(session, key->privateKey, CKA_ID, &id) && !id.empty()) beside.id = id;
  else if (ReadPkcs11Attribute(session, key->privateKey, CKA_LABEL, &label) && !label.empty()) beside.object = label;
  beside.shown = uri.shown;
  CK_OBJECT_CLASS publicClass = CKO_PUBLIC_KEY;
  if ((!beside.id && !beside.object) ||
      !FindPkcs11Objects(session, Selection(beside, &publicClass), &objects, problem) ||
      !OneObject(objects, "public key", beside, session, problem) ||
      !ReadPublicPoint(session, objects[0], key->publicKey)) {
    *problem = "cannot read the public half of " + uri.shown +
               ": the token needs a public key object with its id or label and an Ed25519 point";
    return false;
  }
  return Probe(*key, problem);
}

bool MakePkcs11StrongKey(const Pkcs11Uri& uri, const std::string& modulePath,
                         const Pkcs11PinPrompt& prompt, Pkcs11StrongKey* key, std::string* problem) {
  if (!Start(uri, modulePath, true, prompt, key, problem)) return false;
  Pkcs11Session& session = key->session;
  for (CK_OBJECT_CLASS objectClass : {CKO_PRIVATE_KEY, CKO_PUBLIC_KEY}) {
    std::vector<CK_OBJECT_HANDLE> objects;
    if (!FindPkcs11Objects(session, Selection(uri, &objectClass), &objects, problem)) return false;
    if (!objects.empty()) {
      *problem = "token " + session.label + " already holds a key that matches " + uri.shown +
                 " (choose another object= or id=)";
      return false;
    }
  }
  CK_BBOOL yes = CK_TRUE;
  CK_BBOOL no = CK_FALSE;
  const std::string params(reinterpret_cast<const char*>(kEd25519Oid), sizeof kEd25519Oid);
  std::vector<CK_ATTRIBUTE> publicTemplate{Attribute(CKA_TOKEN, &yes), Attribute(CKA_PRIVATE, &no),
                                           Attribute(CKA_VERIFY, &yes), Attribute(CKA_EC_PARAMS, params)};
  std::vector<CK_ATTRIBUTE> privateTemplate{Attribute(CKA_TOKEN, &yes), Attribute(CKA_PRIVATE, &yes),
                                            Attribute(CKA_SENSITIVE, &yes), Attribute(CKA_EXTRACTABLE, &no),
                                            Attribute(CKA_SIGN, &yes)};
  for (std::vector<CK_ATTRIBUTE>* both : {&publicTemplate, &privateTemplate}) {
    if (uri.object) both->push_back(Attribute(CKA_LABEL, *uri.object));
    if (uri.id) both->push_back(Attribute(CKA_ID, *uri.id));
  }
  CK_MECHANISM mechanism{CKM_EC_EDWARDS_KEY_PAIR_GEN, nullptr, 0};
  CK_OBJECT_HANDLE publicKey = 0;
  const CK_RV rv = session.functions->C_GenerateKeyPair(
      session.handle, &mechanism, publicTemplate.data(), publicTemplate.size(), privateTemplate.data(),
      privateTemplate.size(), &publicKey, &key->privateKey);
  if (rv != CKR_OK) {
    *problem = "token " + session.label + " cannot make an Ed25519 key pair (" + Pkcs11ReturnName(rv) + ")";
    return false;
  }
  std::string sensitive;
  std::string extractable;
  const bool kept = ReadPkcs11Attribute(session, key->privateKey, CKA_SENSITIVE, &sensitive) &&
                    sensitive == std::string(1, CK_TRUE) &&
                    ReadPkcs11Attribute(session, key->privateKey, CKA_EXTRACTABLE, &extractable) &&
                    extractable == std::string(1, CK_FALSE);
  bool made = kept && ReadPublicPoint(session, publicKey, key->publicKey) && Probe(*key, problem);
  if (!kept) *problem = "token " + session.label + " made the private key readable";
  else if (!made && problem->empty()) *problem = "token " + session.label + " made no Ed25519 public point";
  if (!made) {
    session.functions->C_DestroyObject(session.handle, key->privateKey);
    session.functions->C_DestroyObject(session.handle, publicKey);
  }
  return made;
}

bool Pkcs11StrongSign(const Pkcs11StrongKey& key, const uint8_t* message, size_t length,
                      uint8_t signature[kStrongSignatureSize], std::string* problem) {
  const Pkcs11Session& session = key.session;
  CK_MECHANISM mechanism{CKM_EDDSA, nullptr, 0};
  CK_ULONG signatureLength = kStrongSignatureSize;
  std::vector<CK_BYTE> data(message, message + length);
  CK_RV rv = session.functions->C_SignInit(session.handle, &mechanism, key.privateKey);
  if (rv == CKR_OK)
    rv = session.functions->C_Sign(session.handle, data.data(), data.size(), signature, &signatureLength);
  if (rv != CKR_OK || signatureLength != static_cast<CK_ULONG>(kStrongSignatureSize)) {
    *problem = "token " + session.label + " did not sign with Ed25519 (" +
               (rv != CKR_OK ? Pkcs11ReturnName(rv) : std::to_string(signatureLength) + "-byte signature") + ")";
    return false;
  }
  return true;
}
