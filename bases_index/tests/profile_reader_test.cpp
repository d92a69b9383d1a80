/*
 * Tests the lookup of one key in profile text held in memory. The first table fixes how sections,
 * keys, blanks, quotes and line ends are read; the second fixes where a long value is cut and when
 * the cut is reported.
 */
#include "profile_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One text, one question, one answer: each row shows one rule.
TEST(ReadProfileValue, FollowsTheProfileRules) {
  const struct {
    const char* rule;
    std::string text;
    const char* section;
    const char* key;
    // Tells a missing key from an empty one: a line "k" without an equals sign is present with an
    // empty value, and it hides a later "k=2".
    bool present;
    const char* value;
  } cases[] = {
      {"plain", "[Bases]\r\n0=a,b,1,\r\n", "Bases", "0", true, "a,b,1,"},
      {"names without case", "[bAsEs]\nKEY=v\n", "Bases", "key", true, "v"},
      {"blanks around key and value", "[s]\n \t k \t=\t v v \x1A\n", "s", "k", true, "v v"},
      {"no-break space is no blank", "[s]\nk=\xA0v\x1F\n", "s", "k", true, "\xA0v\x1F"},
      {"double quotes", "[s]\nk=\" v \"\n", "s", "k", true, " v "},
      {"single quotes", "[s]\nk='v'\n", "s", "k", true, "v"},
      {"unmatched quote stays", "[s]\nk=\"v'\n", "s", "k", true, "\"v'"},
      {"lone quote stays", "[s]\nk=\"\n", "s", "k", true, "\""},
      {"first key wins", "[s]\nk=1\nk=2\n", "s", "k", true, "1"},
      {"first section only", "[s]\na=1\n[s]\nk=2\n", "s", "k", false, ""},
      {"other section", "[t]\nk=1\n[s]\nk=2\n", "s", "k", true, "2"},
      {"before any section", "k=1\n[s]\n", "s", "k", false, ""},
      {"comment line", "[s]\n;k=1\nk=2\n", "s", "k", true, "2"},
      {"line without equals", "[s]\nk\nk=2\n", "s", "k", true, ""},
      {"CR LF", "[s]\r\nk=1\r\nj=2\r\n", "s", "j", true, "2"},
      {"CR alone", "[s]\rk=1\rj=2", "s", "j", true, "2"},
      {"CR alone before a later LF", "[s]\rk=1\rj=2\n", "s", "k", true, "1"},
      {"blanks in the brackets", "[ s ]\nk=1\n", "s", "k", true, "1"},
      {"zero ends the value", std::string("[s]\nk=ab\0cd\n", 12), "s", "k", true, "ab"},
      {"zero ends the key", std::string("[s]\nk\0x=1\n", 10), "s", "k", true, "1"},
      {"section to the last bracket", "[s]x]\nk=1\n", "s]x", "k", true, "1"},
      {"no closing bracket", "[s\nk=1\n", "s", "k", false, ""},
      {"empty value", "[s]\nk=\n", "s", "k", true, ""},
  };
  for (const auto& c : cases) {
    const ProfileValue got = ReadProfileValue(c.text, c.section, c.key);
    EXPECT_EQ(got.present, c.present) << c.rule;
    EXPECT_EQ(got.text, c.value) << c.rule;
    // These values are all far below the limit, so a cut here would be a false report.
    EXPECT_FALSE(got.cut) << c.rule;
  }
}

// Surrounding quotes do not count against the limit: a quoted value one byte below it takes one
// byte more than the limit in the text and is still not cut.
TEST(ReadProfileValue, CutsAtTheLimit) {
  const std::string fits(kProfileValueMaxBytes, 'x');
  const struct {
    std::string value;
    size_t length;
    bool cut;
  } cases[] = {
      {fits, fits.size(), false},
      {fits + "y", fits.size(), true},
      {"\"" + fits.substr(1) + "\"", fits.size() - 1, false},
      // Only the closing quote past the cut: the reader drops one byte more.
      {"\"" + fits + "\"", fits.size() - 1, true},
      {"\"" + fits + "y\"", fits.size(), true},
  };
  for (const auto& c : cases) {
    const ProfileValue got = ReadProfileValue("[s]\nk=" + c.value + "\n", "s", "k");
    // Rows are told apart by length and flag alone, because the last two are both cut but differ
    // by one byte in what they keep.
    EXPECT_EQ(got.text.size(), c.length);
    EXPECT_EQ(got.cut, c.cut);
  }
}

}  // namespace
