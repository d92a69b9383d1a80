// The names of bases as the index lists them, and which file names the index
// cannot carry.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Why the relative path (components separated by '/') cannot be listed in
// the index, or an empty string when it can: the index module's name rules
// (ListedNameProblem) over its listed form, and no backslash inside a name.
std::string IndexNameProblem(const std::string& relativePath);

// The relative path as the index lists it: backslash separators.
std::string IndexName(const std::string& relativePath);

// The longest path a host opens: the platform's MAX_PATH (260) less the
// terminating zero. A host joins its bases folder, a backslash and the name.
constexpr size_t kHostMaxPath = 259;
// The shortest folder a host can give, with the separator after it: "C:\".
constexpr size_t kShortestHostFolder = 3;
// A folder of typical length, separator included, as an installer makes it:
// "C:\Program Files\<publisher>\<product>\bases\" with names of about 20
// characters each comes to 80.
constexpr size_t kTypicalHostFolder = 80;

// Why no host could open the relative path, whatever its folder (longer than
// kHostMaxPath less kShortestHostFolder), or empty. Components over 255
// characters are the name rules' to refuse.
std::string HostPathProblem(const std::string& relativePath);
// True when a folder of typical length would make the host path too long.
bool HostPathIsLong(const std::string& relativePath);

// Files that are never bases: names starting with a dot (".git", ".x.swp"),
// ending in "~", ".swp" or ".tmp", and the tool's own temporaries. Why the
// component name (of a file or a folder) is such a name, or empty.
std::string StrayNameReason(const std::string& name);

// Shell patterns (fnmatch, '*' not crossing '/') for --exclude: a pattern
// matches a relative path whole, or, without a '/', a file or folder name.
bool MatchesExclude(const std::vector<std::string>& patterns, const std::string& relativePath,
                    const std::string& name);

// A file or folder left out of the index, with why.
struct LeftOut {
  std::string relative;
  std::string reason;
};

// The regular files under folder (subfolders included), as relative paths
// with '/' separators, sorted by index name. The index itself at the top of
// folder is left out, and so are strays (StrayNameReason) and what excludes
// match, each named in leftOut (a folder once, not what lies in it). A
// symbolic link is refused unless followLinks, which takes what it names in
// its place (a link that leads back into a folder it lies in is refused).
bool ListBaseFiles(const std::string& folder, bool followLinks,
                   const std::vector<std::string>& excludes, std::vector<std::string>* paths,
                   std::vector<LeftOut>* leftOut, std::string* problem);

// The last component of a relative path: the name the library finds a base by.
std::string BaseFileName(const std::string& relativePath);

// Pairs of paths (first listed, later one) with the same file name in
// different folders: the library's lookup would only ever find the first.
std::vector<std::pair<std::string, std::string>> SameFileNames(const std::vector<std::string>& paths);
