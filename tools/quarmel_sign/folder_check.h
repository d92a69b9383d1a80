// The library's check of a bases folder, natively: the index and then every
// entry in order by the library's rules, stopping at the first failure, with
// the library's trace words for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "code_page.h"
#include "release_fields.h"

// The keys the check verifies with, as the library would hold them.
struct FolderCheckKeys {
  bool builtin = true;                  // the built-in keys (with their strong keys)
  std::vector<std::string> records;     // legacy key records (-k)
  std::vector<std::string> strong;      // strong key records whose triple is required
};

// One entry the index lists, as read from its verified content.
struct ListedBase {
  int32_t number = 0;
  std::string name;      // as listed
  std::string signText;  // as listed
  int64_t size = 0;
  std::string hostName;   // the name as the library appends it to the folder (HostNameOf), in UTF-8
  std::string path;       // where it was opened here
  std::string finalName;  // the final component of hostName, which the lookup compares
};

enum class FolderVerdict { Passed, Failed, BadInput };

struct FolderCheckResult {
  FolderVerdict verdict = FolderVerdict::Passed;
  std::string trace;     // the library's trace line for the failure, its folder as here
  std::string reason;    // the library's failure word ("base-size"), empty when passed
  std::string failurePath;  // the file the library's failure record names, as here
  std::string traceWords;  // the trace without its path ("invalid file size")
  std::string sentence;  // the failure in a plain sentence
  std::string problem;   // for BadInput: what could not be read
  std::vector<ListedBase> listed;  // every entry the index yields (empty when it does not verify)
  size_t passed = 0;     // how many of listed passed, in order
  ReleaseFields release;  // what the verified index says of its release
};

// Checks folder (a path on this system) as the library checks it under the
// ANSI code page codePage (iconv_code_page.h).
FolderCheckResult CheckFolder(const std::string& folder, const FolderCheckKeys& keys,
                              const CodePage& codePage);

// The path the library's lookup would hand out for name after result
// (folder joined with the passed entry's hostName), or empty for none.
std::string LookupPath(const std::string& folder, const FolderCheckResult& result,
                       const std::string& name);
