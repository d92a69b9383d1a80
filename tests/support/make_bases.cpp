// make_bases ROOT: writes the bases folders that the hosts of the C
// interface and the check program run on, signed with the development key.
//
//   ROOT\good       first.dat and second.dat, both listed correctly
//   ROOT\bad_size   first.dat passes; second.dat is listed one byte too long
//   ROOT\bad_index  the index's signature does not verify
//   ROOT\no_index   no index at all
//   ROOT\release    as good, its index naming release 2^32 + 5, expiring
//                   2099-01-01T00:00:00Z
//
// Exit status 0, or 1 when a file cannot be written.
#include <windows.h>

#include <cstdio>
#include <string>

#include "test_signer.h"

namespace {

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

struct Base {
  std::string name;
  std::string bytes;  // signed content
};

// "name,signText,size," with the size moved by sizeError bytes.
std::string EntryFor(const Base& base, int sizeError) {
  constexpr size_t kTextFromEnd = 60;  // the text ends two bytes before the file
  return base.name + "," + base.bytes.substr(base.bytes.size() - kTextFromEnd, 58) + "," +
         std::to_string(static_cast<long long>(base.bytes.size()) + sizeError) + ",";
}

bool WriteFolder(const std::wstring& folder, const Base (&bases)[2], int secondSizeError,
                 bool breakIndex, bool withIndex, const std::string& release = std::string()) {
  CreateDirectoryW(folder.c_str(), nullptr);
  for (const Base& base : bases) {
    if (!WriteWholeFile(folder + L"\\" + std::wstring(base.name.begin(), base.name.end()),
                        base.bytes)) {
      return false;
    }
  }
  if (!withIndex) return true;
  const std::string text = "[Bases]\r\n0=" + EntryFor(bases[0], 0) + "\r\n1=" +
                           EntryFor(bases[1], secondSizeError) + "\r\n" + release;
  std::string index = SignContent(text, {&DevelopmentKey()});
  if (breakIndex) index[0] ^= 0x20;  // "[bases]": the signed content changed
  return WriteWholeFile(folder + L"\\zeq.dnx", index);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: make_bases ROOT\n", stderr);
    return 2;
  }
  const std::wstring root = argv[1];
  CreateDirectoryW(root.c_str(), nullptr);
  const Base bases[2] = {{"first.dat", SignContent("first base\n", {&DevelopmentKey()})},
                         {"second.dat", SignContent("second base\n", {&DevelopmentKey()})}};
  const bool ok = WriteFolder(root + L"\\good", bases, 0, false, true) &&
                  WriteFolder(root + L"\\bad_size", bases, 1, false, true) &&
                  WriteFolder(root + L"\\bad_index", bases, 0, true, true) &&
                  WriteFolder(root + L"\\no_index", bases, 0, false, false) &&
                  WriteFolder(root + L"\\release", bases, 0, false, true,
                              "[Release]\r\nSerial=4294967301\r\nExpires=2099-01-01T00:00:00Z");
  if (!ok) std::fputs("make_bases: cannot write the folders\n", stderr);
  return ok ? 0 : 1;
}
