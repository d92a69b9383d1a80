// Key sets for tests, handed to the drivers or a context in place of the
// built-in one: the development strong key (or others) beside the built-in
// legacy keys makes a set that requires strong triples, a list of legacy
// keys one that carries several.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builtin_keys.h"
#include "sign.h"

// The 66-byte record of the development strong TEST KEY.
const std::string& DevelopmentStrongRecord();

// The records of the built-in set, one string each.
std::vector<std::string> BuiltinLegacyRecords();
std::vector<std::string> BuiltinStrongRecords();

// Owns its records; the set it hands out points into them.
class TestKeySet {
 public:
  // Legacy records of 228 bytes (at least one), strong ones of 66 bytes.
  TestKeySet(const std::vector<std::string>& legacy, const std::vector<std::string>& strong);
  TestKeySet(const TestKeySet&) = delete;
  TestKeySet& operator=(const TestKeySet&) = delete;

  const SignKeySet& keys() const { return set_; }
  // Driver options that try this set alone.
  SignOptions options() const { return SignOptions{&set_}; }

 private:
  std::string legacy_;
  std::string strong_;
  SignKeySet set_;
};

// The built-in legacy keys with strong records beside them (none: a legacy
// set).
TestKeySet StrongKeySet(const std::vector<std::string>& strong = {DevelopmentStrongRecord()});
// Legacy records with the built-in strong ones beside them.
TestKeySet LegacyKeySet(const std::vector<std::string>& legacy);
