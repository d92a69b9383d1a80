#include "ansi_text.h"

#include <windows.h>

#include <climits>
#include <cstring>
#include <new>

std::wstring AnsiToWide(const char* text, size_t length) {
  if (text == nullptr || length == 0) return std::wstring();
  if (length > static_cast<size_t>(INT_MAX)) throw std::bad_alloc();
  const int inLength = static_cast<int>(length);
  const int outLength = MultiByteToWideChar(CP_ACP, 0, text, inLength, nullptr, 0);
  if (outLength <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(outLength), L'\0');
  const int written = MultiByteToWideChar(CP_ACP, 0, text, inLength, &out[0], outLength);
  out.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return out;
}

std::wstring AnsiToWide(const char* text) {
  return text == nullptr ? std::wstring() : AnsiToWide(text, std::strlen(text));
}
