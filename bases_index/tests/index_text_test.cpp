#include "index_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_code_page.h"

namespace {

std::string Utf16(const std::u16string& text, bool littleEndian) {
  std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (const char16_t unit : text) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    bytes += littleEndian ? std::string{low, high} : std::string{high, low};
  }
  return bytes;
}

TEST(DecodeIndexText, EachEncodingIntoTheCodePage) {
  using namespace std::string_literals;
  const struct Case {
    const char* name;
    std::string content;
    bool decoded;
    std::string text;
    std::vector<uint32_t> inexact;
  } cases[] = {
      {"no byte order mark: the bytes as they are", "[Bases]\r\n0=\x81\x2E\xFF,", false, "[Bases]\r\n0=\x81\x2E\xFF,", {}},
      {"UTF-8", "\xEF\xBB\xBF" "a\xC3\xA9\xE4\xB9\x80", true, "a\xE9\x81\x40", {}},
      {"UTF-8, characters the code page lacks", "\xEF\xBB\xBF" "a\xC5\x82" "b\xF0\x9F\x98\x80", true, "a?b?", {1, 3}},
      {"UTF-8, bytes that are no UTF-8", "\xEF\xBB\xBF" "\xFF" "a\xC0\xAF\xED\xA0\x80\xE4\xB9", true, "?a???????", {0, 2, 3, 4, 5, 6, 7, 8}},
      {"UTF-8, a zero byte", "\xEF\xBB\xBF" "a\0b"s, true, "a\0b"s, {}},
      {"UTF-8 mark alone", "\xEF\xBB\xBF", true, "", {}},
      {"UTF-16LE, a zero unit and text after it", Utf16(u"x\u00E9\0[Release]"s, true), true, "x\xE9\0[Release]"s, {}},
      {"UTF-16BE", Utf16(u"\u4E40a", false), true, "\x81\x40" "a", {}},
      {"UTF-16, a lone surrogate and a pair", Utf16(u"\xD800" "a\U0001F600", true), true, "?a?", {0, 2}},
      {"UTF-16, an odd last byte dropped", Utf16(u"ab", true) + "c", true, "ab", {}},
      {"UTF-16 mark alone", "\xFF\xFE", true, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexText text;
    ASSERT_EQ(DecodeIndexText(c.content, TestCodePage(), text), IndexTextResult::Ok);
    EXPECT_EQ(text.decoded, c.decoded);
    EXPECT_EQ(std::string(IndexTextView(text)), c.text);
    EXPECT_EQ(text.inexact, c.inexact);
    if (!c.decoded) {
      EXPECT_EQ(IndexTextView(text).data(), c.content.data());
    }
  }
}

TEST(DecodeIndexText, LongTextsGoThroughInPieces) {
  // Pieces end between the units of a pair, and a character the code page
  // lacks in one piece leaves the others whole.
  std::u16string wide(5000, u'a');
  wide[4095] = 0xD83D;
  wide[4096] = 0xDE00;
  wide[4500] = 0x0142;
  IndexText text;
  ASSERT_EQ(DecodeIndexText(Utf16(wide, true), TestCodePage(), text), IndexTextResult::Ok);
  std::string expected(4999, 'a');
  expected[4095] = '?';
  expected[4499] = '?';
  EXPECT_EQ(std::string(IndexTextView(text)), expected);
  EXPECT_EQ(text.inexact, (std::vector<uint32_t>{4095, 4499}));
}

TEST(DecodeIndexText, RefusesAConversionThatFailsOnAscii) {
  const CodePage broken{nullptr, TestLeadByte, TestToWide,
                        [](const void*, std::u16string_view, std::string&) { return false; }};
  IndexText text;
  EXPECT_EQ(DecodeIndexText("\xEF\xBB\xBF[Bases]", broken, text), IndexTextResult::NoConversion);
  EXPECT_EQ(DecodeIndexText("[Bases]", broken, text), IndexTextResult::Ok);
}

TEST(ReadListedEntries, ANameThatDoesNotDecodeExactlyEndsTheList) {
  const struct Case {
    const char* name;
    std::string content;
    EntryListResult result;
    size_t entries;
    int32_t badNumber;
    EntryFault fault;
  } cases[] = {
      {"names in the code page", "[Bases]\r\n0=a\xE9\x81\x40,t,1,\r\n1=b,t,1,", EntryListResult::Ok, 2, -1, EntryFault::None},
      {"a lead byte that takes the dot", "[Bases]\r\n0=a,t,1,\r\n1=\x81.dat,t,1,\r\n2=b,t,1,", EntryListResult::BadEntry, 1, 1, EntryFault::NameNotInCodePage},
      {"a lead byte at the end", "[Bases]\r\n0=sub\\\x81,t,1,", EntryListResult::BadEntry, 0, 0, EntryFault::NameNotInCodePage},
      {"a byte of no character", "[Bases]\r\n0=\x80.dat,t,1,", EntryListResult::BadEntry, 0, 0, EntryFault::NameNotInCodePage},
      {"a character the code page lacks, in UTF-8", "\xEF\xBB\xBF[Bases]\r\n0=a,t,1,\r\n1=\xC5\x82.dat,t,1,", EntryListResult::BadEntry, 1, 1, EntryFault::NameNotInCodePage},
      {"the same character in a listed text only", "\xEF\xBB\xBF[Bases]\r\n0=a,\xC5\x82,1,", EntryListResult::Ok, 1, -1, EntryFault::None},
      {"an earlier entry that does not read comes first", "[Bases]\r\n0=\x81.dat,t,1,\r\n1=x,t,", EntryListResult::BadEntry, 0, 0, EntryFault::NameNotInCodePage},
      {"a later entry that does not read", "[Bases]\r\n0=a,t,1,\r\n1=x,t,", EntryListResult::BadEntry, 1, 1, EntryFault::TooFewFields},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexText text;
    ASSERT_EQ(DecodeIndexText(c.content, TestCodePage(), text), IndexTextResult::Ok);
    std::vector<BasesEntry> entries;
    int32_t badNumber = -1;
    EntryFault fault = EntryFault::None;
    EXPECT_EQ(ReadListedEntries(text, TestCodePage(), entries, &badNumber, &fault), c.result);
    EXPECT_EQ(entries.size(), c.entries);
    EXPECT_EQ(badNumber, c.badNumber);
    EXPECT_EQ(fault, c.fault);
  }
}

}  // namespace
