// Replaces the program's operator new and delete with the test's own
// TestAllocate (which throws std::bad_alloc to refuse) and TestRelease, so
// that a test sees every allocation of the code linked into it. Include it
// in one source file of the program, after defining both.
#pragma once

#include <cstddef>
#include <new>

void* operator new(size_t size) { return TestAllocate(size); }
void* operator new[](size_t size) { return TestAllocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return TestAllocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { TestRelease(block); }
void operator delete[](void* block) noexcept { TestRelease(block); }
void operator delete(void* block, size_t) noexcept { TestRelease(block); }
void operator delete[](void* block, size_t) noexcept { TestRelease(block); }
