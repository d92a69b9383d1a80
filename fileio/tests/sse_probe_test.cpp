#include "sse_probe.h"

#include <gtest/gtest.h>

namespace {

void* ExceptionChainHead() {
  void* head;
  asm volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}

void RefusedInstruction() { asm volatile("ud2"); }

// Wine saves the XMM registers in both families, so the real instruction
// runs; one the processor refuses is caught, and the thread goes on with its
// exception chain restored, ready to probe again.
TEST(SseProbe, RunsSseHereAndSurvivesARefusedInstruction) {
  void* chain = ExceptionChainHead();
  EXPECT_TRUE(ProbeSseUnderGuard());
  void (*const sse)() = g_sseProbeInstruction;
  g_sseProbeInstruction = RefusedInstruction;
  EXPECT_FALSE(ProbeSseUnderGuard());
  EXPECT_FALSE(ProbeSseUnderGuard());
  g_sseProbeInstruction = sse;
  EXPECT_TRUE(ProbeSseUnderGuard());
  EXPECT_EQ(ExceptionChainHead(), chain);
}

}  // namespace
