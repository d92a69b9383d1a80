// Where the time of one base goes in the bases check, stage by stage, with
// the check's own operations: base_check_costs FOLDER. Reads FOLDER's index
// as the check does, then for every entry, in three passes of which the
// fastest counts:
//
//   lookup  the entry list read from the verified index text, per entry
//   open    LockBaseFile on the normalised full path (the lock's open)
//   size    the lock's size against the listed size (GetFileSize again)
//   read    the whole base read through the check's one read block
//   verify  SignReadHandleSignatureWith (which reads the base once more) less
//           the read
//   close   UnlockBaseFile
//
// Prints "<stage> <seconds for all bases> <microseconds per base>" lines and
// "bases <count>".
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ansi_text.h"
#include "builtin_keys.h"
#include "index_format.h"
#include "locked_file.h"
#include "path_normalize.h"
#include "sign.h"
#include "sign_format.h"

namespace {

using Clock = LARGE_INTEGER;

double Seconds(const Clock& start, const Clock& end) {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  return static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

Clock Now() {
  Clock now;
  QueryPerformanceCounter(&now);
  return now;
}

struct Stages {
  double open = 0, size = 0, read = 0, driver = 0, close = 0;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: base_check_costs FOLDER\n");
    return 2;
  }
  std::wstring folder = argv[1];
  if (folder.back() != L'\\') folder += L'\\';
  std::unique_ptr<LockedFile> index;
  if (LockBaseFile(folder + L"zeq.dnx", index) != 0) {
    std::fprintf(stderr, "base_check_costs: no index\n");
    return 2;
  }
  std::string content(index->size, '\0');
  if (ReadLockedFile(index.get(), &content[0], static_cast<int>(content.size())) !=
      static_cast<int>(content.size())) {
    std::fprintf(stderr, "base_check_costs: index unreadable\n");
    return 2;
  }
  UnlockBaseFile(index);

  std::vector<BasesEntry> entries;
  int32_t badNumber = 0;
  EntryFault fault = EntryFault::None;
  double lookup = 0;
  for (int pass = 0; pass < 3; ++pass) {
    const Clock start = Now();
    ReadBasesEntries(content, entries, &badNumber, &fault);
    const double took = Seconds(start, Now());
    if (pass == 0 || took < lookup) lookup = took;
  }
  if (entries.empty()) {
    std::fprintf(stderr, "base_check_costs: no entries\n");
    return 2;
  }
  std::vector<std::wstring> paths;
  for (const BasesEntry& entry : entries) {
    std::wstring path = folder + AnsiToWide(entry.name.data(), entry.name.size());
    NormalizePath(path);
    paths.push_back(path);
  }

  std::unique_ptr<unsigned char[]> block(new unsigned char[kSignHandleBlockSize]);
  Stages best;
  for (int pass = 0; pass < 3; ++pass) {
    Stages stages;
    for (const std::wstring& path : paths) {
      std::unique_ptr<LockedFile> file;
      Clock t0 = Now();
      if (LockBaseFile(path, file) != 0) {
        std::fprintf(stderr, "base_check_costs: cannot lock a base\n");
        return 2;
      }
      Clock t1 = Now();
      DWORD high = 0;
      const DWORD low = GetFileSize(file->file.Get(), &high);
      Clock t2 = Now();
      SetFilePointer(file->file.Get(), 0, nullptr, FILE_BEGIN);
      for (DWORD got = 1, total = 0; got != 0 && total < low; total += got) {
        if (ReadFile(file->file.Get(), block.get(), kSignReadChunk, &got, nullptr) == 0) break;
      }
      Clock t3 = Now();
      char text[kSignLineTextSize + 1] = {};
      const int verified = SignReadHandleSignatureWith(file->file.Get(), text, block.get(),
                                                       kSignHandleBlockSize, {&kSignBuiltinKeys});
      Clock t4 = Now();
      UnlockBaseFile(file);
      Clock t5 = Now();
      if (verified != 0) {
        std::fprintf(stderr, "base_check_costs: a base does not verify (%d)\n", verified);
        return 2;
      }
      stages.open += Seconds(t0, t1);
      stages.size += Seconds(t1, t2);
      stages.read += Seconds(t2, t3);
      stages.driver += Seconds(t3, t4);
      stages.close += Seconds(t4, t5);
    }
    const double total = stages.open + stages.size + stages.read + stages.driver + stages.close;
    const double bestTotal = best.open + best.size + best.read + best.driver + best.close;
    if (pass == 0 || total < bestTotal) best = stages;
  }
  const double count = static_cast<double>(entries.size());
  const auto print = [&](const char* stage, double seconds) {
    std::printf("%s %.6f %.2f\n", stage, seconds, 1e6 * seconds / count);
  };
  std::printf("bases %u\n", static_cast<unsigned>(entries.size()));
  print("lookup", lookup);
  print("open", best.open);
  print("size", best.size);
  print("read", best.read);
  print("verify", best.driver > best.read ? best.driver - best.read : 0);
  print("close", best.close);
  return 0;
}
