#include "key_seams.h"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "builtin_keys.h"

namespace {

std::vector<const uint8_t*> PointersTo(const std::vector<std::string>& records) {
  std::vector<const uint8_t*> pointers;
  for (const std::string& record : records) {
    pointers.push_back(reinterpret_cast<const uint8_t*>(record.data()));
  }
  return pointers;
}

}  // namespace

const std::string& DevelopmentStrongRecord() {
  static const std::string record = [] {
    const char* hex = QUARMEL_DEV_STRONG_KEY_HEX;
    std::string bytes;
    for (int i = 0; hex[2 * i] != '\0' && hex[2 * i + 1] != '\0'; ++i) {
      unsigned byte = 0;
      std::sscanf(hex + 2 * i, "%2x", &byte);
      bytes += static_cast<char>(byte);
    }
    return bytes;
  }();
  return record;
}

ScopedStrongKeys::ScopedStrongKeys(std::vector<std::string> records)
    : records_(std::move(records)), pointers_(PointersTo(records_)) {
  // A non-null list even when empty: no strong key, rather than the configured ones.
  static const uint8_t* const kNone[1] = {nullptr};
  SignUseStrongKeys(pointers_.empty() ? kNone : pointers_.data(),
                    static_cast<int>(pointers_.size()));
}

ScopedStrongKeys::~ScopedStrongKeys() { SignUseStrongKeys(nullptr, 0); }

ScopedLegacyKeys::ScopedLegacyKeys(std::vector<std::string> records)
    : records_(std::move(records)), pointers_(PointersTo(records_)) {
  SignUseLegacyKeys(pointers_.data(), static_cast<int>(pointers_.size()));
}

ScopedLegacyKeys::~ScopedLegacyKeys() { SignUseLegacyKeys(nullptr, 0); }
