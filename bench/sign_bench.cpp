// Throughput of SHA-0 (the chosen compression and each path on its own)
// against OpenSSL's SHA-1 on the same 64 MiB, the cost of one signature check
// and of its exponentiation against OpenSSL's on the same numbers, of a
// whole signed buffer, and the publisher's cost of one signature line.
//
//   build/<dir>/bench/sign_bench
//   OPENSSL_ia32cap=:~0x20000000 build/<dir>/bench/sign_bench   # OpenSSL without SHA extensions
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_message.h"
#include "builtin_keys.h"
#include "group_params.h"
#include "key_pair.h"
#include "key_record.h"
#include "mont_arith_internal.h"
#include "sha0.h"
#include "sha0_internal.h"
#include "sign.h"
#include "signer.h"
#include "test_signer.h"
#include "text_codec.h"
#include "verify_state.h"

namespace {

constexpr int kDriverPiece = 28672;  // the drivers hash in pieces of this size

const std::vector<uint8_t>& Message() {
  static const std::vector<uint8_t> message = MakeBenchMessage();
  return message;
}

// With a body (its index in g_shaCompress), that compression is forced for the run;
// without, the one the library chooses for itself.
void BM_Sha0(benchmark::State& state, const size_t* body) {
  const auto& message = Message();
  const ShaCompressFunction saved = g_shaCompress.chosen.load();
  if (body != nullptr) {
    const ShaCompressFunction compress = OfferedBody(g_shaCompress, *body);
    if (compress == nullptr) {
      state.SkipWithError("this processor lacks this body");
      return;
    }
    g_shaCompress.chosen.store(compress);
  }
  for (auto _ : state) {
    ShaContext context;
    ShaInit(&context);
    for (size_t done = 0; done < message.size(); done += kDriverPiece) {
      const size_t piece = message.size() - done < kDriverPiece ? message.size() - done : kDriverPiece;
      ShaUpdate(&context, message.data() + done, static_cast<int16_t>(piece));
    }
    ShaFinal(&context);
    benchmark::DoNotOptimize(context.digest);
  }
  g_shaCompress.chosen.store(saved);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * message.size());
}
const size_t kPortableBody = 0;
const size_t kShaExtensionsBody = 1;
BENCHMARK_CAPTURE(BM_Sha0, chosen, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sha0, portable, &kPortableBody)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sha0, sha_extensions, &kShaExtensionsBody)->Unit(benchmark::kMillisecond);

// The portable compression alone, whatever ShaUpdate dispatches to.
void BM_Sha0PortableCompression(benchmark::State& state) {
  const auto& message = Message();
  for (auto _ : state) {
    uint32_t h[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
    ShaCompressBlocksPortable(h, message.data(), message.size() / 64);
    benchmark::DoNotOptimize(h);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * message.size());
}
BENCHMARK(BM_Sha0PortableCompression)->Unit(benchmark::kMillisecond);

void BM_OpenSslSha1(benchmark::State& state) {
  const auto& message = Message();
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  for (auto _ : state) {
    unsigned char digest[20];
    unsigned int length = 0;
    EVP_DigestInit_ex(context, EVP_sha1(), nullptr);
    EVP_DigestUpdate(context, message.data(), message.size());
    EVP_DigestFinal_ex(context, digest, &length);
    benchmark::DoNotOptimize(digest);
  }
  EVP_MD_CTX_free(context);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * message.size());
}
BENCHMARK(BM_OpenSslSha1)->Unit(benchmark::kMillisecond);

VerifyState PreparedState() {
  const std::string content = "benchmark content";
  const std::string line = SignatureLine(DevelopmentKey(), content);
  VerifyState state;
  std::memset(&state, 0, sizeof state);
  SignLoadKey(&state, reinterpret_cast<const uint8_t*>(DevelopmentKey().record.data()), nullptr);
  ShaInit(&state.contentHash);
  ShaUpdate(&state.contentHash, content.data(), static_cast<int16_t>(content.size()));
  ShaFinal(&state.contentHash);
  uint8_t signature[27];
  SignDecodeText(line.data() + 26, 36, signature, sizeof signature);
  std::memcpy(state.sigS, signature, 18);
  std::memcpy(state.sigE, signature + 18, 9);
  return state;
}

void BM_SignVerifyOne(benchmark::State& state) {
  VerifyState prepared = PreparedState();
  if (SignVerifyOne(&prepared) != 0) {
    state.SkipWithError("the prepared signature does not verify");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(SignVerifyOne(&prepared));
  }
}
BENCHMARK(BM_SignVerifyOne)->Unit(benchmark::kMicrosecond);

void BM_SignCommitment(benchmark::State& state) {
  const VerifyState prepared = PreparedState();
  uint8_t commitment[64];
  for (auto _ : state) {
    SignCommitment(prepared.sigS, prepared.sigE, prepared.keyNumbers[0], prepared.keyNumbers[1],
                   prepared.keyNumbers[2], commitment);
    benchmark::DoNotOptimize(commitment);
  }
}
BENCHMARK(BM_SignCommitment)->Unit(benchmark::kMicrosecond);

