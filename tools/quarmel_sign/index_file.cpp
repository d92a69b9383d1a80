#include "index_file.h"

#include <cerrno>
#include <cstring>

#include "index_format.h"
#include "small_file.h"

bool IndexSizeReadable(int64_t size) { return size >= 0 && static_cast<uint64_t>(size) <= kMaxIndexBytes; }

std::string IndexSizeWords(int64_t size) {
  return "of " + std::to_string(size) + " bytes, more than the " + std::to_string(kMaxIndexBytes) +
         " the library reads";
}

std::string_view IndexContent(const IndexInMemory& index) {
  return std::string_view(index.bytes).substr(0, static_cast<size_t>(index.layout.contentLength));
}

bool ReadIndexInMemory(int fd, int64_t size, IndexInMemory* index, std::string* problem) {
  if (!IndexSizeReadable(size)) {
    *problem = "an index " + IndexSizeWords(size);
    return false;
  }
  index->bytes.assign(static_cast<size_t>(size), '\0');
  if (!index->bytes.empty() && !ReadExactlyAt(fd, &index->bytes[0], index->bytes.size(), 0)) {
    *problem = std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  index->held = MemoryFileOf(index->bytes);
  if (!index->held.IsValid()) {
    *problem = std::string("cannot hold the index in memory: ") + std::strerror(errno);
    return false;
  }
  return ReadSignedFileLayout(index->held.Get(), &index->layout, problem);
}
