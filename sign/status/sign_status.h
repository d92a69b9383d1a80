// The verification library's status codes. Every room of sign/ that reports
// a status reports one of these, so the codes stand apart from any room:
// the arithmetic, the formats and the drivers all include this header and
// none of them includes another for it. The scanner's SignScanResult
// (sign_format.h) is the scanner's own and never leaves the drivers.
#pragma once

enum SignStatus : int {
  SignOk = 0,
  SignOpenFailed = -1000,      // the file cannot be opened (other reasons)
  SignBadSignature = -1001,    // a line names the key but does not verify
  SignBadKey = -1002,          // a key record is malformed
  SignNoMemory = -1003,        // a work area or a file's read block cannot be allocated
  SignKeyVersion = -1004,      // a key record's version is above 1
  SignBadArgument = -1006,     // missing or inconsistent argument
  SignCannotRead = -1007,      // access denied, or a short read
  SignNotFound = -1011,        // the file does not exist
  SignTailFailed = -1012,      // the last line's text cannot be read
  SignNoSignature = -1014,     // no trailing run, or no line names a key
  SignStreamError = -1015,     // the read callback failed or over-delivered
  SignBufferTooSmall = -1016,  // stream buffer <= 64 bytes, or key buffer < 228
};
