// The keys in force for the length of a scope, through the library's test
// seams: the development strong key (or others) makes the library one that
// requires strong triples, a list of legacy keys one that carries several.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The 66-byte record of the development strong TEST KEY.
const std::string& DevelopmentStrongRecord();

class ScopedStrongKeys {
 public:
  // Records of 66 bytes; none makes the library a legacy one.
  explicit ScopedStrongKeys(std::vector<std::string> records = {DevelopmentStrongRecord()});
  ~ScopedStrongKeys();
  ScopedStrongKeys(const ScopedStrongKeys&) = delete;
  ScopedStrongKeys& operator=(const ScopedStrongKeys&) = delete;

 private:
  std::vector<std::string> records_;
  std::vector<const uint8_t*> pointers_;
};

class ScopedLegacyKeys {
 public:
  // Records of 228 bytes, at least one.
  explicit ScopedLegacyKeys(std::vector<std::string> records);
  ~ScopedLegacyKeys();
  ScopedLegacyKeys(const ScopedLegacyKeys&) = delete;
  ScopedLegacyKeys& operator=(const ScopedLegacyKeys&) = delete;

 private:
  std::vector<std::string> records_;
  std::vector<const uint8_t*> pointers_;
};
