// Appending a signature line to a signed file, and writing a new one.
#pragma once

#include <string>

#include "atomic_file.h"
#include "file_snapshot.h"
#include "secret_key.h"
#include "signed_layout.h"
#include "strong_statement.h"

enum class SignOutcome { Signed, AlreadySigned, Failed };

struct StrongSecretKey;

// Appends one signature line of key to the file at path, atomically: the new
// file is written beside it, verified with the library, flushed and renamed
// over it; a file that changed while it was read is refused, unchanged. A
// file that already carries a line of the key is left alone (AlreadySigned)
// unless replace, which drops that line first. With a strong key, the lines
// of that key are dropped too and its triple for role follows the new line,
// in the same replacement; a line of the key already there is kept then
// (unless replace), and the triple follows it.
SignOutcome SignFileInPlace(const std::string& path, const SecretKey& key,
                            const std::string& publicRecord, bool replace, std::string* problem,
                            const StrongSecretKey* strong = nullptr,
                            SignRole role = SignRoleBase);

// A signed file written beside the one it replaces and verified, and what
// that file was when it was read.
struct PreparedSignedFile {
  std::string path;         // the file it replaces (symbolic links resolved)
  TempFile temp;
  FileSnapshot source;
  SignedFileLayout layout;  // of the new file
};

// SignFileInPlace up to the flush: the new file is left open, unnamed where
// the system allows, with its writeback started; FlushTemp(&prepared->temp)
// makes it durable before AddPreparedToGroup. The file must not change while it
// is read: its identity, size and times before and after, and the bytes read
// against its size, are compared, and a change fails it (nothing written
// stays behind).
SignOutcome PrepareSignedFile(const std::string& path, const SecretKey& key,
                              const std::string& publicRecord, bool replace, std::string* problem,
                              const StrongSecretKey* strong, SignRole role,
                              PreparedSignedFile* prepared);

// The file without the lines that name identifier (22 characters): the
// lines of one legacy key, or a strong key's triple. AlreadySigned when it
// has none of them; refused when no other line would remain. Left open
// and unflushed as PrepareSignedFile leaves it.
SignOutcome PrepareLinesRemoved(const std::string& path, const std::string& identifier,
                                std::string* problem, PreparedSignedFile* prepared);

// Moves a prepared file into group, to replace its source there unless the
// source changed since it was read.
void AddPreparedToGroup(FileGroup* group, PreparedSignedFile* prepared);

// For tests: called with the path of each file to sign once its content has
// been read, before it is checked for changes.
using ContentReadHook = void (*)(const std::string& path);
void SetContentReadHook(ContentReadHook hook);

// Writes content followed by one signature line of key (and the triple for
// role of a strong key when given) into temp, a new file beside path (mode
// applies to it), checked like SignFileInPlace and flushed: what a caller
// then commits over path.
bool PrepareSignedContent(const std::string& path, const std::string& content, const SecretKey& key,
                          const std::string& publicRecord, unsigned mode, std::string* problem,
                          const StrongSecretKey* strong, SignRole role, TempFile* temp);
