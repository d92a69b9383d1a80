#include "strong_key_file.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>

#include "hex.h"
#include "key_record.h"
#include "secret_key.h"
#include "sign.h"
#include "small_file.h"
#include "text_codec.h"

namespace {

constexpr char kMagicLine[] = "quarmel-strong-secret-key 1";
constexpr char kRecordTextTag[] = "0001";
constexpr size_t kMaxRecordFileSize = 4096;

struct PkeyOwner {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyOwner>;

bool DerivePublic(StrongSecretKey* key, std::string* problem) {
  Pkey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, key->secret,
                                         kStrongSecretBytes));
  size_t length = kStrongPublicKeySize;
  if (!pkey || EVP_PKEY_get_raw_public_key(pkey.get(), key->publicKey, &length) != 1 ||
      length != kStrongPublicKeySize) {
    *problem = "cannot derive the public key";
    return false;
  }
  SetStrongPublicKey(key->publicKey, key);
  return true;
}

}  // namespace

void SetStrongPublicKey(const uint8_t* publicKey, StrongSecretKey* key) {
  if (publicKey != key->publicKey) std::memcpy(key->publicKey, publicKey, kStrongPublicKeySize);
  uint8_t record[kStrongKeyRecordSize];
  SignMakeStrongKeyRecord(key->publicKey, record);
  key->record.assign(reinterpret_cast<const char*>(record), sizeof record);
  key->identifier = StrongRecordIdentifier(key->record);
}

std::string StrongRecordIdentifier(const std::string& record) {
  return record.substr(kKeyIdentifierOffset, kStrongIdentifierSize);
}

const char kDevelopmentStrongKeyIdentifier[] = QUARMEL_DEV_STRONG_KEY_ID;

StrongSecretKey::~StrongSecretKey() { OPENSSL_cleanse(secret, sizeof secret); }

bool MakeStrongKeyPair(StrongSecretKey* key, std::string* problem) {
  std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> context(
      EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY* made = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
      EVP_PKEY_keygen(context.get(), &made) != 1) {
    *problem = "the random generator or Ed25519 key generation failed";
    return false;
  }
  Pkey pkey(made);
  size_t length = kStrongSecretBytes;
  if (EVP_PKEY_get_raw_private_key(pkey.get(), key->secret, &length) != 1 ||
      length != kStrongSecretBytes) {
    *problem = "cannot take the private key";
    return false;
  }
  return DerivePublic(key, problem);
}

std::string StrongSecretKeyLines(const StrongSecretKey& key) {
  return UnprotectedKeyLines(kMagicLine, key.identifier, key.secret, kStrongSecretBytes);
}

std::string FormatStrongSecretKey(const StrongSecretKey& key) {
  SecretText lines{StrongSecretKeyLines(key)};
  return KeyFileText("# quarmel-sign strong private key: keep it secret, keep it mode 0600.\n",
                     lines.text);
}

bool ProtectStrongSecretKey(const StrongSecretKey& key, const std::string& passphrase,
                            const ScryptCost& cost, SecretText* text, std::string* problem) {
  SecretText lines{StrongSecretKeyLines(key)};
  return ProtectKeyLines(key.identifier, lines.text, passphrase, cost, text, problem);
}

bool ParseStrongSecretKey(const std::string& text, StrongSecretKey* key, std::string* problem) {
  KeyLines split;
  SplitKeyLines(text, &split);
  const std::vector<std::string>& lines = split.lines;
  if (lines.empty() || lines[0] != kMagicLine) {
    *problem = "not a quarmel strong secret key";
    return false;
  }
  if (lines.size() != 4) {
    *problem = lines.size() < 4 ? "truncated strong secret key" : "unexpected text after the checksum";
    return false;
  }
  if (!StartsWith(lines[1], kKeyIdentifierTag) || !StartsWith(lines[2], kKeySecretTag) ||
      !DecodeLowerHex(lines[2], std::strlen(kKeySecretTag), key->secret, kStrongSecretBytes)) {
    *problem = "malformed identifier or secret line";
    return false;
  }
  if (!CheckLastChecksumLine(lines, problem)) return false;
  if (!DerivePublic(key, problem)) return false;
  if (lines[1].substr(std::strlen(kKeyIdentifierTag)) != key->identifier) {
    *problem = "the identifier is not the key's";
    return false;
  }
  return true;
}

