#include "signed_layout.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sign.h"
#include "small_file.h"

namespace {

// The run the drivers may take and the one line before it, which tells
// whether more lines lie there.
constexpr int kTailBytes = (kSignStoreLines + 1) * kSignLineSize;

std::string ReadProblem() { return std::string("cannot read: ") + std::strerror(errno); }

}  // namespace

bool ReadSignedFileLayout(int fd, SignedFileLayout* layout, std::string* problem) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *problem = ReadProblem();
    return false;
  }
  *layout = SignedFileLayout();
  layout->size = st.st_size;
  const int tailSize = static_cast<int>(std::min<int64_t>(st.st_size, kTailBytes));
  const int64_t tailStart = st.st_size - tailSize;
  uint8_t tail[kTailBytes];
  if (tailSize > 0 && !ReadExactlyAt(fd, tail, static_cast<size_t>(tailSize), tailStart)) {
    *problem = ReadProblem();
    return false;
  }
  int table[kSignStoreLines];
  int taken = kSignStoreLines;
  int runStart = tailSize;
  if (tailSize == 0 || SignScanBuffer(tail, tailSize, table, &taken, &runStart) != SignOk) taken = 0;
  layout->contentLength = tailStart + runStart;
  for (int i = taken; i-- > 0;) {
    SignatureLineBytes line;
    std::copy(tail + table[i], tail + table[i] + kSignLineSize, line.begin());
    layout->lines.push_back(line);
  }
  // The scanner leaves a line at offset 0 and any beyond its table as
  // content; the layout says which of the two stopped it.
  const int before = runStart - kSignLineSize;
  if (before >= 0 && SignIsLineAt(tail + before)) {
    if (tailStart + before == 0)
      layout->runFromStart = true;
    else
      layout->runTooLong = true;
  }
  return true;
}

std::string LineKeyIdentifier(const SignatureLineBytes& line) {
  return std::string(reinterpret_cast<const char*>(line.data()) + kSignIdentifierOffset,
                     kSignIdentifierSize);
}

std::string LineText(const SignatureLineBytes& line) {
  return std::string(reinterpret_cast<const char*>(line.data()) + kSignLineTextOffset,
                     kSignLineTextSize);
}

bool HasLineOfKey(const SignedFileLayout& layout, const std::string& identifier) {
  std::string prefix = identifier.substr(0, kSignIdentifierSize);
  for (const auto& line : layout.lines)
    if (LineKeyIdentifier(line) == prefix) return true;
  return false;
}

PiecesRead ReadPrefixInPieces(int fd, int64_t length,
                              const std::function<bool(const uint8_t* piece, size_t size)>& use,
                              size_t pieceSize) {
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(length, static_cast<int64_t>(pieceSize))));
  for (int64_t done = 0; done < length;) {
    const size_t piece = static_cast<size_t>(std::min<int64_t>(length - done, static_cast<int64_t>(pieceSize)));
    if (!ReadExactlyAt(fd, buffer.data(), piece, done)) return PiecesRead::ReadFailed;
    if (!use(buffer.data(), piece)) return PiecesRead::Stopped;
    done += static_cast<int64_t>(piece);
  }
  return PiecesRead::Done;
}

bool HashFilePrefix(int fd, int64_t length, ShaContext* hash, std::string* problem) {
  ShaInit(hash);
  const PiecesRead read = ReadPrefixInPieces(fd, length, [&](const uint8_t* piece, size_t size) {
    SignHashPieces(hash, piece, static_cast<int>(size));
    return true;
  });
  if (read != PiecesRead::Done) {
    *problem = ReadProblem();
    return false;
  }
  ShaFinal(hash);
  return true;
}
