// The allocator hooks from which the drivers take their work areas and read
// blocks (sign.h).
#include <cstdlib>

#include "sign.h"

namespace {

void* DefaultAllocate(size_t size) { return std::malloc(size); }
void DefaultRelease(void* block) { std::free(block); }

SignAllocateHook g_allocate = DefaultAllocate;
SignReleaseHook g_release = DefaultRelease;

}  // namespace

void SignSetAllocator(SignAllocateHook allocate, SignReleaseHook release) {
  g_allocate = allocate != nullptr ? allocate : DefaultAllocate;
  g_release = release != nullptr ? release : DefaultRelease;
}

void* SignAllocate(size_t size) { return g_allocate(size); }

void SignRelease(void* block) {
  if (block != nullptr) g_release(block);
}
