// Ed25519 verification: S below the group order, then the key decoded and
// the group equation [S]B = R + [k]A checked as the encoding of [S]B - [k]A,
// with k = SHA-512(R || A || message) mod L. The key's own bytes go into the
// hash, whatever encoding of its point they are.
#include "ed25519.h"

#include "edwards25519.h"
#include "scalar25519.h"
#include "sha512.h"
#include "vector_state.h"

bool Ed25519Verify(const uint8_t publicKey[32], const uint8_t* message, size_t length,
                   const uint8_t signature[64]) {
  // The field bodies run thousands of times below; clearing once here spares
  // each of them the call.
  ClearUpperVectorHalves();
  const uint8_t* r = signature;
  const uint8_t* s = signature + 32;
  if (!ScalarIsReduced(s)) return false;
  Sha512Context hash;
  Sha512Init(&hash);
  Sha512Update(&hash, r, 32);
  Sha512Update(&hash, publicKey, 32);
  Sha512Update(&hash, message, length);
  uint8_t wide[64], k[32];
  Sha512Final(&hash, wide);
  ScalarReduceWide(k, wide);
  return EdwardsEquationHolds(r, s, k, publicKey);
}
