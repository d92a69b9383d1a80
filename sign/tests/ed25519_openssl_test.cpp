// Ed25519 verification agrees with OpenSSL's verifier on every path: on the
// edge cases, on random keys and messages signed by OpenSSL, and on every
// kind of change to them.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ed25519.h"
#include "ed25519_edge_cases.h"
#include "ed25519_paths.h"
#include "hash_test_util.h"

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

bool OpensslVerifies(const std::vector<uint8_t>& key, const std::vector<uint8_t>& message,
                     const std::vector<uint8_t>& signature) {
  Key pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()),
           EVP_PKEY_free);
  if (!pkey) return false;
  DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(),
                          message.size()) == 1;
}

// Our verdict, which every path this processor runs must give.
bool OursVerifies(const std::vector<uint8_t>& key, const std::vector<uint8_t>& message,
                  const std::vector<uint8_t>& signature) {
  static const std::vector<Ed25519Path> paths = OfferedEd25519Paths();
  const bool verdict = Ed25519Verify(key.data(), message.data(), message.size(), signature.data());
  for (const Ed25519Path& path : paths) {
    const ChosenEd25519Path chosen(path);
    EXPECT_EQ(verdict, Ed25519Verify(key.data(), message.data(), message.size(), signature.data()))
        << NameOf(path);
  }
  return verdict;
}

// A fresh key pair from OpenSSL: the raw public key and a signature of message.
void SignWithFreshKey(const std::vector<uint8_t>& message, std::vector<uint8_t>* publicKey,
                      std::vector<uint8_t>* signature) {
  EVP_PKEY* made = nullptr;
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> keygen(
      EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
  ASSERT_EQ(1, EVP_PKEY_keygen_init(keygen.get()));
  ASSERT_EQ(1, EVP_PKEY_keygen(keygen.get(), &made));
  Key pkey(made, EVP_PKEY_free);
  size_t length = 32;
  publicKey->resize(32);
  ASSERT_EQ(1, EVP_PKEY_get_raw_public_key(pkey.get(), publicKey->data(), &length));
  DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  ASSERT_EQ(1, EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, pkey.get()));
  length = 64;
  signature->resize(64);
  ASSERT_EQ(
      1, EVP_DigestSign(context.get(), signature->data(), &length, message.data(), message.size()));
}

TEST(Ed25519AgainstOpenssl, EdgeCaseVerdictsAreOpensslsAndOurs) {
  int accepted = 0;
  for (const auto& c : kEd25519EdgeCases) {
    const auto key = FromHex(c.publicKey), message = FromHex(c.message),
               signature = FromHex(c.signature);
    EXPECT_EQ(c.valid, OpensslVerifies(key, message, signature)) << "OpenSSL: " << c.name;
    EXPECT_EQ(c.valid, OursVerifies(key, message, signature)) << "ours: " << c.name;
    accepted += c.valid;
  }
  EXPECT_GT(accepted, 30);  // the table holds accepted cases of every kind, not only refusals
}

// The ways a signature, key or message may be changed; each is tried on
// fresh OpenSSL signatures and both verifiers must agree.
enum class Change { kNone, kSignatureBit, kKeyBit, kMessageByte, kSPlusOrder, kRandomR, kTruncate };

TEST(Ed25519AgainstOpenssl, RandomKeysMessagesAndChanges) {
  // L, little-endian, to add to S.
  const auto order = FromHex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  std::mt19937 random(31);
  const Change changes[] = {Change::kNone,        Change::kSignatureBit, Change::kKeyBit,
                            Change::kMessageByte, Change::kSPlusOrder,   Change::kRandomR,
                            Change::kTruncate};
  for (int trial = 0; trial < 300; ++trial) {
    auto message = RandomBytes(random, random() % 200);
    std::vector<uint8_t> key, signature;
    SignWithFreshKey(message, &key, &signature);
    ASSERT_TRUE(OursVerifies(key, message, signature)) << "trial " << trial;
    for (Change change : changes) {
      auto k = key, m = message, s = signature;
      switch (change) {
        case Change::kNone:
          break;
        case Change::kSignatureBit:
          s[random() % 64] ^= static_cast<uint8_t>(1u << (random() % 8));
          break;
        case Change::kKeyBit:
          k[random() % 32] ^= static_cast<uint8_t>(1u << (random() % 8));
          break;
        case Change::kMessageByte:
          if (m.empty()) {
            m.push_back(0);
          } else {
            m[random() % m.size()] ^= static_cast<uint8_t>(1 + random() % 255);
          }
          break;
        case Change::kSPlusOrder: {
          unsigned carry = 0;
          for (int i = 0; i < 32; ++i) {
            const unsigned sum = s[32 + i] + order[i] + carry;
            s[32 + i] = static_cast<uint8_t>(sum);
            carry = sum >> 8;
          }
          break;
        }
        case Change::kRandomR:
          for (int i = 0; i < 32; ++i) s[i] = static_cast<uint8_t>(random());
          break;
        case Change::kTruncate:
          if (!m.empty()) m.pop_back();
          break;
      }
      const bool expected = OpensslVerifies(k, m, s);
      ASSERT_EQ(expected, OursVerifies(k, m, s))
          << "trial " << trial << ", change " << static_cast<int>(change);
    }
  }
}

// Random bytes as keys and signatures, most of them refused at some step:
// the verifiers must refuse the same ones.
TEST(Ed25519AgainstOpenssl, RandomBytesAreRefusedAlike) {
  std::mt19937 random(32);
  for (int trial = 0; trial < 500; ++trial) {
    auto key = RandomBytes(random, 32), message = RandomBytes(random, trial % 40),
         signature = RandomBytes(random, 64);
    signature[63] &= 0x0f;  // S below 2^252 half the time, so that decoding is reached
    ASSERT_EQ(OpensslVerifies(key, message, signature), OursVerifies(key, message, signature))
        << "trial " << trial;
  }
}

}  // namespace
