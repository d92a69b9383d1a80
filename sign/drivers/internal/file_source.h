// What the file drivers of both platforms share: a file read through its own
// positioned reads, verified as the in-memory driver verifies its image.
#pragma once

#include <atomic>
#include <cstdint>

#include "sign.h"
#include "sign_format.h"
#include "strong_statement.h"

// The two platform calls a positioned read makes, over a descriptor or, on
// Windows, a handle: move the file pointer to an offset (true on success),
// and read some bytes at it (how many, 0 or less at the end or on failure).
typedef bool (*SeekFunction)(intptr_t file, int offset);
typedef int (*ReadSomeFunction)(intptr_t file, uint8_t* buffer, int count);

struct ContentHash;  // content_hash.h
struct FileSource;

// Feeds the first contentLength bytes of source's file, from offset 0 in
// order, to hash chunkSize bytes at a time and finishes it, with the next
// chunk read on a thread of its own while the current one is hashed: the
// status the same reads in turn give (SignOk, SignCannotRead, SignCancelled
// once *stop is not 0 before a chunk), or kSignNoReadAhead before a byte is
// read when no thread or second chunk can be had. chunk is the caller's.
typedef int (*HashAheadFunction)(FileSource* source, ContentHash* hash, int contentLength,
                                 uint8_t* chunk, int chunkSize, const std::atomic<int32_t>* stop,
                                 const SignAllocator* allocator);
constexpr int kSignNoReadAhead = 1;
// The content from which reading ahead wins more than its thread's start
// costs, and which a check of many bases side by side seldom meets.
constexpr int kSignReadAheadBytes = 8 << 20;

// An open file and where its file pointer stands (-1: unknown), so that
// reads in sequence need no seek; hashAhead, when the platform has one,
// hashes long content while it reads ahead.
struct FileSource {
  intptr_t file;
  long long position;
  SeekFunction seekTo;
  ReadSomeFunction readSome;
  HashAheadFunction hashAhead = nullptr;
};

// Reads count bytes of source's file at offset, seeking only when its file
// pointer stands elsewhere and tolerating reads that deliver less than
// asked; false on a failed or short read.
bool ReadFileAt(FileSource* source, int offset, uint8_t* buffer, int count);

// Verifies a file of length bytes read from source. When it verifies and
// lastLineText is given, the text of its last line is copied there from the
// very bytes that were verified, so no later change of the file can slip a
// different text past the check. callerBlock (kSignHandleBlockSize bytes)
// is read through when given; else a block of the file's need comes from
// the call's allocator. Once *stop (when given) is not 0 before a read chunk
// of the content, SignCancelled.
int SignCheckFileSource(FileSource* source, long long length, SignRole role,
                        const SignOptions& options, char* lastLineText, uint8_t* callerBlock,
                        const std::atomic<int32_t>* stop = nullptr);

// SignCheckFileSource over the file at path, opened read-only through the
// C runtime: -1006 for a null path, SignOpenStatus of a failed open.
int SignCheckPath(const char* path, SignRole role, const SignOptions& options, char* lastLineText);
