#include "ansi_text.h"

#include <windows.h>

#include <climits>
#include <cstring>
#include <new>

#include "exact_ansi.h"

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

namespace {

// Text that the code page cannot carry exactly keeps every character it can,
// and the code page's default character '?' for each other one: never a
// look-alike, and a '?' can be no part of a file name, so a listed name that
// holds one names no file at all.
std::string WideToAnsi(const std::wstring& wide) {
  if (wide.empty() || wide.size() > static_cast<size_t>(INT_MAX)) return std::string();
  const int inLength = static_cast<int>(wide.size());
  const int outLength = WideToExactAnsi(wide.data(), inLength, nullptr, 0);
  if (outLength > 0) {
    std::string out(static_cast<size_t>(outLength), '\0');
    if (WideToExactAnsi(wide.data(), inLength, &out[0], outLength) == outLength) return out;
  }
  std::string out;
  out.reserve(wide.size());
  for (const wchar_t unit : wide) {
    char character[2];
    const int written = WideToExactAnsi(&unit, 1, character, 2);
    if (written > 0) {
      out.append(character, static_cast<size_t>(written));
    } else {
      out += '?';
    }
  }
  return out;
}

}  // namespace

std::string ProfileTextAsAnsi(std::string bytes) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::wstring wide;
  if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    if (bytes.size() - 3 > static_cast<size_t>(INT_MAX)) return std::string();
    const int inLength = static_cast<int>(bytes.size() - 3);
    const int outLength = MultiByteToWideChar(CP_UTF8, 0, bytes.data() + 3, inLength, nullptr, 0);
    if (outLength <= 0) return std::string();
    wide.resize(static_cast<size_t>(outLength));
    const int written = MultiByteToWideChar(CP_UTF8, 0, bytes.data() + 3, inLength, &wide[0], outLength);
    wide.resize(written > 0 ? static_cast<size_t>(written) : 0);
  } else if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    const bool littleEndian = byte(0) == 0xFF;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const unsigned low = littleEndian ? byte(i) : byte(i + 1);
      const unsigned high = littleEndian ? byte(i + 1) : byte(i);
      wide += static_cast<wchar_t>(high << 8 | low);
    }
  } else {
    return bytes;
  }
  return WideToAnsi(wide);
}
