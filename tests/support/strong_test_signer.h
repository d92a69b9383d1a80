// Strong triples for native tests, signed with OpenSSL's Ed25519 over the
// library's own statement and line layout.
#pragma once

#include <cstdint>
#include <string>

#include "strong_statement.h"

struct StrongTestKey {
  uint8_t secret[32];
  std::string record;      // the 66-byte public key record
  std::string identifier;  // its 22 characters
};

// The development strong TEST KEY, the one the strong test build carries.
const StrongTestKey& DevelopmentStrongKey();

// A fresh deterministic key whose private key is derived from seed.
StrongTestKey MakeStrongTestKey(uint32_t seed);

// The 192 bytes of key's triple over content in role.
std::string StrongTripleOf(const StrongTestKey& key, const std::string& content, SignRole role);

// A triple as the first, never released, version wrote it: version 1 in
// every line, over "Quarmel strong signature 1", a zero byte, the length and
// the SHA-256, with no role.
std::string StrongVersion1TripleOf(const StrongTestKey& key, const std::string& content);
