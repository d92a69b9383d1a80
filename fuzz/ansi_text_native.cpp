// A native stand-in for the ANSI conversion: every byte becomes the wide
// character of the same value, as in a Latin-1 code page. The parsing around
// it is what the fuzzer looks at, not the code page.
#include "ansi_text.h"

#include <cstring>

std::wstring AnsiToWide(const char* text, size_t length) {
  if (text == nullptr || length == 0) return std::wstring();
  std::wstring out(length, L'\0');
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(text[i]);
  return out;
}

std::wstring AnsiToWide(const char* text) {
  return text == nullptr ? std::wstring() : AnsiToWide(text, std::strlen(text));
}
