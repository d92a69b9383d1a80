// Makes the signing group once: a 512-bit prime p, a 144-bit prime q that
// divides p - 1, a generator g of the order-q subgroup, the Montgomery
// constant of p, the fixed-base table, the signer label and the alphabet.
// The output is committed as source; running this again makes a new group,
// which invalidates every signature and key made with the old one.
//
//   gen-group SIGN_DIR TOOLS_SIGNING_DIR
#include <openssl/bn.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct BnFree { void operator()(BIGNUM* b) const { BN_free(b); } };
struct CtxFree { void operator()(BN_CTX* c) const { BN_CTX_free(c); } };
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn NewBn() { return Bn(BN_new()); }

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "gen-group: %s\n", what);
  std::exit(1);
}

// Little-endian 16-bit words of a number below 2^512.
std::vector<unsigned> Words(const BIGNUM* v) {
  unsigned char bytes[64];
  if (BN_bn2lebinpad(v, bytes, 64) != 64) Fail("number does not fit 512 bits");
  std::vector<unsigned> w(32);
  for (int i = 0; i < 32; ++i) w[i] = bytes[2 * i] | (bytes[2 * i + 1] << 8);
  return w;
}

void PrintWords(FILE* f, const std::vector<unsigned>& w, const char* indent) {
  for (int i = 0; i < 32; ++i) {
    if (i % 8 == 0) std::fprintf(f, "%s", indent);
    std::fprintf(f, "0x%04x,", w[i]);
    std::fprintf(f, (i % 8 == 7) ? "\n" : " ");
  }
}

std::string Hex(const BIGNUM* v) {
  char* s = BN_bn2hex(v);
  std::string out(s);
  OPENSSL_free(s);
  return out;
}

unsigned RandomBelow(unsigned n) {
  for (;;) {
    unsigned r;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&r), sizeof r) != 1) Fail("RAND_bytes");
    unsigned limit = 0xFFFFFFFFu - (0xFFFFFFFFu % n);
    if (r < limit) return r % n;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen-group SIGN_GROUP_DIR TOOLS_SIGNING_DIR\n");
    return 2;
  }
  std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
  Bn q = NewBn(), p = NewBn(), twoQ = NewBn(), r = NewBn(), rem = NewBn();
  if (!BN_generate_prime_ex(q.get(), 144, 0, nullptr, nullptr, nullptr)) Fail("q");
  BN_lshift1(twoQ.get(), q.get());
  for (;;) {
    BN_rand(r.get(), 512, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY);
    BN_mod(rem.get(), r.get(), twoQ.get(), ctx.get());
    BN_sub(p.get(), r.get(), rem.get());
    BN_add_word(p.get(), 1);
    if (BN_num_bits(p.get()) != 512) continue;
    if (BN_check_prime(p.get(), ctx.get(), nullptr) == 1) break;
  }
  // g = h^((p-1)/q) for the first h that does not give 1.
  Bn cofactor = NewBn(), pm1 = NewBn(), g = NewBn(), h = NewBn(), check = NewBn();
  BN_copy(pm1.get(), p.get());
  BN_sub_word(pm1.get(), 1);
  BN_div(cofactor.get(), rem.get(), pm1.get(), q.get(), ctx.get());
  if (!BN_is_zero(rem.get())) Fail("q does not divide p - 1");
  for (BN_ULONG hv = 2;; ++hv) {
    BN_set_word(h.get(), hv);
    BN_mod_exp(g.get(), h.get(), cofactor.get(), p.get(), ctx.get());
    if (!BN_is_one(g.get())) break;
  }
  BN_mod_exp(check.get(), g.get(), q.get(), p.get(), ctx.get());
  if (!BN_is_one(check.get())) Fail("g^q != 1");

  // m' = -p^-1 mod 2^16.
  unsigned p0 = Words(p.get())[0];
  unsigned inv = 1;
  for (int i = 0; i < 5; ++i) inv = (inv * (2 - p0 * inv)) & 0xFFFF;
  unsigned mPrime = (0x10000 - inv) & 0xFFFF;
  if (((p0 * mPrime) & 0xFFFF) != 0xFFFF) Fail("Montgomery constant");

  // Fixed-base table: entry 8i + d = (g^(2^(24i)))^(2d+1) * R mod p.
  Bn R = NewBn(), base = NewBn(), e = NewBn(), v = NewBn(), mont = NewBn();
  BN_one(R.get());
  BN_lshift(R.get(), R.get(), 512);
  std::vector<std::vector<unsigned>> table;
  for (int i = 0; i < 6; ++i) {
    BN_one(e.get());
    BN_lshift(e.get(), e.get(), 24 * i);
    BN_mod_exp(base.get(), g.get(), e.get(), p.get(), ctx.get());
    for (int d = 0; d < 8; ++d) {
      BN_set_word(e.get(), 2 * d + 1);
      BN_mod_exp(v.get(), base.get(), e.get(), p.get(), ctx.get());
      BN_mod_mul(mont.get(), v.get(), R.get(), p.get(), ctx.get());
      table.push_back(Words(mont.get()));
    }
  }

  unsigned char label[20];
  if (RAND_bytes(label, sizeof label) != 1) Fail("RAND_bytes");
  std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  for (unsigned i = 63; i > 0; --i) std::swap(alphabet[i], alphabet[RandomBelow(i + 1)]);

  std::string signDir = argv[1], toolsDir = argv[2];
  FILE* f = std::fopen((signDir + "/group_constants.cpp").c_str(), "w");
  if (!f) Fail("cannot write group_constants.cpp");
  std::fprintf(f,
               "// Generated once by tools/gen_group; do not edit. These values are the\n"
               "// signing group of every key and signature the library accepts.\n"
               "#include \"group_constants.h\"\n\n"
               "const uint16_t kGroupModulus[32] = {\n");
  PrintWords(f, Words(p.get()), "    ");
  std::fprintf(f, "};\n\nconst uint16_t kGroupMontConstant = 0x%04x;\n\n", mPrime);
  std::fprintf(f, "const uint16_t kFixedBaseTable[48][32] = {\n");
  for (const auto& entry : table) {
    std::fprintf(f, "    {\n");
    PrintWords(f, entry, "        ");
    std::fprintf(f, "    },\n");
  }
  std::fprintf(f, "};\n\nconst uint8_t kSignerLabel[20] = {");
  for (int i = 0; i < 20; ++i) std::fprintf(f, "%s0x%02x,", i % 10 == 0 ? "\n    " : " ", label[i]);
  std::fprintf(f, "\n};\n\nconst char kSignAlphabet[65] = \"%s\";\n", alphabet.c_str());
  std::fclose(f);

  f = std::fopen((toolsDir + "/group_params.cpp").c_str(), "w");
  if (!f) Fail("cannot write group_params.cpp");
  std::fprintf(f,
               "// Generated once by tools/gen_group together with "
               "sign/group/group_constants.cpp;\n"
               "// do not edit. Big-endian hex, as OpenSSL's BN_hex2bn reads it.\n"
               "#include \"group_params.h\"\n\n"
               "const char kGroupPHex[] = \"%s\";\n"
               "const char kGroupQHex[] = \"%s\";\n"
               "const char kGroupGHex[] = \"%s\";\n",
               Hex(p.get()).c_str(), Hex(q.get()).c_str(), Hex(g.get()).c_str());
  std::fclose(f);
  std::printf("p bits %d, q bits %d, m' 0x%04x\n", BN_num_bits(p.get()), BN_num_bits(q.get()), mPrime);
  return 0;
}
