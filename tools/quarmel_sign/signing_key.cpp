#include "signing_key.h"

#include "cli.h"
#include "key_pair.h"

int LoadSigningKey(const std::string& path, SecretKey* key, std::string* record) {
  std::string problem;
  if (!ReadSecretKeyFile(path, key, &problem))
    return InputError("invalid private key " + path + ": " + problem);
  if (!DerivePublicRecord(*key, record, &problem))
    return InputError("invalid private key " + path + ": " + problem);
  if (key->identifier == kDevelopmentKeyIdentifier)
    Warn("signing with the development TEST KEY; no release may carry its signatures");
  return kExitOk;
}
