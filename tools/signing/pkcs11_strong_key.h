// A strong (Ed25519) key held in a token: found by its address or made
// there, and signing with CKM_EDDSA. The public half is read from the public
// key object beside it, and every key handed out has signed a probe that its
// public half verified.
#pragma once

#include <cstdint>
#include <string>

#include "pkcs11_session.h"
#include "strong_key.h"
#include "strong_lines.h"

// The module, the session and the private key object, released in that
// order's reverse. Not copyable.
struct Pkcs11StrongKey {
  Pkcs11Module module;
  Pkcs11Session session;
  CK_OBJECT_HANDLE privateKey = 0;
  uint8_t publicKey[kStrongPublicKeySize] = {};
};

// Loads the module at modulePath, logs in to the token uri names and finds
// its one Ed25519 private key. Refuses a key of another type and one that
// has no public key object beside it.
bool OpenPkcs11StrongKey(const Pkcs11Uri& uri, const std::string& modulePath,
                         const Pkcs11PinPrompt& prompt, Pkcs11StrongKey* key, std::string* problem);

// Makes a key pair inside the token with CKM_EC_EDWARDS_KEY_PAIR_GEN, labelled
// and identified as uri says: the private key sensitive and never
// extractable. Refuses an address that names objects already there; a pair
// that fails its probe is destroyed.
bool MakePkcs11StrongKey(const Pkcs11Uri& uri, const std::string& modulePath,
                         const Pkcs11PinPrompt& prompt, Pkcs11StrongKey* key, std::string* problem);

// The token's Ed25519 signature of message.
bool Pkcs11StrongSign(const Pkcs11StrongKey& key, const uint8_t* message, size_t length,
                      uint8_t signature[kStrongSignatureSize], std::string* problem);
