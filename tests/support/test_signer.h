// A portable signer for tests, built natively and for Windows: it makes real
// signatures with the verification library's own group arithmetic, so that
// tests under Wine can sign content on the fly. Its one-time exponents are
// derived deterministically from the key, the content and a counter: fine for
// tests, never for publishing (the publisher's tool draws them at random).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

struct TestKey {
  std::string identifier;  // 23..128 characters of the alphabet
  uint8_t x[18];           // private exponent, least significant byte first, in [1, q-1]
  std::string record;      // public key record, byte form (12 + id + 192 bytes)
};

// The development key: the private half of the default built-in key.
const TestKey& DevelopmentKey();

// A fresh deterministic key for tests; the identifier defaults to 24
// characters derived from seed.
TestKey MakeTestKey(uint32_t seed, const std::string& identifier = std::string());

// The 64-byte signature line of key over content.
std::string SignatureLine(const TestKey& key, const std::string& content);

// content followed by one signature line per key, each signing content.
std::string SignContent(const std::string& content, std::initializer_list<const TestKey*> keys);

// The record's text form: "0001" followed by the encoded byte form.
std::string KeyRecordText(const std::string& record);
