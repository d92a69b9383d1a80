// The names of bases as the index lists them, and which file names the index
// cannot carry.
#pragma once

#include <string>
#include <vector>

// The profile reader's value buffer holds 4095 bytes with its terminator.
constexpr size_t kMaxIndexValueBytes = 4094;

// Why the relative path (components separated by '/') cannot be listed in
// the index, or an empty string when it can. The library lowers A to Z and
// reads the value through the system's profile reader, converting from the
// ANSI code page: only names that pass through all of that unchanged, and
// that Windows can open, are accepted.
std::string IndexNameProblem(const std::string& relativePath);

// The relative path as the index lists it: backslash separators.
std::string IndexName(const std::string& relativePath);

// The regular files under folder (subfolders included, symbolic links not
// followed), as relative paths with '/' separators, sorted by index name.
// The index itself at the top of folder is left out.
bool ListBaseFiles(const std::string& folder, std::vector<std::string>* paths,
                   std::string* problem);
