// Whole signature checks with signatures made by the test signer: what must
// verify, and every change that must stop it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "mod_q.h"
#include "test_signer.h"
#include "sign.h"
#include "verify_fixture.h"
#include "verify_state.h"

namespace {

VerifyState SignedState(const TestKey& key, const std::string& content) {
  VerifyState state;
  verify_fixture::LoadRecord(key.record, &state);
  verify_fixture::PlaceSignature(content, SignatureLine(key, content), &state);
  return state;
}

TEST(SignVerifyOne, WritesTheTranscriptAndNothingElse) {
  const TestKey key = MakeTestKey(4, std::string(23, 'k'));
  VerifyState state = SignedState(key, "some content");
  std::memset(state.transcript, 0x77, sizeof state.transcript);
  const VerifyState before = state;
  ASSERT_EQ(0, SignVerifyOne(&state));
  EXPECT_EQ(0, std::memcmp(&before, &state, offsetof(VerifyState, transcript)));
  EXPECT_EQ(0, std::memcmp(state.transcript, state.signerLabel, 20));
  EXPECT_EQ(0, std::memcmp(state.transcript + 20, std::string(23, 'k').data(), 23));
  // A 23-character identifier is followed by 105 zero bytes of its area.
  for (int i = 20 + 23; i < 148; ++i) ASSERT_EQ(0, state.transcript[i]) << i;
}

TEST(SignVerifyOne, EveryChangeToASignedInputFails) {
  const TestKey key = MakeTestKey(9, std::string(128, 'Z'));
  const std::string content = "[Bases]\r\n0=base.dat,123\r\n";
  const VerifyState good = SignedState(key, content);
  {
    VerifyState state = good;
    ASSERT_EQ(0, SignVerifyOne(&state));
  }
  struct Change {
    const char* what;
    int count;  // the change is applied for index 0..count-1
    std::function<void(VerifyState&, int)> apply;
  };
  const Change changes[] = {
      {"content byte", static_cast<int>(content.size()),
       [&](VerifyState& s, int i) {
         std::string changed = content;
         changed[i] ^= 0x20;
         ShaInit(&s.contentHash);
         ShaUpdate(&s.contentHash, changed.data(), static_cast<int16_t>(changed.size()));
         ShaFinal(&s.contentHash);
       }},
      {"final chaining word of the content hash", 5, [](VerifyState& s, int i) { s.contentHash.h[i] ^= 0x80; }},
      {"byte of e", 9, [](VerifyState& s, int i) { s.sigE[i] ^= 0x01; }},
      {"byte of s", 18, [](VerifyState& s, int i) { s.sigS[i] ^= 0x10; }},
      {"byte of the signer label", 20, [](VerifyState& s, int i) { s.signerLabel[i] ^= 0x04; }},
      {"byte of the identifier area", 128, [](VerifyState& s, int i) { s.keyIdentifier[i] ^= 0x01; }},
      {"key number", 3, [](VerifyState& s, int i) { s.keyNumbers[i][7] ^= 0x01; }},
  };
  for (const Change& change : changes) {
    for (int i = 0; i < change.count; ++i) {
      VerifyState state = good;
      change.apply(state, i);
      EXPECT_EQ(SignBadSignature, SignVerifyOne(&state)) << change.what << " " << i;
    }
  }
}

TEST(SignVerifyOne, BytesOutsideTheSignedInputsDoNotMatter) {
  const TestKey key = MakeTestKey(10, std::string(128, 'Y'));
  const VerifyState good = SignedState(key, "x");
  const std::function<void(VerifyState&)> harmless[] = {
      // The terminator of a 128-character identifier lies outside the transcript.
      [](VerifyState& s) { s.keyIdentifier[128] = 'A'; },
      [](VerifyState& s) { s.signerLabel[20] = 'A'; },
      [](VerifyState& s) { s.keyNumbers[3][0] ^= 0xff; },
      [](VerifyState& s) { s.contentHash.byteCount ^= 1; },
      [](VerifyState& s) { s.sigS[20] = 1; },
      [](VerifyState& s) { s.sigE[12] = 1; },
  };
  for (size_t i = 0; i < sizeof harmless / sizeof harmless[0]; ++i) {
    VerifyState state = good;
    harmless[i](state);
    EXPECT_EQ(0, SignVerifyOne(&state)) << i;
  }
}

TEST(SignVerifyOne, ResponsePlusTheGroupOrderStillVerifies) {
  // s is used as any 144-bit value: s + q gives the same g^s.
  const uint8_t* q = GroupOrder().bytes;
  for (uint32_t seed = 20; seed < 40; ++seed) {
    VerifyState state = SignedState(MakeTestKey(seed), "c");
    if (state.sigS[17] >= 0x17) continue;  // s + q would not fit in 144 bits
    int carry = 0;
    for (int i = 0; i < 18; ++i) {
      const int t = state.sigS[i] + q[i] + carry;
      state.sigS[i] = static_cast<uint8_t>(t);
      carry = t >> 8;
    }
    ASSERT_EQ(0, carry);
    EXPECT_EQ(0, SignVerifyOne(&state));
    return;
  }
  FAIL() << "no signature with a small enough s";
}

TEST(SignVerifyOne, AllZeroSignatureFailsWithoutWork) {
  VerifyState state = SignedState(DevelopmentKey(), "c");
  std::memset(state.sigS, 0, sizeof state.sigS);
  std::memset(state.sigE, 0, sizeof state.sigE);
  std::memset(state.transcript, 0x55, sizeof state.transcript);
  EXPECT_EQ(SignBadSignature, SignVerifyOne(&state));
  EXPECT_EQ(0x55, state.transcript[0]);
}

}  // namespace
