// Test helper: puts the private and public halves of a strong key file into a
// token as the key pair LABEL, so that a build carrying that key's record
// accepts what the token signs. For test tokens only; the PIN comes from
// QUARMEL_PKCS11_PIN.
//   pkcs11_import_key MODULE 'pkcs11:token=T;object=LABEL' STRONG.key
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pkcs11_session.h"
#include "strong_key_file.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pkcs11_import_key MODULE PKCS11-ADDRESS STRONG.key\n");
    return 2;
  }
  std::string problem;
  Pkcs11Uri uri;
  StrongSecretKey key;
  Pkcs11Module module;
  Pkcs11Session session;
  const char* pinText = std::getenv("QUARMEL_PKCS11_PIN");
  auto prompt = [&](const std::string&, SecretText* pin, std::string*) {
    pin->text = pinText != nullptr ? pinText : "";
    return true;
  };
  if (!ParsePkcs11Uri(argv[2], &uri, &problem) || !uri.object ||
      ReadStrongKeyFile(argv[3], PassphrasePrompt(), &key, &problem) != KeyFileResult::Ok ||
      !LoadPkcs11Module(argv[1], &module, &problem) ||
      !OpenPkcs11Session(module, uri, true, prompt, &session, &problem)) {
    std::fprintf(stderr, "pkcs11_import_key: %s\n", problem.c_str());
    return 2;
  }
  CK_OBJECT_CLASS privateClass = CKO_PRIVATE_KEY;
  CK_OBJECT_CLASS publicClass = CKO_PUBLIC_KEY;
  CK_KEY_TYPE type = CKK_EC_EDWARDS;
  CK_BBOOL yes = CK_TRUE;
  std::string params("\x06\x03\x2b\x65\x70", 5);
  std::string point = std::string("\x04\x20", 2) + std::string(reinterpret_cast<char*>(key.publicKey), 32);
  std::string& label = *uri.object;
  std::vector<CK_ATTRIBUTE> privateTemplate{
      {CKA_CLASS, &privateClass, sizeof privateClass}, {CKA_KEY_TYPE, &type, sizeof type},
      {CKA_TOKEN, &yes, sizeof yes}, {CKA_PRIVATE, &yes, sizeof yes}, {CKA_SIGN, &yes, sizeof yes},
      {CKA_SENSITIVE, &yes, sizeof yes}, {CKA_EC_PARAMS, &params[0], params.size()},
      {CKA_VALUE, key.secret, kStrongSecretBytes}, {CKA_LABEL, &label[0], label.size()}};
  std::vector<CK_ATTRIBUTE> publicTemplate{
      {CKA_CLASS, &publicClass, sizeof publicClass}, {CKA_KEY_TYPE, &type, sizeof type},
      {CKA_TOKEN, &yes, sizeof yes}, {CKA_VERIFY, &yes, sizeof yes},
      {CKA_EC_PARAMS, &params[0], params.size()}, {CKA_EC_POINT, &point[0], point.size()},
      {CKA_LABEL, &label[0], label.size()}};
  for (std::vector<CK_ATTRIBUTE>* object : {&privateTemplate, &publicTemplate}) {
    CK_OBJECT_HANDLE handle = 0;
    const CK_RV rv = module.functions->C_CreateObject(session.handle, object->data(), object->size(), &handle);
    if (rv != CKR_OK) {
      std::fprintf(stderr, "pkcs11_import_key: C_CreateObject: %s\n", Pkcs11ReturnName(rv).c_str());
      return 2;
    }
  }
  return 0;
}
