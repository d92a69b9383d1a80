// Small helpers shared by the verification library's tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtin_keys.h"
#include "sign.h"
#include "test_text.h"

inline const uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

// A 64-byte line of the signature-line shape whose 58 text bytes are fill.
inline std::string ShapedLine(char fill) {
  return std::string("\r\n; ") + std::string(58, fill) + "\xAD\xAD";
}

// A byte-form key record with a correct checksum: version, an identifier of
// idLength characters and numberBytes bytes of key numbers. length overrides
// the length field when not 0 (the checksum still covers the true bytes).
inline std::string MakeKeyRecord(int32_t version, int idLength, int numberBytes,
                                 int lengthField = 0) {
  std::string r(12, '\0');
  const int length = 12 + idLength + numberBytes;
  const int field = lengthField != 0 ? lengthField : length;
  r[4] = static_cast<char>(field & 0xFF);
  r[5] = static_cast<char>(field >> 8);
  for (int i = 0; i < 4; ++i) r[6 + i] = static_cast<char>((static_cast<uint32_t>(version) >> (8 * i)) & 0xFF);
  r[10] = static_cast<char>(idLength & 0xFF);
  r[11] = static_cast<char>((idLength >> 8) & 0xFF);
  for (int i = 0; i < idLength; ++i) r += static_cast<char>('A' + i % 26);
  for (int i = 0; i < numberBytes; ++i) r += static_cast<char>(i * 7 + 1);
  const int summed = field < length ? field : length;
  uint32_t sum = 0;
  for (int i = 4; i < summed; ++i) sum += static_cast<uint8_t>(r[i]);
  for (int i = 0; i < 4; ++i) r[i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
  return r;
}

// Allocator hooks that count live blocks and can be told to fail.
struct CountingAllocator {
  static int live;
  static int calls;
  static int failFrom;  // the call number from which allocations fail; -1: never
  static void* Allocate(size_t size) {
    if (failFrom >= 0 && calls++ >= failFrom) return nullptr;
    if (failFrom < 0) ++calls;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) ++live;
    return block;
  }
  static void Release(void* block) {
    --live;
    std::free(block);
  }
};
inline int CountingAllocator::live = 0;
inline int CountingAllocator::calls = 0;
inline int CountingAllocator::failFrom = -1;

// The counting allocator as the drivers take it.
inline const SignAllocator kCountingAllocator{CountingAllocator::Allocate,
                                              CountingAllocator::Release};

// Driver options over the built-in keys that allocate through it.
inline const SignOptions kCountedBuiltin{&kSignBuiltinKeys, nullptr, 0, 0, &kCountingAllocator};

// Counts afresh for one scope, refusing from the failFrom-th call on.
struct CountingHooks {
  explicit CountingHooks(int failFrom = -1) {
    CountingAllocator::live = 0;
    CountingAllocator::calls = 0;
    CountingAllocator::failFrom = failFrom;
  }
  ~CountingHooks() { CountingAllocator::failFrom = -1; }
};
