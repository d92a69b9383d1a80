// Where the time of a bases check goes, file by file, in the DLL's own build:
// file_read_costs FOLDER. For every regular file of FOLDER (not its
// subfolders), in four passes, each the best of three:
//
//   fresh_image  open, allocate an image of the file's size, read it, free it
//                (what the file drivers do before they hash)
//   reused_image the same reads into one buffer kept across files
//   hash_only    SignHashBuffer over images already in memory
//   driver       SignReadFileSignature, the whole per-base verification
//   stream_64k   the same verification and tail read with SignCheckStream
//                pulling the file through one 64 KiB buffer instead of an
//                image: what the per-base work costs without a fresh image
//   platform_held the platform's own CreateFile + GetFileSize + ReadFile of
//                every file into one buffer, the handles held until all are
//                read (as the check holds its locks); the closing untimed
//
// Prints "<pass> <seconds> <MiB/s>" lines.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "builtin_keys.h"
#include "fastest_run.h"
#include "platform_reads.h"
#include "sign.h"

namespace {

std::vector<std::string> ListFiles(const std::string& folder) {
  std::vector<std::string> files;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      files.push_back(folder + "\\" + found.cFileName);
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return files;
}

bool ReadInto(const std::string& path, std::vector<char>* reused, long long* total) {
  const int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
  if (fd < 0) return false;
  const long length = _filelength(fd);
  char* image = nullptr;
  if (reused != nullptr) {
    if (reused->size() < static_cast<size_t>(length)) reused->resize(static_cast<size_t>(length));
    image = reused->data();
  } else {
    image = static_cast<char*>(std::malloc(length > 0 ? static_cast<size_t>(length) : 1));
  }
  const bool ok = image != nullptr && _read(fd, image, static_cast<unsigned>(length)) == length;
  if (reused == nullptr) std::free(image);
  _close(fd);
  *total += length;
  return ok;
}

int ReadDescriptor(void* userData, void* buffer, int size) {
  return _read(*static_cast<int*>(userData), buffer, static_cast<unsigned>(size));
}

bool StreamAndReadTail(const std::string& path, std::vector<char>* buffer) {
  int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
  if (fd < 0) return false;
  const int checked = SignCheckStream(ReadDescriptor, &fd, buffer->data(),
                                      static_cast<int>(buffer->size()), {&kSignBuiltinKeys});
  _close(fd);
  if (checked != 0) return false;
  char text[59] = {};
  return SignReadTail(_open(path.c_str(), _O_RDONLY | _O_BINARY), text) == 0;
}

// The seconds of the fastest of three passes that open, size and read every
// file with the handles held, or -1 when one fails.
double PlatformHeldSeconds(const std::vector<std::string>& files) {
  double best = -1;
  std::vector<char> buffer(1 << 20);
  for (int pass = 0; pass < 3; ++pass) {
    const double took = PlatformHeldPass(files, buffer);
    if (took < 0) return -1;
    if (best < 0 || took < best) best = took;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: file_read_costs FOLDER\n");
    return 2;
  }
  const std::vector<std::string> files = ListFiles(argv[1]);
  long long bytes = 0;
  for (const auto& f : files) ReadInto(f, nullptr, &bytes);
  const double mib = static_cast<double>(bytes) / (1 << 20);

  long long ignored = 0;
  const double fresh = FastestSeconds(3, [&] {
    for (const auto& f : files) {
      if (!ReadInto(f, nullptr, &ignored)) return false;
    }
    return true;
  });
  std::vector<char> reused;
  const double kept = FastestSeconds(3, [&] {
    for (const auto& f : files) {
      if (!ReadInto(f, &reused, &ignored)) return false;
    }
    return true;
  });
  // Images held in memory at once would not fit a 32-bit process for large
  // folders, so one image is hashed as many times as the folder has bytes.
  const double hashed = FastestSeconds(3, [&] {
    std::vector<char> image(1u << 20, '\x5a');
    for (long long done = 0; done < bytes; done += static_cast<long long>(image.size())) {
      ShaContext context;
      SignHashBuffer(&context, image.data(), static_cast<int>(image.size()));
    }
    return true;
  });
  const double driver = FastestSeconds(3, [&] {
    for (const auto& f : files) {
      char text[59] = {};
      if (f.size() > 8 && f.compare(f.size() - 8, 8, "\\zeq.dnx") == 0) continue;
      if (SignReadFileSignature(f.c_str(), text, {&kSignBuiltinKeys}) != 0) return false;
    }
    return true;
  });
  std::vector<char> chunk(64 << 10);
  const double streamed = FastestSeconds(3, [&] {
    for (const auto& f : files) {
      if (f.size() > 8 && f.compare(f.size() - 8, 8, "\\zeq.dnx") == 0) continue;
      if (!StreamAndReadTail(f, &chunk)) return false;
    }
    return true;
  });
  const double platformHeld = PlatformHeldSeconds(files);
  const struct {
    const char* name;
    double seconds;
  } passes[] = {{"fresh_image", fresh}, {"reused_image", kept}, {"hash_only", hashed},
                {"driver", driver}, {"stream_64k", streamed}, {"platform_held", platformHeld}};
  for (const auto& p : passes) {
    if (p.seconds < 0) {
      std::printf("%s failed\n", p.name);
      return 1;
    }
    std::printf("%s %.6f %.1f\n", p.name, p.seconds, mib / p.seconds);
  }
  return 0;
}
