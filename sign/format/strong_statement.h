// What a strong signature signs: a fixed-size statement of the signed
// content and of the role the file plays, so that one streaming pass over
// the content is enough and a file signed as one role never passes as the
// other.
#pragma once

#include <cstdint>

// The two roles a signed file plays in a bases folder.
enum SignRole : int {
  SignRoleIndex = 0,  // zeq.dnx, the list of the bases
  SignRoleBase = 1,   // a file the index lists
};

// The domain texts, each with its zero byte, that start every statement:
// one per role, both of the same length, and a signature made for anything
// else of the publisher's never reads as one.
constexpr char kStrongIndexDomain[] = "Quarmel strong index signature 2";
constexpr char kStrongBaseDomain[] = "Quarmel strong base  signature 2";
constexpr int kStrongDomainSize = sizeof kStrongIndexDomain;  // 33, the zero byte included
static_assert(sizeof kStrongBaseDomain == kStrongDomainSize, "one statement size for both roles");
constexpr int kStrongDigestSize = 32;  // SHA-256
constexpr int kStrongStatementSize = kStrongDomainSize + 8 + kStrongDigestSize;  // 73

// Writes the role's domain text | content length (8 bytes, little-endian) |
// SHA-256 of the content.
void SignStrongStatement(SignRole role, uint64_t contentLength,
                         const uint8_t digest[kStrongDigestSize],
                         uint8_t statement[kStrongStatementSize]);
