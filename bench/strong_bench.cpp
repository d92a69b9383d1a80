// The strong signature's primitives natively against OpenSSL in the same
// run: SHA-256 (the chosen compression and each path) against EVP SHA-256 on
// the same 64 MiB, and one Ed25519 verification (on the path chosen here and
// on that of a processor without AVX2) against EVP_DigestVerify.
//
//   build/<dir>/bench/strong_bench
//   OPENSSL_ia32cap=:~0x20000000 build/<dir>/bench/strong_bench   # OpenSSL without SHA extensions
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "bench_message.h"
#include "ed25519.h"
#include "ed25519_paths.h"
#include "sha256.h"
#include "sha256_in_pieces.h"
#include "sha256_internal.h"

namespace {

const std::vector<uint8_t>& Message() {
  static const std::vector<uint8_t> message = MakeBenchMessage();
  return message;
}

// With a body (its index in g_sha256Compress), that compression is forced for the run;
// without, the one the library chooses for itself.
void BM_Sha256(benchmark::State& state, const size_t* body) {
  const auto& message = Message();
  const Sha256CompressFunction saved = g_sha256Compress.chosen.load();
  if (body != nullptr) {
    const Sha256CompressFunction compress = OfferedBody(g_sha256Compress, *body);
    if (compress == nullptr) {
      state.SkipWithError("this processor lacks this body");
      return;
    }
    g_sha256Compress.chosen.store(compress);
  }
  for (auto _ : state) {
    uint8_t digest[32];
    Sha256InPieces(message, digest);
    benchmark::DoNotOptimize(digest);
  }
  g_sha256Compress.chosen.store(saved);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * message.size());
}
const size_t kPortableBody = 0;
const size_t kShaExtensionsBody = 1;
BENCHMARK_CAPTURE(BM_Sha256, chosen, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sha256, portable, &kPortableBody)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sha256, sha_extensions, &kShaExtensionsBody)->Unit(benchmark::kMillisecond);

void BM_OpenSslSha256(benchmark::State& state) {
  const auto& message = Message();
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  for (auto _ : state) {
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    EVP_DigestUpdate(context, message.data(), message.size());
    EVP_DigestFinal_ex(context, digest, &length);
    benchmark::DoNotOptimize(digest);
  }
  EVP_MD_CTX_free(context);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * message.size());
}
BENCHMARK(BM_OpenSslSha256)->Unit(benchmark::kMillisecond);

// A key pair and a signature of a statement-sized message, made once.
struct Signed {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
  uint8_t publicKey[32];
  uint8_t signature[64];
  std::vector<uint8_t> message = std::vector<uint8_t>(67, 0x5a);
};

const Signed& Sample() {
  static const Signed* sample = [] {
    auto* s = new Signed;
    const uint8_t seed[32] = {7};
    s->key.reset(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, 32));
    size_t length = 32;
    EVP_PKEY_get_raw_public_key(s->key.get(), s->publicKey, &length);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, s->key.get());
    length = 64;
    EVP_DigestSign(context, s->signature, &length, s->message.data(), s->message.size());
    EVP_MD_CTX_free(context);
    return s;
  }();
  return *sample;
}

void BM_Ed25519Verify(benchmark::State& state) {
  const Signed& s = Sample();
  for (auto _ : state) {
    const bool valid = Ed25519Verify(s.publicKey, s.message.data(), s.message.size(), s.signature);
    if (!valid) state.SkipWithError("the sample signature did not verify");
    benchmark::DoNotOptimize(valid);
  }
}
BENCHMARK(BM_Ed25519Verify)->Unit(benchmark::kMicrosecond);

// The path of a processor without AVX2.
void BM_Ed25519VerifyWithoutAvx2(benchmark::State& state) {
  const ChosenEd25519Path chosen(Ed25519PathWithoutAvx2());
  BM_Ed25519Verify(state);
}
BENCHMARK(BM_Ed25519VerifyWithoutAvx2)->Unit(benchmark::kMicrosecond);

void BM_OpenSslEd25519Verify(benchmark::State& state) {
  const Signed& s = Sample();
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, s.publicKey, 32);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  for (auto _ : state) {
    EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key);
    const int valid =
        EVP_DigestVerify(context, s.signature, 64, s.message.data(), s.message.size());
    if (valid != 1) state.SkipWithError("OpenSSL refused the sample signature");
    benchmark::DoNotOptimize(valid);
  }
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
}
BENCHMARK(BM_OpenSslEd25519Verify)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
