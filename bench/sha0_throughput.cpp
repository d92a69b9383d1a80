// SHA-0 throughput of each compression path in this build, on 64 MiB hashed
// in the drivers' pieces: the Windows counterpart of sign_bench's hash
// figures, for the DLL's own compiler and flags. Prints one line a path:
//
//   sha0 <path> <MiB/s> | sha0 <path> unavailable
#include <cstdio>
#include <vector>

#include "bench_message.h"
#include "fastest_run.h"
#include "sha0.h"
#include "sha0_internal.h"

namespace {

constexpr size_t kDriverPiece = 28672;
constexpr int kRepeats = 7;

double BestMiBPerSecond(const std::vector<uint8_t>& message) {
  const double seconds = FastestSeconds(kRepeats, [&] {
    ShaContext context;
    ShaInit(&context);
    for (size_t done = 0; done < message.size(); done += kDriverPiece) {
      const size_t left = message.size() - done;
      const size_t piece = left < kDriverPiece ? left : kDriverPiece;
      ShaUpdate(&context, message.data() + done, static_cast<int16_t>(piece));
    }
    ShaFinal(&context);
    // Keeps the hash from being optimised away.
    if (context.digest[0] == 0 && context.digest[1] == 0 && context.digest[2] == 0) std::puts("");
    return true;
  });
  return static_cast<double>(message.size()) / (1 << 20) / seconds;
}

}  // namespace

int main() {
  const std::vector<uint8_t> message = MakeBenchMessage();
  const struct {
    size_t body;  // in g_shaCompress
    const char* name;
  } paths[] = {{0, "portable"}, {1, "sha_extensions"}};
  for (const auto& p : paths) {
    const ShaCompressFunction compress = OfferedBody(g_shaCompress, p.body);
    if (compress == nullptr) {
      std::printf("sha0 %s unavailable\n", p.name);
      continue;
    }
    g_shaCompress.chosen.store(compress);
    std::printf("sha0 %s %.1f\n", p.name, BestMiBPerSecond(message));
  }
  return 0;
}
