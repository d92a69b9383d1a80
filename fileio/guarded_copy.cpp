#include "guarded_copy.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

// GCC for 32-bit Windows has no __try, so the copy runs inside a frame of our
// own on the thread's exception-registration chain (FS:[0]). The frame holds
// the usual two words (next record, handler) followed by where to resume: the
// stack and frame pointers of the guard and the address of its recovery
// code. The handler accepts only access violations and in-page errors, and
// resumes there; the guard restores the callee-saved registers itself, so
// nothing the interrupted copy left in them matters.

namespace {

struct GuardFrame {
  void* next;
  void* handler;
  uint32_t resumeAddress;
  uint32_t resumeStack;
  uint32_t resumeFramePointer;
};

struct CopyRequest {
  void* destination;
  const void* source;
  size_t count;
};

}  // namespace

extern "C" {

int QuarmelRunGuarded(void (*body)(void*), void* argument);

EXCEPTION_DISPOSITION __cdecl QuarmelGuardHandler(EXCEPTION_RECORD* record, void* frame,
                                                  CONTEXT* context, void* /*dispatcher*/) {
  if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0) {
    return ExceptionContinueSearch;
  }
  if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION &&
      record->ExceptionCode != EXCEPTION_IN_PAGE_ERROR) {
    return ExceptionContinueSearch;
  }
  const GuardFrame* guard = static_cast<const GuardFrame*>(frame);
  context->Eip = guard->resumeAddress;
  context->Esp = guard->resumeStack;
  context->Ebp = guard->resumeFramePointer;
  return ExceptionContinueExecution;
}

}  // extern "C"

// int QuarmelRunGuarded(void (*body)(void*), void* argument): 0 when body
// returned, 1 when the handler resumed at the recovery point.
asm(R"(
    .text
    .p2align 4
    .globl _QuarmelRunGuarded
    .def _QuarmelRunGuarded; .scl 2; .type 32; .endef
_QuarmelRunGuarded:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    subl $20, %esp
    movl %ebp, 16(%esp)
    movl %esp, 12(%esp)
    movl $Lquarmel_guard_recover, 8(%esp)
    movl $_QuarmelGuardHandler, 4(%esp)
    movl %fs:0, %eax
    movl %eax, 0(%esp)
    movl %esp, %fs:0
    pushl 12(%ebp)
    call *8(%ebp)
    addl $4, %esp
    xorl %eax, %eax
    jmp Lquarmel_guard_done
Lquarmel_guard_recover:
    cld
    movl $1, %eax
Lquarmel_guard_done:
    movl 0(%esp), %ecx
    movl %ecx, %fs:0
    addl $20, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

namespace {

// Reached only through the guard; kept out of line so that none of its
// memory accesses can be moved outside the guarded region.
__attribute__((noinline)) void CopyBody(void* argument) {
  const CopyRequest* request = static_cast<const CopyRequest*>(argument);
  void* to = request->destination;
  const void* from = request->source;
  switch (request->count) {
    case 1: {
      uint8_t value;
      std::memcpy(&value, from, 1);
      std::memcpy(to, &value, 1);
      break;
    }
    case 2: {
      uint16_t value;
      std::memcpy(&value, from, 2);
      std::memcpy(to, &value, 2);
      break;
    }
    case 4: {
      uint32_t value;
      std::memcpy(&value, from, 4);
      std::memcpy(to, &value, 4);
      break;
    }
    case 8: {
      uint64_t value;
      std::memcpy(&value, from, 8);
      std::memcpy(to, &value, 8);
      break;
    }
    default: {
      auto* out = static_cast<unsigned char*>(to);
      const auto* in = static_cast<const unsigned char*>(from);
      std::memcpy(out, in, request->count);
      break;
    }
  }
}

}  // namespace

bool GuardedCopy(void* destination, const void* source, size_t count) {
  static_assert(sizeof(GuardFrame) == 20, "the assembly lays out a 20-byte frame");
  CopyRequest request{destination, source, count};
  return QuarmelRunGuarded(&CopyBody, &request) == 0;
}
