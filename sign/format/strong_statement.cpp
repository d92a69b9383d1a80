#include "strong_statement.h"

#include <cstring>

void SignStrongStatement(SignRole role, uint64_t contentLength,
                         const uint8_t digest[kStrongDigestSize],
                         uint8_t statement[kStrongStatementSize]) {
  std::memcpy(statement, role == SignRoleIndex ? kStrongIndexDomain : kStrongBaseDomain,
              kStrongDomainSize);
  for (int i = 0; i < 8; ++i) {
    statement[kStrongDomainSize + i] = static_cast<uint8_t>(contentLength >> (8 * i));
  }
  std::memcpy(statement + kStrongDomainSize + 8, digest, kStrongDigestSize);
}
