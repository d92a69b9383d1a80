// The OpenFlags word: its decoding into the platform open's parameters, and
// the lock's word spelled from its named bits.
#include "open_flags.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <ios>

#include "locked_file.h"

namespace {

TEST(DecodeOpenFlags, Table) {
  const struct {
    uint32_t flags;
    DecodedOpenFlags expected;
  } cases[] = {
      {0x02030108, {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                    FILE_FLAG_RANDOM_ACCESS | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE}},
      {0x00000008, {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                    FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE}},
      {0x00000004, {GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_ARCHIVE}},
      {0x0604810C, {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS,
                    FILE_FLAG_RANDOM_ACCESS | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE}},
      // Bit 15 means nothing in read mode; share byte 1 is exclusive.
      {0x01058009, {GENERIC_READ | GENERIC_ALL, 0, TRUNCATE_EXISTING,
                    FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE}},
      {0x000100F2, {GENERIC_EXECUTE, FILE_SHARE_READ, CREATE_NEW,
                    FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE}},
  };
  for (const auto& c : cases) {
    const DecodedOpenFlags d = DecodeOpenFlags(c.flags);
    EXPECT_EQ(d.desiredAccess, c.expected.desiredAccess) << std::hex << c.flags;
    EXPECT_EQ(d.shareMode, c.expected.shareMode) << std::hex << c.flags;
    EXPECT_EQ(d.creationDisposition, c.expected.creationDisposition) << std::hex << c.flags;
    EXPECT_EQ(d.flagsAndAttributes, c.expected.flagsAndAttributes) << std::hex << c.flags;
  }
}

TEST(OpenFlags, NamedBitsSpellTheWords) {
  EXPECT_EQ(kLockOpenFlags, 0x02030108u);
  EXPECT_EQ(OpenShare(FILE_SHARE_READ | FILE_SHARE_WRITE) | OpenDisposition(OPEN_ALWAYS) |
                kOpenTemporary | kOpenRandomAccess | kOpenGenericRead | kOpenWrite,
            0x0604810Cu);
  EXPECT_EQ(OpenShare(0) | OpenDisposition(CREATE_NEW) | kOpenGenericExecute, 0x00010002u);
}

}  // namespace
