// Where the system refuses SSE, every body stays portable, and the system is
// asked once. Runs in a process of its own: the answer is kept for the
// process, so the refusing probe is installed before anything hashes.
#include <gtest/gtest.h>

#include <cstring>

#include "cpu_features.h"
#include "ed25519.h"
#include "edwards25519_internal.h"
#include "field25519_internal.h"
#include "group_constants.h"
#include "hash_pair_internal.h"
#include "hash_test_util.h"
#include "mont_arith.h"
#include "mont_arith_internal.h"
#include "mont_reference.h"
#include "sha0.h"
#include "sha0_internal.h"
#include "system_sse.h"

#ifdef _WIN32
#include "sse_probe.h"
#endif

namespace {

int g_probeRuns = 0;

#ifdef _WIN32
// The platform's own probe, made to meet the fault a system that leaves SSE
// switched off raises: an instruction the processor refuses.
void RefusedInstruction() {
  ++g_probeRuns;
  asm volatile("ud2" ::: "memory");
}

void InstallRefusingProbe() {
  g_sseProbeInstruction = RefusedInstruction;
  SetSseProbe(ProbeSseUnderGuard);
}
#else
bool RefusingProbe() {
  ++g_probeRuns;
  return false;
}

void InstallRefusingProbe() { SetSseProbe(RefusingProbe); }
#endif

bool AllowingProbe() {
  ++g_probeRuns;
  return true;
}

TEST(SseGate, ARefusingSystemLeavesEveryBodyPortableAndIsAskedOnce) {
  InstallRefusingProbe();
  EXPECT_FALSE(SystemAllowsSse());
  const CpuFeatures cpu = ReadCpuFeatures();
  EXPECT_FALSE(cpu.sse2 || cpu.ssse3 || cpu.sse41 || cpu.sha);
  EXPECT_EQ(OfferedBody(g_shaCompress, 1), nullptr);
  EXPECT_EQ(FastestBody(g_shaCompress), &ShaCompressBlocksPortable);
  // The Montgomery product's bodies need no SSE: each is offered whatever
  // the gate says.
  for (size_t index = 0; index < sizeof g_montMul.bodies / sizeof g_montMul.bodies[0]; ++index) {
    const auto& body = g_montMul.bodies[index];
    const bool scalar = body.need == BodyNeed::kNothing;
    EXPECT_EQ(OfferedBody(g_montMul, index), scalar ? body.function : nullptr) << body.name;
  }
  EXPECT_EQ(g_montMul.bodies[0].need, BodyNeed::kNothing);
  EXPECT_EQ(OfferedBody(g_hashPairCompress, 1), nullptr);
  EXPECT_EQ(FastestBody(g_hashPairCompress), &HashPairCompressInTurn);

  // Hashing and multiplying through the entry points choose their bodies
  // now, from the kept answer, and still compute the right values.
  ShaContext context;
  ShaInit(&context);
  ShaUpdate(&context, "abc", 3);
  ShaFinal(&context);
  const uint8_t abc[20] = {0xa9, 0xb8, 0x64, 0x01, 0x5e, 0x2a, 0xcd, 0x14, 0xff, 0xf7,
                           0xc4, 0x74, 0x97, 0x4d, 0x2c, 0x08, 0x80, 0xf8, 0xed, 0xf1};
  EXPECT_EQ(std::memcmp(context.digest, abc, sizeof abc), 0);
  EXPECT_EQ(g_shaCompress.chosen.load(), &ShaCompressBlocksPortable);
  uint16_t product[kMontMaxWords];
  uint16_t expected[kMontMaxWords];
  for (int round = 0; round < 100; ++round) {
    MontMul(kFixedBaseTable[3], kFixedBaseTable[7], product, kGroupModulus, kGroupMontConstant,
            kMontMaxWords);
  }
  MontMulByRows(kFixedBaseTable[3], kFixedBaseTable[7], expected, kGroupModulus,
                kGroupMontConstant, kMontMaxWords);
  EXPECT_EQ(std::memcmp(product, expected, sizeof product), 0);

  // Ed25519 takes the scalar point arithmetic on the portable field, and a
  // published vector (an empty message) still verifies.
  EXPECT_EQ(FastestBody(g_fieldMul), &FieldMulPortable);
  EXPECT_EQ(FastestBody(g_edwardsMulAdd), &EdwardsMulAddBaseScalar);
  EXPECT_EQ(FastestBody(g_edwardsEquation), &EdwardsEquationHoldsScalar);
  const auto key = FromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  const auto signature = FromHex(
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b"
      "46bd25bf5f0595bbe24655141438e7a100b");
  EXPECT_TRUE(Ed25519Verify(key.data(), nullptr, 0, signature.data()));
  EXPECT_EQ(g_edwardsEquation.chosen.load(), &EdwardsEquationHoldsScalar);

  // A probe installed after the first answer is never asked.
  SetSseProbe(AllowingProbe);
  EXPECT_FALSE(SystemAllowsSse());
  EXPECT_FALSE(ReadCpuFeatures().sse41);
  EXPECT_EQ(g_probeRuns, 1);
}

}  // namespace
