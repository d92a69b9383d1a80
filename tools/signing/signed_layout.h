// The layout of a signed file on disk: its content and the trailing run of
// signature lines the drivers take, read with the library's scanner.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sha0.h"
#include "sign_format.h"

// How much of a file is read and hashed at a time.
constexpr size_t kHashPiece = 16384;

// Content lengths travel as signed 32-bit counts through the drivers.
constexpr int64_t kMaxSignedFileSize = 0x7FFFFFFF;

using SignatureLineBytes = std::array<uint8_t, kSignLineSize>;

struct SignedFileLayout {
  int64_t size = 0;
  int64_t contentLength = 0;              // bytes before the first line taken
  std::vector<SignatureLineBytes> lines;  // trailing run as the drivers take it, file order
  bool runTooLong = false;                // more lines lie back to back before those taken
  bool runFromStart = false;              // one more line sits at offset 0, taken as content
};

// Reads the trailing run of the open file from its end, the way the buffer
// driver does: at most kSignStoreLines lines, never one that starts at
// offset 0.
bool ReadSignedFileLayout(int fd, SignedFileLayout* layout, std::string* problem);

// The 22 identifier bytes of a line.
std::string LineKeyIdentifier(const SignatureLineBytes& line);
// The 58 text bytes of a line.
std::string LineText(const SignatureLineBytes& line);

// True when a line of the run names key (by its first 22 characters).
bool HasLineOfKey(const SignedFileLayout& layout, const std::string& identifier);

// How a read of a file's first bytes in pieces ended.
enum class PiecesRead { Done, ReadFailed, Stopped };

// Reads the file's first length bytes in pieces of at most pieceSize bytes
// and hands each to use, which returns false to stop (Stopped). ReadFailed
// leaves errno set, 0 when the file ended first.
PiecesRead ReadPrefixInPieces(int fd, int64_t length,
                              const std::function<bool(const uint8_t* piece, size_t size)>& use,
                              size_t pieceSize = kHashPiece);

// The finished SHA-0 of the file's first length bytes, read in bounded memory.
bool HashFilePrefix(int fd, int64_t length, ShaContext* hash, std::string* problem);
