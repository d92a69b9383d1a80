#include "test_key_set.h"

#include <cstdio>

namespace {

std::string Joined(const std::vector<std::string>& records) {
  std::string joined;
  for (const std::string& record : records) joined += record;
  return joined;
}

std::vector<std::string> Records(const uint8_t* first, int count, size_t size) {
  std::vector<std::string> records;
  for (int i = 0; i < count; ++i) {
    records.emplace_back(reinterpret_cast<const char*>(first) + i * size, size);
  }
  return records;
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

std::vector<std::string> BuiltinLegacyRecords() {
  return Records(kSignBuiltinKeys.legacy, kSignBuiltinKeys.legacyCount, kBuiltinKeySize);
}

std::vector<std::string> BuiltinStrongRecords() {
  return Records(kSignBuiltinKeys.strong, kSignBuiltinKeys.strongCount, kStrongKeyRecordSize);
}

TestKeySet::TestKeySet(const std::vector<std::string>& legacy,
                       const std::vector<std::string>& strong)
    : legacy_(Joined(legacy)), strong_(Joined(strong)) {
  set_ =
      SignKeySet{reinterpret_cast<const uint8_t*>(legacy_.data()), static_cast<int>(legacy.size()),
                 reinterpret_cast<const uint8_t*>(strong_.data()), static_cast<int>(strong.size())};
}

TestKeySet StrongKeySet(const std::vector<std::string>& strong) {
  return TestKeySet(BuiltinLegacyRecords(), strong);
}

TestKeySet LegacyKeySet(const std::vector<std::string>& legacy) {
  return TestKeySet(legacy, BuiltinStrongRecords());
}
