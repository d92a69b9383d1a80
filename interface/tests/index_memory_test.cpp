// The heap a check takes for its index at its largest: a 32 MiB index of
// the shortest entries, as plain text and after a UTF-8 or UTF-16 byte order
// mark, with the library's code linked in and this program's operator new
// counting the bytes in use. The bound the documentation states holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "bases_check.h"
#include "bases_fixture.h"
#include "test_signer.h"
#include "tool_context.h"

namespace {

size_t gInUse = 0;
size_t gPeak = 0;

void* Allocate(size_t size) {
  // The size is kept before the block, so that the release knows it.
  void* block = std::malloc(size + 16);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(block) = size;
  gInUse += size;
  if (gInUse > gPeak) gPeak = gInUse;
  return static_cast<char*>(block) + 16;
}

void Release(void* block) {
  if (block == nullptr) return;
  void* start = static_cast<char*>(block) - 16;
  gInUse -= *static_cast<size_t*>(start);
  std::free(start);
}

}  // namespace

void* TestAllocate(size_t size) { return Allocate(size); }
void TestRelease(void* block) { Release(block); }
#include "replaced_new.h"

namespace {

// The bound README.md and SECURITY.md state, in tenths of the index's size.
constexpr size_t kStatedTenths = 35;

// "[Bases]" and entries "N=a,,1," up to about size bytes; none of them names
// a file, so the check fails at the first base after it has read them all.
std::string ShortEntries(size_t size) {
  std::string text = "[Bases]";
  text.reserve(size + 64);
  for (int n = 0; text.size() + 32 < size; ++n) text += "\r\n" + std::to_string(n) + "=a,,1,";
  return text;
}

std::string Utf16(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 * ascii.size() + 2);
  for (char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

TEST(IndexMemory, AtMostTheStatedTimesTheIndexSize) {
  BasesFolder folder;
  const size_t limit = kMaxIndexBytes - 200;  // room for the signature line
  const struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"plain text", ShortEntries(limit)},
      {"UTF-8 with its byte order mark", "\xEF\xBB\xBF" + ShortEntries(limit - 3)},
      {"UTF-16 with its byte order mark", Utf16(ShortEntries(limit / 2 - 1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string signedIndex = SignContent(c.content, {&DevelopmentKey()});
    ASSERT_LE(signedIndex.size(), kMaxIndexBytes);
    folder.WriteRaw("zeq.dnx", signedIndex);
    ToolContext* context = nullptr;
    ASSERT_EQ(InitToolContext(&context, nullptr, nullptr), kQuarmelOk);
    const size_t before = gInUse;
    gPeak = gInUse;
    EXPECT_EQ(LockAndCheckContext(context, folder.path()), kQuarmelLockFailed);
    const size_t peak = gPeak - before;
    DoneToolContext(&context);
    std::printf("%s: index %zu bytes, peak %zu bytes (%.2f times)\n", c.name, signedIndex.size(),
                peak, static_cast<double>(peak) / static_cast<double>(signedIndex.size()));
    EXPECT_LE(peak * 10, signedIndex.size() * kStatedTenths);
  }
}

}  // namespace
