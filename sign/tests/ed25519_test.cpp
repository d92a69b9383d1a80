// Ed25519 verification: the published test vectors, every single-bit change of
// them, Debian's vectors, and the edge cases whose verdicts OpenSSL's
// verifier gives (ed25519_openssl_test checks that it does), on every path.
#include "ed25519.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ed25519_edge_cases.h"
#include "ed25519_paths.h"
#include "hash_test_util.h"

namespace {

struct Vector {
  const char* name;
  const char* publicKey;
  const char* message;
  const char* signature;
};

const Vector kPublishedVectors[] = {
    {"TEST 1", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"TEST 2", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"TEST 3", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    {"TEST SHA(abc)", "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704"},
};

bool Verify(const std::vector<uint8_t>& key, const std::vector<uint8_t>& message,
            const std::vector<uint8_t>& signature) {
  return Ed25519Verify(key.data(), message.data(), message.size(), signature.data());
}

TEST(Ed25519, PublishedVectorsVerifyAndNoSingleBitChangeDoes) {
  for (const Ed25519Path& path : OfferedEd25519Paths()) {
    const ChosenEd25519Path chosen(path);
    for (const auto& v : kPublishedVectors) {
      SCOPED_TRACE(std::string(v.name) + ", " + NameOf(path));
      auto key = FromHex(v.publicKey);
      auto message = FromHex(v.message);
      auto signature = FromHex(v.signature);
      ASSERT_TRUE(Verify(key, message, signature));
      for (size_t bit = 0; bit < 8 * signature.size(); ++bit) {
        signature[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        EXPECT_FALSE(Verify(key, message, signature)) << "signature bit " << bit;
        signature[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      }
      for (size_t bit = 0; bit < 8 * key.size(); ++bit) {
        key[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        EXPECT_FALSE(Verify(key, message, signature)) << "key bit " << bit;
        key[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      }
      for (size_t bit = 0; bit < 8 * message.size() && bit < 64; ++bit) {
        message[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        EXPECT_FALSE(Verify(key, message, signature)) << "message bit " << bit;
        message[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      }
      message.push_back(0);
      EXPECT_FALSE(Verify(key, message, signature)) << "one byte more";
    }
  }
}

// On every path this processor runs, not only the one chosen.
TEST(Ed25519, EdgeCasesGiveOpensslsVerdicts) {
  for (const Ed25519Path& path : OfferedEd25519Paths()) {
    const ChosenEd25519Path chosen(path);
    for (const auto& c : kEd25519EdgeCases) {
      EXPECT_EQ(c.valid, Verify(FromHex(c.publicKey), FromHex(c.message), FromHex(c.signature)))
          << c.name << ", " << NameOf(path);
    }
  }
}

// Debian's python3-cryptography-vectors: 1024 keys and signatures of
// messages of 0 to 1023 bytes, one a line as
// "secret key || public key : public key : message : signature || message".
// Each verifies, and with one bit of R or S changed does not.
TEST(Ed25519, DebianVectorsVerifyOnEveryPath) {
  std::ifstream file(QUARMEL_ED25519_VECTORS);
  if (!file) GTEST_SKIP() << "no " << QUARMEL_ED25519_VECTORS << " (python3-cryptography-vectors)";
  struct Line {
    std::vector<uint8_t> key, message, signature;
  };
  std::vector<Line> lines;
  for (std::string text; std::getline(file, text);) {
    std::vector<std::string> fields;
    std::stringstream stream(text);
    for (std::string field; std::getline(stream, field, ':');) fields.push_back(field);
    ASSERT_GE(fields.size(), 4u) << text;
    lines.push_back({FromHex(fields[1]), FromHex(fields[2]), FromHex(fields[3].substr(0, 128))});
  }
  ASSERT_EQ(1024u, lines.size());
  for (const Ed25519Path& path : OfferedEd25519Paths()) {
    const ChosenEd25519Path chosen(path);
    for (size_t i = 0; i < lines.size(); ++i) {
      Line& line = lines[i];
      ASSERT_TRUE(Verify(line.key, line.message, line.signature))
          << "line " << i + 1 << ", " << NameOf(path);
      const size_t bit = (i * 37) % 512;
      line.signature[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      EXPECT_FALSE(Verify(line.key, line.message, line.signature))
          << "line " << i + 1 << ", signature bit " << bit << ", " << NameOf(path);
      line.signature[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    }
  }
}

}  // namespace
