// The release of the index already in a folder, as `index --serial auto`
// counts it: only an index that verifies with a key the publisher names,
// read as the library reads it.
#pragma once

#include <string>
#include <vector>

#include "release_fields.h"

// The public records an index already in the folder may verify with.
struct OldIndexKeys {
  std::vector<std::string> legacy;  // legacy records, tried when strong is empty
  std::vector<std::string> strong;  // strong records: a triple in the index's role must verify
};

struct OldRelease {
  bool exists = false;    // a file stands at the index's path
  bool verified = false;  // it verifies with one of the keys
  ReleaseFields fields;   // what its content says of its release (verified or not)
};

// Reads the index at path. False with a problem when a file stands there
// but cannot be read as a signed file; a missing one is no problem.
bool ReadOldRelease(const std::string& path, const OldIndexKeys& keys, OldRelease* old,
                    std::string* problem);
