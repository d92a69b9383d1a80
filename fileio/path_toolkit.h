// The path toolkit of the mapped file and of programs that take paths apart:
// the final component, the base name, the extension, the drive and
// directory, and the root a drive-type query takes. They step through ANSI
// text as the layer does (ansi_chars.h), report through their result only
// (8 for a null argument, 3 when the result does not fit the caller's
// capacity) and leave the last file error alone.
#pragma once

#include <cstddef>

// The largest name, extension and directory component the splitter accepts,
// terminator included.
constexpr size_t kMaxPathComponent = 256;

// The final component of path (name and extension) into out.
int GetNameAndExt(const char* path, char* out, size_t capacity);

// The last dot of the final component (or the character after it when
// afterDot), never the first character of text; null when there is none.
const char* FindExtension(const char* text, bool afterDot);

// The final component without its last extension: archive.tar.gz gives
// archive.tar, .profile stays .profile.
int GetBaseName(const char* path, char* out, size_t capacity);

// Drive and directory of path, without the directory's trailing backslash
// unless the directory is a lone backslash.
int GetDriveAndDir(const char* path, char* out, size_t capacity);

// The root to hand to GetDriveTypeA: "C:\" for a drive path,
// "\\server\share\" for a UNC path.
int GetRootPath(const char* path, char* out, size_t capacity);
