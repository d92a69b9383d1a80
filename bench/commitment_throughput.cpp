// The 512-bit check's exponentiation in this build, per body of the
// Montgomery product: the Windows counterpart of sign_bench's
// BM_SignCommitment. The numbers are fixed: key numbers from the group's
// fixed-base table and full-length exponents, so the window count is that
// of a typical signature. Prints one line a body:
//
//   commitment <body> <microseconds> | commitment <body> unavailable
#include <cstdio>
#include <cstring>

#include "fastest_run.h"
#include "group_constants.h"
#include "mont_arith.h"
#include "mont_arith_internal.h"
#include "verify_state.h"

namespace {

constexpr int kRepeats = 7;
constexpr int kCommitments = 2000;

}  // namespace

int main() {
  uint8_t keys[3][64];
  for (int j = 0; j < 3; ++j) WordsToBytes(kFixedBaseTable[8 * j + 5], keys[j], 64);
  uint8_t s[18], e[9];
  uint32_t x = 12345;
  for (auto& b : s) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  for (auto& b : e) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  s[17] |= 0x80;
  e[8] |= 0x80;

  for (size_t body = 0; body < sizeof g_montMul.bodies / sizeof g_montMul.bodies[0]; ++body) {
    const auto function = OfferedBody(g_montMul, body);
    if (function == nullptr) {
      std::printf("commitment %s unavailable\n", g_montMul.bodies[body].name);
      continue;
    }
    g_montMul.chosen.store(function);
    uint8_t out[64] = {};
    const double seconds = FastestSeconds(kRepeats, [&] {
      for (int i = 0; i < kCommitments; ++i) SignCommitment(s, e, keys[0], keys[1], keys[2], out);
      return true;
    });
    // Keeps the commitment from being optimised away.
    if (out[0] == 0 && out[1] == 0 && out[2] == 0) std::puts("");
    std::printf("commitment %s %.2f\n", g_montMul.bodies[body].name, seconds / kCommitments * 1e6);
  }
  return 0;
}
