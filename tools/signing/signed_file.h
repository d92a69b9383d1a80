// The layout of a signed file on disk and appending a signature line to it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "file_snapshot.h"
#include "secret_key.h"
#include "sha0.h"
#include "sign_format.h"
#include "strong_statement.h"

// The drivers take at most this many lines of a trailing run.
constexpr int kMaxRunLines = 20;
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
// driver does: at most 20 lines, never one that starts at offset 0.
bool ReadSignedFileLayout(int fd, SignedFileLayout* layout, std::string* problem);

// The 22 identifier bytes of a line.
std::string LineKeyIdentifier(const SignatureLineBytes& line);
// The 58 text bytes of a line.
std::string LineText(const SignatureLineBytes& line);

// True when a line of the run names key (by its first 22 characters).
bool HasLineOfKey(const SignedFileLayout& layout, const std::string& identifier);

// The finished SHA-0 of the file's first length bytes, read in bounded memory.
bool HashFilePrefix(int fd, int64_t length, ShaContext* hash, std::string* problem);

enum class SignOutcome { Signed, AlreadySigned, Failed };

struct StrongSecretKey;

// Appends one signature line of key to the file at path, atomically: the new
// file is written beside it, verified with the library, flushed and renamed
// over it; a file that changed while it was read is refused, unchanged. A
// file that already carries a line of the key is left alone (AlreadySigned)
// unless replace, which drops that line first. With a strong key, the lines
// of that key are dropped too and its triple for role follows the new line,
// in the same replacement.
SignOutcome SignFileInPlace(const std::string& path, const SecretKey& key,
                            const std::string& publicRecord, bool replace, std::string* problem,
                            const StrongSecretKey* strong = nullptr,
                            SignRole role = SignRoleBase);

// A signed file written beside the one it replaces, verified and flushed,
// and what that file was when it was read.
struct PreparedSignedFile {
  std::string path;         // the file it replaces (symbolic links resolved)
  TempFile temp;
  FileSnapshot source;
  SignedFileLayout layout;  // of the new file
};

// SignFileInPlace up to the replacement. The file must not change while it
// is read: its identity, size and times before and after, and the bytes read
// against its size, are compared, and a change fails it (nothing written
// stays behind).
SignOutcome PrepareSignedFile(const std::string& path, const SecretKey& key,
                              const std::string& publicRecord, bool replace, std::string* problem,
                              const StrongSecretKey* strong, SignRole role,
                              PreparedSignedFile* prepared);

// Moves a prepared file into group, to replace its source there unless the
// source changed since it was read.
void AddPreparedToGroup(FileGroup* group, PreparedSignedFile* prepared);

// For tests: called with the path of each file to sign once its content has
// been read, before it is checked for changes.
using ContentReadHook = void (*)(const std::string& path);
void SetContentReadHook(ContentReadHook hook);

// WriteSignedFile up to the replacement: the checked file, flushed, in temp.
bool PrepareSignedContent(const std::string& path, const std::string& content, const SecretKey& key,
                          const std::string& publicRecord, unsigned mode, std::string* problem,
                          const StrongSecretKey* strong, SignRole role, TempFile* temp);

// Writes content followed by one signature line of key (and the triple for
// role of a strong key when given) to path, atomically and checked like
// SignFileInPlace; mode applies to a new file.
bool WriteSignedFile(const std::string& path, const std::string& content, const SecretKey& key,
                     const std::string& publicRecord, unsigned mode, std::string* problem,
                     const StrongSecretKey* strong = nullptr, SignRole role = SignRoleBase);
