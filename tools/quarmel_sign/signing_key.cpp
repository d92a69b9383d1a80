#include "signing_key.h"

#include "cli.h"
#include "key_file.h"
#include "key_pair.h"
#include "strong_key_file.h"
#include "strong_signer.h"
#include "pkcs11_uri.h"
#include "token_key.h"

PassphraseSource UnlockSource(const std::string& passphraseFile) {
  return PassphraseSource{passphraseFile, kPassphraseFileOption, kPassphraseVariable};
}

int LoadPrivateKey(const std::string& path, const std::string& passphraseFile, SecretKey* key,
                   bool* isProtected) {
  const PassphraseSource source = UnlockSource(passphraseFile);
  PassphrasePrompt prompt = [&](SecretText* passphrase, std::string* problem) {
    return GetPassphrase(source, "passphrase of " + path + ": ", false, passphrase, problem);
  };
  std::string problem;
  switch (ReadKeyFile(path, prompt, key, isProtected, &problem)) {
    case KeyFileResult::Ok: return kExitOk;
    case KeyFileResult::Invalid: {
      StrongSecretKey strong;
      std::string ignored;
      if (ReadStrongKeyFile(path, PassphrasePrompt(), &strong, &ignored) != KeyFileResult::Invalid)
        return InputError("invalid private key " + path +
                          ": a strong private key (give it with --strong-key)");
      return InputError("invalid private key " + path + ": " + problem);
    }
    case KeyFileResult::WrongPassphrase:
    case KeyFileResult::NoPassphrase: return InputError("cannot unlock " + path + ": " + problem);
  }
  return kExitBadInput;
}

int LoadSigningKey(const std::string& path, const std::string& passphraseFile, SecretKey* key,
                   std::string* record) {
  if (int status = LoadPrivateKey(path, passphraseFile, key, nullptr)) return status;
  std::string problem;
  if (!DerivePublicRecord(*key, record, &problem))
    return InputError("invalid private key " + path + ": " + problem);
  if (IsDevelopmentKeyRecord(*record))
    Warn("signing with the development TEST KEY; no release may carry its signatures");
  return kExitOk;
}

int LoadStrongSigningKey(const ParsedArgs& parsed, const SecretKey& legacy,
                         std::unique_ptr<StrongSecretKey>* strong) {
  if (parsed.Has(kPkcs11ModuleOption) && !IsPkcs11Uri(parsed.Value("--strong-key")))
    return InputError(std::string(kPkcs11ModuleOption) +
                      " names the module of a strong key in a token: give --strong-key pkcs11:...");
  if (!parsed.Has("--strong-key")) return kExitOk;
  const std::string path = parsed.Value("--strong-key");
  const PassphraseSource source =
      parsed.Has(kStrongPassphraseFileOption)
          ? PassphraseSource{parsed.Value(kStrongPassphraseFileOption), kStrongPassphraseFileOption,
                             kPassphraseVariable}
          : UnlockSource(parsed.Value(kPassphraseFileOption));
  PassphrasePrompt prompt = [&](SecretText* passphrase, std::string* problem) {
    return GetPassphrase(source, "passphrase of " + path + ": ", false, passphrase, problem);
  };
  auto key = std::make_unique<StrongSecretKey>();
  std::string problem;
  if (IsPkcs11Uri(path)) {
    if (int status = OpenTokenStrongKey(path, parsed.Value(kPkcs11ModuleOption), false, key.get()))
      return status;
  } else switch (ReadStrongKeyFile(path, prompt, key.get(), &problem)) {
    case KeyFileResult::Ok: break;
    case KeyFileResult::Invalid: {
      SecretKey legacyKey;
      std::string ignored;
      if (ReadKeyFile(path, PassphrasePrompt(), &legacyKey, nullptr, &ignored) != KeyFileResult::Invalid)
        return InputError("invalid strong private key " + path +
                          ": a legacy private key (give it with -k)");
      return InputError("invalid strong private key " + path + ": " + problem);
    }
    case KeyFileResult::WrongPassphrase:
    case KeyFileResult::NoPassphrase: return InputError("cannot unlock " + path + ": " + problem);
  }
  if (StrongIdentifierClashes(*key, legacy.identifier))
    return InputError("cannot sign with " + path +
                      ": its identifier equals the first 22 characters of key " +
                      legacy.identifier);
  if (key->identifier == kDevelopmentStrongKeyIdentifier)
    Warn("signing with the development strong TEST KEY; no release may carry its signatures");
  *strong = std::move(key);
  return kExitOk;
}

void WarnIfNoStrongKey(const std::unique_ptr<StrongSecretKey>& strong) {
  if (strong) return;
  Warn("signing without a strong key (--strong-key): DLLs configured with one refuse these "
       "files, and the legacy line alone is weak (see SECURITY.md)");
}
