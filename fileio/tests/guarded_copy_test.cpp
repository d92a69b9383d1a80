#include "guarded_copy.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "file_error.h"
#include "windows_family.h"

namespace {

// The head of the thread's exception-registration chain.
void* ExceptionChainHead() {
  void* head;
  asm volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}

class GuardedCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    pageSize = info.dwPageSize;
    // Two pages: the first readable, the second made inaccessible.
    pages = static_cast<unsigned char*>(VirtualAlloc(nullptr, 2 * pageSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    for (size_t i = 0; i < 2 * pageSize; ++i) pages[i] = static_cast<unsigned char>(i * 7 + 3);
    DWORD old;
    ASSERT_TRUE(VirtualProtect(pages + pageSize, pageSize, PAGE_NOACCESS, &old));
  }
  void TearDown() override { VirtualFree(pages, 0, MEM_RELEASE); }

  size_t pageSize = 0;
  unsigned char* pages = nullptr;
};

TEST_F(GuardedCopyTest, CopiesEveryLength) {
  for (size_t count : {0u, 1u, 2u, 3u, 4u, 7u, 8u, 9u, 100u, 4000u}) {
    std::string out(count + 1, '\x55');
    ASSERT_TRUE(GuardedCopy(&out[0], pages + 1, count)) << count;
    EXPECT_EQ(std::memcmp(out.data(), pages + 1, count), 0) << count;
    EXPECT_EQ(out[count], '\x55') << "no byte written past " << count;
  }
}

TEST_F(GuardedCopyTest, FaultingSourceOrDestinationReturnsFalseAndTheProcessGoesOn) {
  unsigned char buffer[64];
  for (size_t count : {1u, 2u, 4u, 8u, 3u, 64u}) {
    EXPECT_FALSE(GuardedCopy(pages + pageSize, buffer, count)) << "destination, " << count;
    // Wine's older-family mode emulates a 4- or 8-byte read of an
    // inaccessible page instead of raising, so those run on the NT family.
    if (!IsNtFamily && (count == 4 || count == 8)) continue;
    EXPECT_FALSE(GuardedCopy(buffer, pages + pageSize, count)) << "source, " << count;
  }
  // A block copy that runs from the readable page into the inaccessible one.
  EXPECT_FALSE(GuardedCopy(buffer, pages + pageSize - 16, 64));
  // The guard leaves the thread as it found it: later copies and a later
  // fault behave the same.
  EXPECT_TRUE(GuardedCopy(buffer, pages, 64));
  EXPECT_FALSE(GuardedCopy(buffer, pages + pageSize, 3));
}

TEST_F(GuardedCopyTest, LeavesTheExceptionChainAsItFoundIt) {
  // A guard frame left on the chain after a fault or a clean copy would
  // catch faults elsewhere, or point into a dead stack frame.
  void* before = ExceptionChainHead();
  unsigned char buffer[4];
  EXPECT_FALSE(GuardedCopy(buffer, pages + pageSize, 3));
  EXPECT_EQ(ExceptionChainHead(), before);
  EXPECT_TRUE(GuardedCopy(buffer, pages, 4));
  EXPECT_EQ(ExceptionChainHead(), before);
}

}  // namespace
