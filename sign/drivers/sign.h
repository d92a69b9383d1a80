// The verification library's entry points: the drivers that verify signed
// data from a stream, a buffer or a file, and their status codes.
//
// Every entry point reports one of the codes of sign_status.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "sha0.h"
#include "sign_status.h"

// Places up to size bytes at the start of buffer and returns how many; fewer
// than size means the data has ended; negative is a failure.
typedef int (*ReadCallback)(void* userData, void* buffer, int size);

struct SignKeySet;  // builtin_keys.h

// Where a driver takes its work areas and read blocks. A null allocator or
// a null member stands for the runtime's malloc and free. Verifications on
// several threads call it at once, so an allocator shared by them must be
// safe for it.
typedef void* (*SignAllocateHook)(size_t size);
typedef void (*SignReleaseHook)(void* block);
struct SignAllocator {
  SignAllocateHook allocate;
  SignReleaseHook release;
};

// What a driver verifies with. keySet (when given) is tried first, as one
// key that a line of any of its legacy keys satisfies; while it holds a
// strong key it also wants a strong triple in the file's role: the index's
// for SignCheckStream, SignCheckBuffer and SignCheckFile, a base's for the
// drivers that hand out the last line's text (SignReadFileSignature,
// SignReadHandleSignature...), which only a base's check asks for. Then
// keys, keyCount records (byte or text form). everyKey 0: one verifying key
// suffices; not 0: every key must. The drivers keep nothing of it.
struct SignOptions {
  const SignKeySet* keySet = nullptr;
  const uint8_t* const* keys = nullptr;
  int keyCount = 0;
  int everyKey = 0;
  const SignAllocator* allocator = nullptr;
};

// Verifies data pulled through callback into buffer (bufferSize > 64) in
// chunks, or, with no callback, the bufferSize bytes already in buffer.
// contentLength (optional) receives the length of the signed content.
int SignCheckStream(ReadCallback callback, void* userData, void* buffer, int bufferSize,
                    const SignOptions& options, int* contentLength = nullptr);

// Verifies length bytes held in memory.
int SignCheckBuffer(const void* data, int length, const SignOptions& options,
                    int* contentLength = nullptr);

// Reads the whole file and verifies it as SignCheckBuffer does.
int SignCheckFile(const char* path, const SignOptions& options);

// Verifies the file as a base, then copies the 58 text bytes of its last
// signature line to text (no terminator added).
int SignReadFileSignature(const char* path, char* text, const SignOptions& options);

// The status of a file open that failed with the runtime's error number:
// -1011 for a missing file, -1007 for access denied, else -1000.
int SignOpenStatus(int error);

// Reads the 58 bytes at (length - 60) of the open descriptor into text;
// closes the descriptor in every case. 0 or -1012.
int SignReadTail(int fd, char* text);

#ifdef _WIN32
// Wide paths open as they are on the NT family; on the older one through
// their ANSI form, and -1000 when the code page cannot carry them exactly.
int SignCheckFileW(const wchar_t* path, const SignOptions& options);
int SignReadFileSignatureW(const wchar_t* path, char* text, const SignOptions& options);
// As SignReadFileSignature, over a file the caller holds open (a HANDLE with
// read access): size, signature and text all come from that one open, so
// they belong to the very file the handle holds, whatever its path names
// meanwhile. The handle's file pointer moves; the handle stays open.
int SignReadHandleSignature(void* handle, char* text, const SignOptions& options);
// As SignReadHandleSignature, reading through the caller's block of at least
// kSignHandleBlockSize bytes instead of one taken from the allocator per
// file, so that a caller verifying many files reuses one block (one per
// thread).
int SignReadHandleSignatureWith(void* handle, char* text, void* block, int blockSize,
                                const SignOptions& options);
// As SignReadHandleSignatureWith (block may be null: one from the allocator),
// giving up with SignCancelled before the next read chunk once *stop is not
// 0, so that another thread can end the check of a large file within one
// chunk. A null stop never gives up.
int SignReadHandleSignatureUntil(void* handle, char* text, void* block, int blockSize,
                                 const std::atomic<int32_t>* stop, const SignOptions& options);
// As SignReadHandleSignatureUntil over a handle whose file pointer stands
// at the start of the file (opened and not read through since), of the size
// the caller took from that handle: the file is verified as that many bytes
// (a read that comes short fails), and neither is asked of the handle again.
int SignReadOpenedHandleSignature(void* handle, uint32_t size, char* text, void* block,
                                  int blockSize, const std::atomic<int32_t>* stop,
                                  const SignOptions& options);
#endif

// The block SignReadHandleSignatureWith reads through: one read chunk and
// the tail that holds the signature lines.
constexpr int kSignReadChunk = 256 * 1024;
constexpr int kSignHandleBlockSize = kSignReadChunk + 21 * 64;

// Makes the SSE decision and every body choice that the hashes and the
// arithmetic otherwise make on first use, so that threads verifying
// afterwards only read them. Call it on one thread before starting others.
void SignChooseBodiesNow();

// Allocate and release through an allocator (null: malloc and free).
void* SignAllocate(const SignAllocator* allocator, size_t size);
void SignRelease(const SignAllocator* allocator, void* block);

// Feeds length bytes to ShaUpdate in pieces of at most 28672 bytes.
void SignHashPieces(ShaContext* context, const void* bytes, int length);

// Init, SignHashPieces, Final over length bytes; -1006 for a missing context
// or bytes or a negative length.
int SignHashBuffer(ShaContext* context, const void* bytes, int length);
