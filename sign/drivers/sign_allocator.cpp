// The allocators from which the drivers take their work areas and read
// blocks (sign.h).
#include <cstdlib>

#include "sign.h"

void* SignAllocate(const SignAllocator* allocator, size_t size) {
  if (allocator != nullptr && allocator->allocate != nullptr) return allocator->allocate(size);
  return std::malloc(size);
}

void SignRelease(const SignAllocator* allocator, void* block) {
  if (block == nullptr) return;
  if (allocator != nullptr && allocator->release != nullptr) {
    allocator->release(block);
  } else {
    std::free(block);
  }
}
