#include "token_key.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <memory>

#include "passphrase.h"
#include "pkcs11_strong_key.h"
#include "pkcs11_uri.h"

namespace {

std::string ModulePath(const std::string& moduleOption, const Pkcs11Uri& uri) {
  if (!moduleOption.empty()) return moduleOption;
  if (uri.modulePath) return *uri.modulePath;
  const char* variable = std::getenv(kPkcs11ModuleVariable);
  if (variable != nullptr && *variable != '\0') return variable;
  return kPkcs11ProxyModule;
}

}  // namespace

int OpenTokenStrongKey(const std::string& address, const std::string& moduleOption, bool make,
                       StrongSecretKey* key) {
  Pkcs11Uri uri;
  std::string problem;
  const bool parsed = ParsePkcs11Uri(address, &uri, &problem);
  if (!parsed) return InputError("invalid PKCS#11 address: " + problem);
  if (uri.pinValue)
    Warn("the PIN in the address (pin-value) shows in the process list and the shell's history; "
         "give pin-source=file:PATH or set " + std::string(kPkcs11PinVariable));
  Pkcs11PinPrompt prompt = [&](const std::string& label, SecretText* pin, std::string* why) {
    if (uri.pinValue) {
      pin->text.reserve(uri.pinValue->size());
      pin->text.append(*uri.pinValue);
      return true;
    }
    const PassphraseSource source{uri.pinSource.value_or(""), "pin-source=file:", kPkcs11PinVariable};
    if (GetPassphrase(source, "PIN of token " + label + ": ", false, pin, why)) return true;
    *why = "cannot get the PIN of token " + label + ": " + *why;
    return false;
  };
  auto token = std::make_shared<Pkcs11StrongKey>();
  const std::string module = ModulePath(moduleOption, uri);
  const bool opened = make ? MakePkcs11StrongKey(uri, module, prompt, token.get(), &problem)
                           : OpenPkcs11StrongKey(uri, module, prompt, token.get(), &problem);
  if (uri.pinValue) OPENSSL_cleanse(&(*uri.pinValue)[0], uri.pinValue->size());
  if (!opened) {
    if (module == kPkcs11ProxyModule && token->module.handle == nullptr)
      problem += " (give the module with --pkcs11-module PATH or " + std::string(kPkcs11ModuleVariable) +
                 ", or install p11-kit-modules for its proxy)";
    return InputError("cannot use " + uri.shown + ": " + problem);
  }
  SetStrongPublicKey(token->publicKey, key);
  key->signElsewhere = [token](const uint8_t* message, size_t length, uint8_t* signature,
                               std::string* why) {
    return Pkcs11StrongSign(*token, message, length, signature, why);
  };
  return kExitOk;
}
