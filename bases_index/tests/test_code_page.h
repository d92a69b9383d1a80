// A code page for the tests of the index's rules, shaped like the
// double-byte ones: ASCII below 0x80; 0x81 to 0x9F lead bytes, each with a
// trail byte 0x40 to 0xFC one character U+4E00 + 256 * (lead - 0x81) +
// trail; 0xA0 to 0xFF single characters U+00A0 to U+00FF; 0x80 and a lead
// byte with any other trail byte no character at all.
#pragma once

#include "code_page.h"

inline bool TestLeadByte(const void*, unsigned char byte) { return byte >= 0x81 && byte <= 0x9F; }

inline bool TestToWide(const void*, std::string_view text, std::u16string& wide) {
  wide.clear();
  for (size_t at = 0; at < text.size(); ++at) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80 || byte >= 0xA0) {
      wide += static_cast<char16_t>(byte);
      continue;
    }
    if (!TestLeadByte(nullptr, byte) || at + 1 == text.size()) return false;
    const unsigned char trail = static_cast<unsigned char>(text[++at]);
    if (trail < 0x40 || trail > 0xFC) return false;
    wide += static_cast<char16_t>(0x4E00 + 256 * (byte - 0x81) + trail);
  }
  return true;
}

inline bool TestFromWide(const void*, std::u16string_view wide, std::string& text) {
  text.clear();
  for (const char16_t unit : wide) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
      text += static_cast<char>(unit);
      continue;
    }
    const unsigned offset = static_cast<unsigned>(unit) - 0x4E00;
    if (unit < 0x4E00 || offset >= 256 * 31 || offset % 256 < 0x40 || offset % 256 > 0xFC) return false;
    text += static_cast<char>(0x81 + offset / 256);
    text += static_cast<char>(offset % 256);
  }
  return true;
}

inline const CodePage& TestCodePage() {
  static const CodePage page{nullptr, TestLeadByte, TestToWide, TestFromWide};
  return page;
}
