#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli.h"
#include "signed_file.h"

namespace {

constexpr char kUsage[] =
    "usage: quarmel-sign info [--json] FILE...\n"
    "Shows the signature lines found at the end of each file (key identifier and\n"
    "line text), the signed content length, and the SHA-0 of the signed content\n"
    "(40 hex digits, digest byte order). --json prints one JSON object per file\n"
    "and line: path, size, content_length, content_sha0, lines [{key_id, text}].\n";

struct FileInfo {
  SignedFileLayout layout;
  std::string sha0;
};

bool ReadInfo(const std::string& path, FileInfo* info, std::string* problem) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *problem = errno == ENOENT ? std::string("no such file") : std::strerror(errno);
    return false;
  }
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) *problem = "not a regular file";
  ShaContext hash;
  ok = ok && ReadSignedFileLayout(fd, &info->layout, problem) &&
       HashFilePrefix(fd, info->layout.contentLength, &hash, problem);
  close(fd);
  if (ok) info->sha0 = HexBytes(hash.digest, sizeof hash.digest);
  return ok;
}

}  // namespace

int RunInfo(const std::vector<std::string>& args) {
  ParsedArgs parsed;
  if (!ParseArgs("info", args, {{"--json", false, false}}, &parsed)) return kExitBadInput;
  if (parsed.help) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (parsed.operands.empty()) return UsageError("info", "no file given");
  bool json = parsed.Has("--json");
  int exitCode = kExitOk;
  for (const std::string& path : parsed.operands) {
    FileInfo info;
    std::string problem;
    if (!ReadInfo(path, &info, &problem)) {
      exitCode = InputError("cannot read " + path + ": " + problem);
      continue;
    }
    const SignedFileLayout& layout = info.layout;
    if (json) {
      std::string out = "{\"path\": " + JsonString(path) +
                        ", \"size\": " + std::to_string(layout.size) +
                        ", \"content_length\": " + std::to_string(layout.contentLength) +
                        ", \"content_sha0\": " + JsonString(info.sha0) + ", \"lines\": [";
      for (size_t i = 0; i < layout.lines.size(); ++i) {
        if (i > 0) out += ", ";
        out += "{\"key_id\": " + JsonString(LineKeyIdentifier(layout.lines[i])) +
               ", \"text\": " + JsonString(LineText(layout.lines[i])) + "}";
      }
      std::printf("%s]}\n", out.c_str());
    } else {
      std::printf("%s\n  size: %lld\n  content length: %lld\n  content sha0: %s\n  lines: %zu\n",
                  path.c_str(), static_cast<long long>(layout.size),
                  static_cast<long long>(layout.contentLength), info.sha0.c_str(),
                  layout.lines.size());
      for (const auto& line : layout.lines)
        std::printf("    key %s  text %s\n", JsonString(LineKeyIdentifier(line)).c_str(),
                    JsonString(LineText(line)).c_str());
    }
  }
  return exitCode;
}
