// Path normalisation against a plain reading of its rule: the first slash
// becomes a backslash; then every run of backslashes shrinks to one, except
// a run at the start, which keeps two when it had two or more. Input bytes
// pick characters from a small set so that slashes and runs are common.
#include <string>

#include "fuzz_common.h"
#include "path_normalize.h"

namespace {

std::wstring Reference(std::wstring path) {
  const size_t slash = path.find(L'/');
  if (slash != std::wstring::npos) path[slash] = L'\\';
  std::wstring out;
  size_t i = 0;
  size_t lead = 0;
  while (lead < path.size() && path[lead] == L'\\') ++lead;
  if (lead > 0) {
    out.assign(lead >= 2 ? 2 : 1, L'\\');
    i = lead;
  }
  for (; i < path.size(); ++i) {
    if (path[i] == L'\\' && !out.empty() && out.back() == L'\\' && i > 0 && path[i - 1] == L'\\') {
      continue;
    }
    out += path[i];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  static const wchar_t kCharacters[] = {L'\\', L'/', L'a', L':', L'.', L' ', L'\x00e9', L'\x4e2d'};
  std::wstring path;
  for (size_t i = 0; i < size && i < 8192; ++i) {
    const uint8_t b = input[i];
    path += b < 0xC0 ? kCharacters[b % 8] : static_cast<wchar_t>(b << 4 | (i & 15));
  }
  const std::wstring expected = Reference(path);
  NormalizePath(path);
  FUZZ_CHECK(path == expected);
  return 0;
}
