// One Schnorr signature check: recompute the commitment, hash the transcript
// from the content hash's final chaining words, compare with e.
#include <cstring>

#include "group_constants.h"
#include "multi_exp_internal.h"
#include "sign_status.h"
#include "verify_state.h"

void SignCommitment(const uint8_t s[18], const uint8_t e[9], const uint8_t key0[64],
                    const uint8_t key1[64], const uint8_t key2[64], uint8_t out[64]) {
  const Mont512Modulus modulus = Mont512ModulusOf(kGroupModulus, kGroupMontConstant);
  Mont512 keys[3];
  Mont512FromBytes(key0, &keys[0]);
  Mont512FromBytes(key1, &keys[1]);
  Mont512FromBytes(key2, &keys[2]);
  Mont512 result;
  MultiExpWide(&result, s, keys, e, modulus);
  // Out of Montgomery form: the product with 1 is result * 2^-512 mod p,
  // at most p, and p only for a multiple of p (which stays as it is).
  const Mont512 one = {{1}};
  Mont512Mul(&result, result, one, modulus);
  Mont512ToBytes(result, out);
}

int SignVerifyOne(VerifyState* state) {
  // No chunk of an all-zero signature yields a window, so there is no
  // commitment to recompute; such a signature is refused outright.
  bool allZero = true;
  for (int i = 0; i < 18; ++i) allZero = allZero && state->sigS[i] == 0;
  for (int i = 0; i < 9; ++i) allZero = allZero && state->sigE[i] == 0;
  if (allZero) return SignBadSignature;

  uint8_t* transcript = state->transcript;
  std::memcpy(transcript, state->signerLabel, 20);
  std::memcpy(transcript + 20, state->keyIdentifier, 128);
  SignCommitment(state->sigS, state->sigE, state->keyNumbers[0], state->keyNumbers[1],
                 state->keyNumbers[2], transcript + 148);

  // The transcript hash starts from the content hash's chaining words as
  // ShaFinal left them (each its former top byte); its length counts the
  // transcript alone.
  ShaContext hash;
  ShaInit(&hash);
  std::memcpy(hash.h, state->contentHash.h, sizeof hash.h);
  ShaUpdate(&hash, transcript, static_cast<int16_t>(sizeof state->transcript));
  ShaFinal(&hash);

  for (int i = 0; i < 9; ++i) {
    if (hash.digest[i] != state->sigE[i]) return SignBadSignature;
  }
  return 0;
}
