#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "cli.h"
#include "hex.h"
#include "index_file.h"
#include "json_output.h"
#include "release_fields.h"
#include "signed_file.h"
#include "signer.h"
#include "small_file.h"

namespace {

constexpr char kUsage[] =
    "Shows the signature lines found at the end of each file (key identifier and\n"
    "line text), the signed content length, and the SHA-0 of the signed content\n"
    "(40 hex digits, digest byte order). A file named zeq.dnx is shown with the\n"
    "release its index names (serial and expiry, or none).\n";

// The command's opening: its options, its help, the key and the operands
// it requires.
const CommandSpec kCommand{"info", kUsage,
                          {WithHelp(kJsonOption,
                                    "one JSON object per file and line: path, size, content_length,\n"
                                    "content_sha0, lines [{key_id, text}]. A path, key_id or text\n"
                                    "that is not valid UTF-8 holds U+FFFD in place of each invalid\n"
                                    "sequence, and a field of the same name with \"_hex\" appended\n"
                                    "holds its bytes in lowercase hex (\"path_hex\"). A file named\n"
                                    "zeq.dnx also gives release: {serial, expires} or null.")},
                          false, Operands::Some, "no file given", "FILE...", "show signature lines and digest"};

struct FileInfo {
  SignedFileLayout layout;
  std::string sha0;
  bool isIndex = false;
  ReleaseFields release;       // of an index
  std::string releaseProblem;  // why an index shows no release, when it could not be read
};

// An index the library reads is read into memory once, and its layout,
// digest and release are all taken from those bytes; any other file (and an
// index too large for the library) is read in bounded pieces.
bool ReadInfo(const std::string& path, FileInfo* info, std::string* problem) {
  struct stat st;
  const ScopedDescriptor file(OpenRegularFile(path, &st, problem));
  if (!file.IsValid()) return false;
  info->isIndex = IsIndexFileName(path);
  if (info->isIndex && IndexSizeReadable(st.st_size)) {
    IndexInMemory index;
    if (!ReadIndexInMemory(file.Get(), st.st_size, &index, problem)) return false;
    const std::string_view content = IndexContent(index);
    const ShaContext hash = HashContent(content.data(), content.size());
    info->sha0 = LowerHex(hash.digest, sizeof hash.digest);
    info->layout = std::move(index.layout);
    if (!ReadContentRelease(content, &info->release, &info->releaseProblem))
      info->release.read = ReleaseRead::Absent;
    return true;
  }
  if (info->isIndex) info->releaseProblem = "an index " + IndexSizeWords(st.st_size);
  ShaContext hash;
  const bool ok = ReadSignedFileLayout(file.Get(), &info->layout, problem) &&
                  HashFilePrefix(file.Get(), info->layout.contentLength, &hash, problem);
  if (ok) info->sha0 = LowerHex(hash.digest, sizeof hash.digest);
  return ok;
}

}  // namespace

int RunInfo(const std::vector<std::string>& args) {
  ParsedArgs parsed;
  int early = kExitOk;
  if (!OpenCommand(kCommand, args, &parsed, &early)) return early;
  bool json = parsed.Has("--json");
  int exitCode = kExitOk;
  for (const std::string& path : parsed.operands) {
    FileInfo info;
    std::string problem;
    if (!ReadInfo(path, &info, &problem)) {
      exitCode = InputError(path + ": " + problem);
      continue;
    }
    const SignedFileLayout& layout = info.layout;
    // An index shows the release it names.
    const ReleaseFields& release = info.release;
    const std::string& releaseProblem = info.releaseProblem;
    const bool isIndex = info.isIndex;
    const bool named = release.read == ReleaseRead::Ok;
    if (json) {
      nlohmann::json object;
      SetJsonText(&object, "path", path);
      object["size"] = layout.size;
      object["content_length"] = layout.contentLength;
      object["content_sha0"] = info.sha0;
      object["lines"] = nlohmann::json::array();
      for (const auto& line : layout.lines) {
        nlohmann::json entry;
        SetJsonText(&entry, "key_id", LineKeyIdentifier(line));
        SetJsonText(&entry, "text", LineText(line));
        object["lines"].push_back(entry);
      }
      if (isIndex) {
        object["release"] = nullptr;
        if (named) {
          object["release"] = {{"serial", std::to_string(release.release.serial)}, {"expires", nullptr}};
          if (release.release.expires != 0)
            object["release"]["expires"] = FormatReleaseTime(release.release.expires);
        }
      }
      PrintJsonLine(object);
    } else {
      std::printf("%s\n  size: %lld\n  content length: %lld\n  content sha0: %s\n  lines: %zu\n",
                  path.c_str(), static_cast<long long>(layout.size),
                  static_cast<long long>(layout.contentLength), info.sha0.c_str(),
                  layout.lines.size());
      for (const auto& line : layout.lines)
        std::printf("    key %s  text %s\n", JsonText(LineKeyIdentifier(line)).c_str(),
                    JsonText(LineText(line)).c_str());
      if (isIndex && named)
        std::printf("  release: serial %s\n", ReleaseWords(release.release).c_str());
      else if (isIndex && release.read == ReleaseRead::Malformed)
        std::printf("  release: none (its section does not read as a release)\n");
      else if (isIndex)
        std::printf("  release: none%s\n", releaseProblem.empty() ? "" : (" (" + releaseProblem + ")").c_str());
    }
  }
  return exitCode;
}

const CommandSpec& InfoCommand() { return kCommand; }
