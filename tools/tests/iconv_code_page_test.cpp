// The code pages quarmel-sign check reads names in, through iconv: what the
// platform's conversion gives under the same code page.
#include "iconv_code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IconvCodePage, TheHostsCodePages) {
  for (unsigned number : {1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u, 874u, 932u,
                          936u, 949u, 950u}) {
    EXPECT_TRUE(OpenIconvCodePage(number)) << number;
  }
  EXPECT_FALSE(OpenIconvCodePage(0));
  EXPECT_FALSE(OpenIconvCodePage(99999));
}

TEST(IconvCodePage, ConversionsAsThePlatformsTables) {
  const struct Case {
    unsigned codePage;
    std::string bytes;
    bool converts;
    std::u16string wide;  // when it converts
    bool exactBack;       // the wide text converts back to the same bytes
  } cases[] = {
      {1252, "caf\xE9", true, u"caf\u00E9", true},
      {1252, "\x80", true, u"\u20AC", true},
      {1252, "\x81\x8D\x8F\x90\x9D", true, u"\u0081\u008D\u008F\u0090\u009D", true},
      {932, "\x95\x5C", true, u"\u8868", true},
      {932, "\x83\x41", true, u"\u30A2", true},
      {932, "\xB1", true, u"\uFF71", true},
      {932, "\x81.dat", false, u"", false},
      {932, "a\x81", false, u"", false},
      {936, "\xB1\xED", true, u"\u8868", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " " + c.bytes);
    const IconvCodePageHandle page = OpenIconvCodePage(c.codePage);
    ASSERT_TRUE(page);
    const CodePage& table = CodePageOf(*page);
    std::u16string wide;
    ASSERT_EQ(table.toWide(table.state, c.bytes, wide), c.converts);
    if (!c.converts) continue;
    EXPECT_EQ(wide, c.wide);
    std::string back;
    EXPECT_EQ(table.fromWide(table.state, wide, back), c.exactBack);
    if (c.exactBack) {
      EXPECT_EQ(back, c.bytes);
    }
  }
}

TEST(IconvCodePage, LeadBytesAndExactness) {
  const IconvCodePageHandle japanese = OpenIconvCodePage(932);
  const IconvCodePageHandle western = OpenIconvCodePage(1252);
  ASSERT_TRUE(japanese && western);
  const CodePage& ja = CodePageOf(*japanese);
  const CodePage& west = CodePageOf(*western);
  for (unsigned byte : {0x81u, 0x9Fu, 0xE0u, 0xFCu}) EXPECT_TRUE(ja.isLeadByte(ja.state, byte)) << byte;
  for (unsigned byte : {0x41u, 0x5Cu, 0xA1u, 0xDFu}) EXPECT_FALSE(ja.isLeadByte(ja.state, byte)) << byte;
  for (unsigned byte = 0; byte < 256; ++byte) EXPECT_FALSE(west.isLeadByte(west.state, byte)) << byte;
  // What the code page lacks, or only fits to a look-alike, is no text.
  std::string text;
  EXPECT_FALSE(west.fromWide(west.state, u"\u0141", text));
  EXPECT_FALSE(west.fromWide(west.state, u"\uFF21", text));
  EXPECT_FALSE(ja.fromWide(ja.state, u"\u0142", text));
  EXPECT_FALSE(ja.fromWide(ja.state, u"\xD800", text));
  EXPECT_EQ(Utf8OfCodePageText(ja, "\x95\x5C.dat"), "\xE8\xA1\xA8.dat");
  EXPECT_EQ(Utf8OfCodePageText(west, "\xE9"), "\xC3\xA9");
}

}  // namespace
