#include "ansi_text.h"

#include <windows.h>

#include <climits>
#include <cstring>
#include <new>

#include "exact_ansi.h"

void AppendAnsiAsWide(std::wstring& out, const char* text, size_t length) {
  if (text == nullptr || length == 0) return;
  if (length > static_cast<size_t>(INT_MAX)) throw std::bad_alloc();
  const int inLength = static_cast<int>(length);
  // A byte is at most one unit of the wide form: one call converts into
  // room for the longest form, which is cut back to what was written.
  const size_t before = out.size();
  out.resize(before + length);
  const int written = MultiByteToWideChar(CP_ACP, 0, text, inLength, &out[before], inLength);
  out.resize(before + (written > 0 ? static_cast<size_t>(written) : 0));
}

std::wstring AnsiToWide(const char* text, size_t length) {
  std::wstring out;
  AppendAnsiAsWide(out, text, length);
  return out;
}

std::wstring AnsiToWide(const char* text) {
  return text == nullptr ? std::wstring() : AnsiToWide(text, std::strlen(text));
}

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the platform's wide text is UTF-16");

bool SystemLeadByte(const void*, unsigned char byte) { return IsAnsiLeadByte(byte); }

bool SystemToWide(const void*, std::string_view text, std::u16string& wide) {
  wide.clear();
  if (text.empty()) return true;
  if (text.size() > static_cast<size_t>(INT_MAX)) return false;
  const int inLength = static_cast<int>(text.size());
  const int outLength = MultiByteToWideChar(CP_ACP, 0, text.data(), inLength, nullptr, 0);
  if (outLength <= 0) return false;
  wide.resize(static_cast<size_t>(outLength));
  const int written = MultiByteToWideChar(CP_ACP, 0, text.data(), inLength,
                                          reinterpret_cast<wchar_t*>(&wide[0]), outLength);
  if (written <= 0) return false;
  wide.resize(static_cast<size_t>(written));
  return true;
}

bool SystemFromWide(const void*, std::u16string_view wide, std::string& text) {
  text.clear();
  if (wide.empty()) return true;
  if (wide.size() > static_cast<size_t>(INT_MAX)) return false;
  const wchar_t* const units = reinterpret_cast<const wchar_t*>(wide.data());
  const int inLength = static_cast<int>(wide.size());
  const int outLength = WideToExactAnsi(units, inLength, nullptr, 0);
  if (outLength <= 0) return false;
  text.resize(static_cast<size_t>(outLength));
  if (WideToExactAnsi(units, inLength, &text[0], outLength) != outLength) return false;
  return true;
}

const CodePage kSystemCodePage{nullptr, SystemLeadByte, SystemToWide, SystemFromWide};

}  // namespace

const CodePage& SystemCodePage() { return kSystemCodePage; }
