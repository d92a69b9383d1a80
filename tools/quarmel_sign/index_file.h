// The signed index as the tool reads it: no larger than the library reads
// (kMaxIndexBytes), and read whole into memory once, so that every check and
// parse of it works from the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "file_descriptor.h"
#include "signed_layout.h"

// True when the library reads an index of size bytes; a larger one it
// refuses before reading a byte of it.
bool IndexSizeReadable(int64_t size);

// The words for an index of size bytes beyond that limit, for a sentence
// that names the index before them: "of N bytes, more than the M the
// library reads".
std::string IndexSizeWords(int64_t size);

// An index held in memory: its bytes, a descriptor over them for the checks
// that take one, and their signed layout.
struct IndexInMemory {
  std::string bytes;
  ScopedDescriptor held;
  SignedFileLayout layout;
};

// The signed content of index's bytes (before its signature lines).
std::string_view IndexContent(const IndexInMemory& index);

// Reads the index open at fd, of size bytes (its status), whole into index.
// False with a problem: "an index of N bytes, more than ..." when the library
// would not read it, "cannot read: <reason>", "cannot hold the index in
// memory: <reason>", or the layout's.
bool ReadIndexInMemory(int fd, int64_t size, IndexInMemory* index, std::string* problem);
