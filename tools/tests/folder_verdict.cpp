// folder_verdict [--code-page CP] [--strong-key STRONG.pub] FOLDER
//
// The native check's verdict on FOLDER in the form the differential test
// compares with the library's failure record: "passed", or "failed WORD
// PATH" with PATH the failing file below FOLDER. Exit status 0 for either,
// 2 for bad usage or input.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "folder_check.h"
#include "iconv_code_page.h"
#include "strong_key_file.h"

int main(int argc, char** argv) {
  unsigned codePageNumber = 1252;
  FolderCheckKeys keys;
  int at = 1;
  for (; at + 1 < argc; at += 2) {
    const std::string option = argv[at];
    if (option == "--code-page") {
      codePageNumber = static_cast<unsigned>(std::strtoul(argv[at + 1], nullptr, 10));
    } else if (option == "--strong-key") {
      std::string record;
      std::string problem;
      if (!ReadStrongPublicKeyFile(argv[at + 1], &record, &problem)) return 2;
      keys.strong.push_back(record);
    } else {
      break;
    }
  }
  if (at + 1 != argc) {
    std::fprintf(stderr, "usage: folder_verdict [--code-page CP] [--strong-key STRONG.pub] FOLDER\n");
    return 2;
  }
  const IconvCodePageHandle codePage = OpenIconvCodePage(codePageNumber);
  if (!codePage) return 2;
  const std::string folder = argv[at];
  const FolderCheckResult result = CheckFolder(folder, keys, CodePageOf(*codePage));
  if (result.verdict == FolderVerdict::BadInput) return 2;
  if (result.verdict == FolderVerdict::Passed) {
    std::printf("passed\n");
    return 0;
  }
  std::string path = result.failurePath;
  if (path.compare(0, folder.size() + 1, folder + "/") == 0) path.erase(0, folder.size() + 1);
  std::printf("failed %s %s\n", result.reason.c_str(), path.c_str());
  return 0;
}
