// Checking a strong triple over signed content whose SHA-256 is finished.
#pragma once

#include <cstdint>

#include "strong_statement.h"

// 0 when the lines (file order) carry a triple of the strong key record
// that verifies over the statement of the content in role; else the
// record's load code, -1014 (no line names the key) or -1001 (a malformed
// triple, or one that does not verify).
int SignStrongVerify(const uint8_t* keyRecord, SignRole role, const uint8_t* const* lines,
                     int lineCount, uint64_t contentLength,
                     const uint8_t digest[kStrongDigestSize]);
