// The signature line that ends every signed file, and the two scanners that
// find the trailing run of such lines: one over a stream read in chunks, one
// over a whole buffer.
#pragma once

#include <cstdint>

// Layout of one signature line.
constexpr int kSignLineSize = 64;
constexpr int kSignOpeningSize = 4;
constexpr uint8_t kSignOpening[kSignOpeningSize] = {0x0D, 0x0A, 0x3B, 0x20};  // "\r\n; "
constexpr int kSignIdentifierOffset = 4;
constexpr int kSignIdentifierSize = 22;
constexpr int kSignTextOffset = 26;
constexpr int kSignTextSize = 36;  // 27 signature bytes, 6 bits a character
constexpr int kSignClosingOffset = 62;
constexpr uint8_t kSignClosingByte = 0xAD;  // both closing bytes
constexpr int kSignLineTextOffset = 4;
constexpr int kSignLineTextSize = 58;  // identifier and signature text
constexpr int kSignTailFromEnd = 60;   // the last line's text starts this far before the end
constexpr int kSignSignatureBytes = 27;
constexpr int kSignResponseBytes = 18;   // s, bytes 0..17
constexpr int kSignChallengeBytes = 9;   // e, bytes 18..26

// The stream scanner's line store and the buffer scanner's table hold this many lines.
constexpr int kSignStoreLines = 20;
constexpr int kSignStoreSize = kSignStoreLines * kSignLineSize;  // 1280

// The stream scanner's own results, apart from SignStatus: the drivers read
// them and never hand them out.
enum SignScanResult : int {
  ScanNone = -2,      // nothing held: the data so far does not end in a possible run
  ScanPartial = -3,   // the data so far ends inside a possible line, held as the partial line
  ScanComplete = -4,  // the data so far ends exactly at the end of the held lines
};

// True when the 64 bytes at line form a signature line: the opening, 58 text
// bytes none of which is a carriage return, a line feed or a zero byte, and
// the closing. Those three bytes are outside the alphabet of identifiers and
// signature text, so no genuine line holds one; refusing them keeps bytes that
// no signature covers from becoming text lines or a cut-short last-line text.
// Two such lines never overlap, nor does one overlap a possible line that
// runs to the end of the data: the later one's opening would fall among the
// earlier's text bytes or clash with its opening or closing.
bool SignIsLineAt(const uint8_t* line);

// Position of the first byte in chunk[0..count) that starts the opening, or
// whose bytes up to the end of the chunk are its first one to three bytes;
// -1 when there is none.
int SignFindOpening(const uint8_t* chunk, int count);

// Scans the next count bytes of a stream. The state (partialLength, lineCount
// and the kSignStoreSize-byte lineStore) starts cleared and is passed on
// unchanged between calls; the store then holds lineCount lines followed by
// partialLength bytes of a possible line, exactly the bytes at the end of the
// data so far that may form its trailing run. Only the latest 20 lines are
// kept: earlier ones become content.
// contentCount receives where that possible run begins, counted from the
// start of this chunk: count when nothing is held, and negative when the run
// begins among bytes held from earlier chunks (a dropped partial line held
// the start of a real one, or the earliest of more than 20 lines was let go).
// The held bytes before that point have become content. For any split of the
// same data into chunks the final state is the same. A count of 0 or below
// returns ScanNone with the state unchanged and contentCount = count.
int SignScanStream(const uint8_t* chunk, int count, int* partialLength, int* lineCount,
                   uint8_t* lineStore, int* contentCount);

// Scans length bytes from their end. On entry *lineCount holds the capacity
// of lineTable; on return the number of lines taken, lineTable[0] being the
// position of the last line. A line at offset 0 is never taken.
// *contentLength receives the offset of the earliest line taken and is left
// alone when none is. Without table and count, lines are taken without limit.
// Returns 0, or -1006 for a length of 0 or below, missing data, or a table
// without a count.
int SignScanBuffer(const uint8_t* data, int length, int* lineTable, int* lineCount,
                   int* contentLength);
