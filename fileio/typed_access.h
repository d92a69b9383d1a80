// Fixed-size integers, counted strings, lines and text read or written at a
// MappedFile's position. Integers are little-endian on disk; a counted string
// is a 32-bit little-endian byte count followed by that many bytes. Each
// returns the FileError of the Read or Write beneath it when that is not 0.
#pragma once

#include <cstdint>
#include <memory>

#include "mapped_file.h"

// 6 (EndOfFile) when fewer bytes came; those are then stored at the start of
// the variable and the rest of it is left as it was. 8 for a null variable.
int ReadU8(MappedFile& file, uint8_t* value);
int ReadU16(MappedFile& file, uint16_t* value);
int ReadU32(MappedFile& file, uint32_t* value);
int ReadU64(MappedFile& file, uint64_t* value);

// Reads a counted string into a new terminated buffer held by text; length
// gets its byte count. A count larger than what remains of the file fails
// with 6 before anything is allocated. The buffer is handed over before its
// bytes are read, so after a later failure text holds what came, terminated.
int ReadCountedString(MappedFile& file, std::unique_ptr<char[]>& text, uint32_t* length);

// Reads one line, up to and including its newline, storing at most
// capacity - 1 bytes and a terminator; the rest of a longer line stays for
// the next call, so no byte is lost. length gets the bytes stored. The buffer
// is terminated on every outcome with capacity >= 1: 6 when the file ends
// before a newline, the read's code when a read fails midway, 3 (NoMemory)
// when capacity is below 2 (no room for a byte), 8 for a null argument.
int ReadLine(MappedFile& file, char* buffer, uint32_t capacity, uint32_t* length);

int WriteU8(MappedFile& file, uint8_t value);
int WriteU16(MappedFile& file, uint16_t value);
int WriteU32(MappedFile& file, uint32_t value);
int WriteU64(MappedFile& file, uint64_t value);

// The byte length (0 for a null string), then the bytes without terminator.
int WriteCountedString(MappedFile& file, const char* text);

// The bytes of text only, without length or terminator; null writes nothing.
int WriteText(MappedFile& file, const char* text);