KeyFileResult ReadStrongKeyFile(const std::string& path, const PassphrasePrompt& prompt,
                                StrongSecretKey* key, std::string* problem) {
  SecretText content;
  unsigned mode = 0;
  if (!ReadSmallFile(path, kMaxSecretKeyFileSize, &content.text, &mode, problem))
    return KeyFileResult::Invalid;
  const bool protectedKey = IsProtectedKeyText(content.text);
  SecretText plain;
  if (protectedKey) {
    std::string identifier;
    SecretText passphrase;
    if (!ProtectedKeyIdentifier(content.text, &identifier, problem)) return KeyFileResult::Invalid;
    // Told before any passphrase is asked: a legacy key's identifier is
    // longer, and the file's mode is known without the secret.
    if (identifier.size() != static_cast<size_t>(kStrongIdentifierSize)) {
      *problem = "not a strong private key (its identifier has " + std::to_string(identifier.size()) +
                 " characters)";
      return KeyFileResult::Invalid;
    }
    if (!KeyFileModeIsPrivate(mode, problem)) return KeyFileResult::Invalid;
    if (!prompt || !prompt(&passphrase, problem)) {
      if (!prompt) *problem = "protected by a passphrase";
      return KeyFileResult::NoPassphrase;
    }
    switch (UnprotectKeyLines(content.text, passphrase.text, &plain, &identifier, problem)) {
      case UnprotectResult::Ok: break;
      case UnprotectResult::Malformed: return KeyFileResult::Invalid;
      case UnprotectResult::WrongPassphrase: return KeyFileResult::WrongPassphrase;
    }
    if (!ParseStrongSecretKey(plain.text, key, problem)) {
      *problem = "sealed key: " + *problem;
      return KeyFileResult::Invalid;
    }
    if (identifier != key->identifier) {
      *problem = "sealed key's identifier differs from the identifier line";
      return KeyFileResult::Invalid;
    }
  } else if (!ParseStrongSecretKey(content.text, key, problem)) {
    return KeyFileResult::Invalid;
  }
  // As for legacy keys: the committed test key is public by design.
  if (key->identifier != kDevelopmentStrongKeyIdentifier && !KeyFileModeIsPrivate(mode, problem))
    return KeyFileResult::Invalid;
  return KeyFileResult::Ok;
}

bool ReadStrongPublicKeyFile(const std::string& path, std::string* record, std::string* problem) {
  std::string bytes;
  unsigned mode = 0;
  if (!ReadSmallFile(path, kMaxRecordFileSize, &bytes, &mode, problem)) return false;
  if (bytes.compare(0, 4, kRecordTextTag) == 0) {
    std::string text = bytes.substr(4);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    uint8_t decoded[kStrongKeyRecordSize + 3];
    const int n = SignDecodeText(text.data(), static_cast<int>(text.size()), decoded,
                                 static_cast<int>(sizeof decoded));
    if (n != kStrongKeyRecordSize || text.size() != SignEncodedSize(kStrongKeyRecordSize)) {
      *problem = "not the text form of a strong key record";
      return false;
    }
    bytes.assign(reinterpret_cast<const char*>(decoded), kStrongKeyRecordSize);
  }
  if (bytes.size() != kStrongKeyRecordSize) {
    *problem = "not a strong key record (66 bytes)";
    return false;
  }
  const int status = SignLoadStrongKey(reinterpret_cast<const uint8_t*>(bytes.data()), nullptr);
  if (status != SignOk) {
    *problem = "refused by the verifier (status " + std::to_string(status) + ")";
    return false;
  }
  *record = bytes;
  return true;
}
