// The signature text codec: bytes written as characters of kSignAlphabet,
// 6 bits a character, as a little-endian bit stream. No allocation.
#pragma once

#include <cstdint>

// Characters needed for count bytes: 4 for every 3, then 2 or 3 for the rest.
uint32_t SignEncodedSize(uint32_t count);

// Decodes up to count characters of text into output and returns the number
// of bytes written (count * 6 / 8 when every character is in the alphabet).
// A character outside the alphabet, the zero byte included, ends the text:
// the bytes completed before it are the result. Returns 0 and writes nothing
// for a missing text or output, a negative count or capacity, or a capacity
// below count / 4 * 3 + count % 4. text and output must not overlap.
int SignDecodeText(const char* text, int count, uint8_t* output, int capacity);

// Encodes count bytes into output and returns the number of characters
// written, without a terminator. Returns 0 and writes nothing for missing
// data or output, data and output at the same address, a negative count or
// capacity, or a capacity below SignEncodedSize(count). The ranges must not
// overlap otherwise either; SignEncodeTextInPlace takes overlapping ranges.
int SignEncodeText(const uint8_t* data, int count, char* output, int capacity);

// As SignEncodeText, but the output range may overlap the input range when it
// starts at or after the start of the input (a buffer encoded onto itself,
// with room for the longer text). An overlapping output that starts before
// the input would overwrite unread bytes: that returns 0, nothing written.
int SignEncodeTextInPlace(const uint8_t* data, int count, char* output, int capacity);
