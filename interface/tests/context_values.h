// What a test's context gets in place of the built-in keys, the system clock
// and the malloc allocator, for the tests that link the library's code.
#pragma once

#include "bases_fixture.h"
#include "tool_context.h"

// Null: the context's own. The caller keeps them alive.
struct ContextValues {
  const SignKeySet* keys = nullptr;
  const ReleaseClock* clock = nullptr;
  const SignAllocator* allocator = nullptr;
};

inline void GiveContextValues(ToolContext* context, const ContextValues& values) {
  if (values.keys != nullptr) context->keys = *values.keys;
  if (values.clock != nullptr) context->clock = *values.clock;
  if (values.allocator != nullptr) context->allocator = *values.allocator;
}

// A ScopedContext whose record got the values.
struct ValuedContext : ScopedContext {
  explicit ValuedContext(const ContextValues& values, uint32_t workers = gCheckWorkers)
      : ScopedContext(workers) {
    if (context != nullptr) GiveContextValues(context, values);
  }
};