// The same with one body of the 512-bit product forced, named as in g_montMul.
void BM_SignCommitmentBody(benchmark::State& state, const char* name) {
  Mont512MulFunction function = nullptr;
  for (size_t body = 0; body < sizeof g_montMul.bodies / sizeof g_montMul.bodies[0]; ++body) {
    if (std::strcmp(g_montMul.bodies[body].name, name) == 0) function = OfferedBody(g_montMul, body);
  }
  if (function == nullptr) {
    state.SkipWithError("this processor lacks this body");
    return;
  }
  const Mont512MulFunction saved = g_montMul.chosen.load();
  g_montMul.chosen.store(function);
  BM_SignCommitment(state);
  g_montMul.chosen.store(saved);
}
BENCHMARK_CAPTURE(BM_SignCommitmentBody, Radix32, "Radix32")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SignCommitmentBody, Radix64, "Radix64")->Unit(benchmark::kMicrosecond);

struct BnFree {
  void operator()(BIGNUM* n) const { BN_free(n); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn FromHex(const char* hex) {
  BIGNUM* n = nullptr;
  BN_hex2bn(&n, hex);
  return Bn(n);
}

// g^s * y^e mod p with OpenSSL's two-base Montgomery exponentiation, on the
// numbers of BM_SignCommitment: y is the key's first number taken out of
// Montgomery form, s and e the prepared signature's. The Montgomery context
// is made once, as the key's Montgomery numbers are for the library.
void BM_OpenSslModExp2(benchmark::State& state) {
  const VerifyState prepared = PreparedState();
  BN_CTX* ctx = BN_CTX_new();
  const Bn p = FromHex(kGroupPHex), g = FromHex(kGroupGHex);
  const Bn yMont(BN_lebin2bn(prepared.keyNumbers[0], 64, nullptr));
  const Bn s(BN_lebin2bn(prepared.sigS, 18, nullptr)), e(BN_lebin2bn(prepared.sigE, 9, nullptr));
  Bn r(BN_new()), y(BN_new()), rInverse(BN_new());
  BN_set_bit(rInverse.get(), 512);
  BN_mod_inverse(rInverse.get(), rInverse.get(), p.get(), ctx);
  BN_mod_mul(y.get(), yMont.get(), rInverse.get(), p.get(), ctx);
  BN_MONT_CTX* mont = BN_MONT_CTX_new();
  BN_MONT_CTX_set(mont, p.get(), ctx);

  uint8_t ours[64], theirs[64];
  SignCommitment(prepared.sigS, prepared.sigE, prepared.keyNumbers[0], prepared.keyNumbers[1],
                 prepared.keyNumbers[2], ours);
  BN_mod_exp2_mont(r.get(), g.get(), s.get(), y.get(), e.get(), p.get(), ctx, mont);
  BN_bn2lebinpad(r.get(), theirs, 64);
  if (std::memcmp(ours, theirs, 64) != 0) {
    state.SkipWithError("OpenSSL and SignCommitment disagree: not the same numbers");
  } else {
    for (auto _ : state) {
      BN_mod_exp2_mont(r.get(), g.get(), s.get(), y.get(), e.get(), p.get(), ctx, mont);
      benchmark::DoNotOptimize(r.get());
    }
  }
  BN_MONT_CTX_free(mont);
  BN_CTX_free(ctx);
}
BENCHMARK(BM_OpenSslModExp2)->Unit(benchmark::kMicrosecond);

void BM_SignCheckBuffer(benchmark::State& state) {
  const auto& message = Message();
  const std::string signedFile =
      SignContent(std::string(message.begin(), message.end()), {&DevelopmentKey()});
  for (auto _ : state) {
    int contentLength = 0;
    const int result = SignCheckBuffer(signedFile.data(), static_cast<int>(signedFile.size()),
                                       {&kSignBuiltinKeys}, &contentLength);
    if (result != 0) {
      state.SkipWithError("the signed buffer does not verify");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * signedFile.size());
}
BENCHMARK(BM_SignCheckBuffer)->Unit(benchmark::kMillisecond);

// The publisher's cost of one signature line over a finished content hash,
// as quarmel-sign makes one for every file it signs: the exponentiation
// with a fresh k, the transcript digest and the check with the library.
void BM_PublisherSignatureLine(benchmark::State& state) {
  SecretKey key;
  std::string record, problem;
  if (!MakeKeyPair("benchmarkKeyOfThePublisher", &key, &record, &problem)) {
    state.SkipWithError(problem.c_str());
    return;
  }
  const ShaContext hash = HashContent("benchmark content", 17);
  uint8_t line[kSignLineSize];
  for (auto _ : state) {
    if (!MakeSignatureLine(key, record, hash, line, &problem)) {
      state.SkipWithError(problem.c_str());
      return;
    }
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_PublisherSignatureLine)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
