// The strong signature's primitives in this build: SHA-256 per compression
// path on 64 MiB hashed in 64 KiB pieces, and one Ed25519 verification. The
// Windows counterpart of strong_bench, for the DLL's own compiler and flags.
// Prints one line a figure:
//
//   sha256 <path> <MiB/s> | sha256 <path> unavailable
//   both <separately|in_turn> <MiB/s>   (SHA-0 and SHA-256 over the same bytes)
//   ed25519_verify <microseconds>               (the path chosen here)
//   ed25519_verify without_avx2 <microseconds>  (the path of a processor without AVX2)
#include <cstdio>
#include <vector>

#include "bench_message.h"
#include "ed25519.h"
#include "ed25519_paths.h"
#include "fastest_run.h"
#include "hash_pair.h"
#include "sha256.h"
#include "sha256_in_pieces.h"
#include "sha256_internal.h"

namespace {

constexpr int kRepeats = 7;

double BestMiBPerSecond(const std::vector<uint8_t>& message) {
  const double seconds = FastestSeconds(kRepeats, [&] {
    uint8_t digest[32];
    Sha256InPieces(message, digest);
    // Keeps the hash from being optimised away.
    if (digest[0] == 0 && digest[1] == 0 && digest[2] == 0) std::puts("");
    return true;
  });
  return static_cast<double>(message.size()) / (1 << 20) / seconds;
}

// Both hashes over the message in 28 KiB pieces (a multiple of the block
// size that the legacy update takes in one call): one update after the
// other, or both at once through HashPairUpdate.
double BestBothMiBPerSecond(const std::vector<uint8_t>& message, bool inTurn) {
  constexpr size_t kBothPiece = 28672;
  const double seconds = FastestSeconds(kRepeats, [&] {
    ShaContext legacy;
    Sha256Context strong;
    ShaInit(&legacy);
    Sha256Init(&strong);
    for (size_t done = 0; done < message.size(); done += kBothPiece) {
      const size_t left = message.size() - done;
      const size_t piece = left < kBothPiece ? left : kBothPiece;
      if (inTurn) {
        HashPairUpdate(&legacy, &strong, message.data() + done, piece);
      } else {
        ShaUpdate(&legacy, message.data() + done, static_cast<int16_t>(piece));
        Sha256Update(&strong, message.data() + done, piece);
      }
    }
    uint8_t digest[32];
    ShaFinal(&legacy);
    Sha256Final(&strong, digest);
    if (digest[0] == 0 && legacy.digest[0] == 0 && digest[1] == 0) std::puts("");
    return true;
  });
  return static_cast<double>(message.size()) / (1 << 20) / seconds;
}

// The first published test vector (an empty message: the hash over a
// statement of the strong signature's size costs about the same).
const uint8_t kKey[32] = {0xd7, 0x5a, 0x98, 0x01, 0x82, 0xb1, 0x0a, 0xb7, 0xd5, 0x4b, 0xfe,
                          0xd3, 0xc9, 0x64, 0x07, 0x3a, 0x0e, 0xe1, 0x72, 0xf3, 0xda, 0xa6,
                          0x23, 0x25, 0xaf, 0x02, 0x1a, 0x68, 0xf7, 0x07, 0x51, 0x1a};
const uint8_t kSignature[64] = {
    0xe5, 0x56, 0x43, 0x00, 0xc3, 0x60, 0xac, 0x72, 0x90, 0x86, 0xe2, 0xcc, 0x80,
    0x6e, 0x82, 0x8a, 0x84, 0x87, 0x7f, 0x1e, 0xb8, 0xe5, 0xd9, 0x74, 0xd8, 0x73,
    0xe0, 0x65, 0x22, 0x49, 0x01, 0x55, 0x5f, 0xb8, 0x82, 0x15, 0x90, 0xa3, 0x3b,
    0xac, 0xc6, 0x1e, 0x39, 0x70, 0x1c, 0xf9, 0xb4, 0x6b, 0xd2, 0x5b, 0xf5, 0xf0,
    0x59, 0x5b, 0xbe, 0x24, 0x65, 0x51, 0x41, 0x43, 0x8e, 0x7a, 0x10, 0x0b};

}  // namespace

int main() {
  const std::vector<uint8_t> message = MakeBenchMessage();
  const struct {
    size_t body;  // in g_sha256Compress
    const char* name;
  } paths[] = {{0, "portable"}, {1, "sha_extensions"}};
  for (const auto& p : paths) {
    const Sha256CompressFunction compress = OfferedBody(g_sha256Compress, p.body);
    if (compress == nullptr) {
      std::printf("sha256 %s unavailable\n", p.name);
      continue;
    }
    g_sha256Compress.chosen.store(compress);
    std::printf("sha256 %s %.1f\n", p.name, BestMiBPerSecond(message));
  }

  g_sha256Compress.chosen.store(FastestBody(g_sha256Compress));
  std::printf("both separately %.1f\n", BestBothMiBPerSecond(message, false));
  std::printf("both in_turn %.1f\n", BestBothMiBPerSecond(message, true));

  if (!Ed25519Verify(kKey, nullptr, 0, kSignature)) {
    std::puts("ed25519_verify failed");
    return 1;
  }
  constexpr int kVerifications = 500;
  const auto verifications = [] {
    int valid = 0;
    for (int i = 0; i < kVerifications; ++i) valid += Ed25519Verify(kKey, nullptr, 0, kSignature);
    return valid == kVerifications;
  };
  const double seconds = FastestSeconds(kRepeats, verifications);
  if (seconds < 0) return 1;
  std::printf("ed25519_verify %.1f\n", seconds / kVerifications * 1e6);
  ChooseEd25519Path(Ed25519PathWithoutAvx2());
  const double withoutAvx2 = FastestSeconds(kRepeats, verifications);
  if (withoutAvx2 < 0) return 1;
  std::printf("ed25519_verify without_avx2 %.1f\n", withoutAvx2 / kVerifications * 1e6);
  return 0;
}
