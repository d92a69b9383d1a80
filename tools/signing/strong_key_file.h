// Strong (Ed25519) keys on the signing side: making a pair, the private key
// file and the public record files. The private key file is stored like a
// legacy one: protected by a passphrase (protected_key.h, sealing the lines
// below) or unprotected, text with '\n' line ends:
//   # comment lines (any number, first)
//   quarmel-strong-secret-key 1
//   identifier <the 22 characters the key's lines carry>
//   secret <the 32-byte Ed25519 private key: 64 lowercase hex digits>
//   checksum <8 lowercase hex digits: CRC-32 of the three lines above, each with its '\n'>
// Nothing that could reveal the secret is ever put into a problem text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "key_file.h"
#include "protected_key.h"
#include "strong_key.h"

constexpr int kStrongSecretBytes = 32;

// Wiped when it goes out of scope; not copyable so the secret has one home.
struct StrongSecretKey {
  uint8_t secret[kStrongSecretBytes] = {};
  uint8_t publicKey[kStrongPublicKeySize] = {};
  std::string identifier;  // 22 characters
  std::string record;      // the 66-byte public key record
  // Set for a key held elsewhere (a token), which signs in its place: secret
  // then stays zero. The signature is checked like any other before use.
  std::function<bool(const uint8_t* message, size_t length, uint8_t* signature, std::string* problem)>
      signElsewhere;

  StrongSecretKey() = default;
  StrongSecretKey(const StrongSecretKey&) = delete;
  StrongSecretKey& operator=(const StrongSecretKey&) = delete;
  ~StrongSecretKey();
};

// Sets the public half, the record and the identifier of key from the
// 32-byte Ed25519 public key.
void SetStrongPublicKey(const uint8_t* publicKey, StrongSecretKey* key);

// A fresh key pair from OpenSSL's Ed25519.
bool MakeStrongKeyPair(StrongSecretKey* key, std::string* problem);

// The four unprotected lines, magic line to checksum line; the caller wipes them.
std::string StrongSecretKeyLines(const StrongSecretKey& key);
// The unprotected file text, with a comment header; the caller wipes it.
std::string FormatStrongSecretKey(const StrongSecretKey& key);
// The file text of key protected by passphrase.
bool ProtectStrongSecretKey(const StrongSecretKey& key, const std::string& passphrase,
                            const ScryptCost& cost, SecretText* text, std::string* problem);
// Parses the unprotected text and derives the public half, which must match
// the identifier.
bool ParseStrongSecretKey(const std::string& text, StrongSecretKey* key, std::string* problem);

// Reads a private key file of either form with the legacy key files' rules
// (a regular file, private to its owner unless it is the committed
// development TEST KEY), asking prompt for the passphrase of a protected one.
KeyFileResult ReadStrongKeyFile(const std::string& path, const PassphrasePrompt& prompt,
                                StrongSecretKey* key, std::string* problem);

// A strong public key record file: byte form, or the text form ("0001" and
// the record in the signature text codec, as for legacy records).
bool ReadStrongPublicKeyFile(const std::string& path, std::string* record, std::string* problem);

// The identifier a strong key record (byte form, kStrongKeyRecordSize bytes)
// carries at its fixed place, as its signature lines carry it.
std::string StrongRecordIdentifier(const std::string& record);

// The identifier of the committed development strong TEST KEY.
extern const char kDevelopmentStrongKeyIdentifier[];
