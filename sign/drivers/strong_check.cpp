#include "strong_check.h"

#include "ed25519.h"
#include "sign.h"
#include "strong_lines.h"

int SignStrongVerify(const uint8_t* keyRecord, SignRole role, const uint8_t* const* lines,
                     int lineCount, uint64_t contentLength,
                     const uint8_t digest[kStrongDigestSize]) {
  if (role != SignRoleIndex && role != SignRoleBase) return SignBadArgument;
  StrongKey key;
  const int loaded = SignLoadStrongKey(keyRecord, &key);
  if (loaded != SignOk) return loaded;
  uint8_t signature[kStrongSignatureSize];
  const int found = SignFindStrongTriple(lines, lineCount, key.identifier, signature);
  if (found != SignOk) return found;
  uint8_t statement[kStrongStatementSize];
  SignStrongStatement(role, contentLength, digest, statement);
  return Ed25519Verify(key.publicKey, statement, sizeof statement, signature) ? SignOk
                                                                              : SignBadSignature;
}
