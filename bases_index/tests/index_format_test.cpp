/*
 * Tests the entry list of the [Bases] section in three layers: one value split into its fields,
 * the numbered keys read in sequence, and the section written from fields. The reader hands each
 * value to the field parser together with whether it was cut, and reports the number and fault of
 * the entry that stopped it. The writer is held to the reader's rules, so what it accepts must
 * read back unchanged.
 */
#include "index_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// As long as the sign texts need to be for the writer tests; the parser itself also takes short or
// empty ones.
const std::string kText(58, 'T');

// A value needs three commas, since the size must be closed by one: "a,t,12" has too few fields,
// while text after the third comma is ignored. The size is read as a leading number, so " 12abc"
// gives 12, and 4294967296 does not fit and gives -1 instead of a fault.
TEST(ParseBasesEntry, FieldsAndFaults) {
  const struct {
    std::string value;
    EntryFault fault;
    const char* name;
    const char* signText;
    int64_t size;
  } cases[] = {
      {"Sub\\Main.DAT,text,12,", EntryFault::None, "Sub\\Main.DAT", "text", 12},
      {"a,,12,rest,more", EntryFault::None, "a", "", 12},
      {"a,t, 12abc,", EntryFault::None, "a", "t", 12},
      {"a,t,-1,", EntryFault::None, "a", "t", -1},
      {"a,t,4294967296,", EntryFault::None, "a", "t", -1},
      {"a,t,+00000000000000000000000000007,", EntryFault::None, "a", "t", 7},
      {"a,t,12", EntryFault::TooFewFields, "", "", 0},
      {"a,t", EntryFault::TooFewFields, "", "", 0},
      {"a", EntryFault::TooFewFields, "", "", 0},
      {",t,12,", EntryFault::EmptyName, "", "", 0},
      {"a,t,,", EntryFault::SizeNotNumber, "", "", 0},
      {"a,t,x12,", EntryFault::SizeNotNumber, "", "", 0},
      {"a,t, -,", EntryFault::SizeNotNumber, "", "", 0},
  };
  for (const auto& c : cases) {
    BasesEntry entry{};
    EXPECT_EQ(ParseBasesEntry(c.value, false, entry), c.fault) << c.value;
    // After a fault the fields of the entry are not checked, so callers cannot count on them.
    if (c.fault != EntryFault::None) continue;
    EXPECT_EQ(entry.name, c.name) << c.value;
    EXPECT_EQ(entry.signText, c.signText) << c.value;
    EXPECT_EQ(entry.size, c.size) << c.value;
  }
  BasesEntry entry{};
  // The same kind of value that parses when whole is refused once it is flagged as cut, because
  // its end can no longer be relied on.
  EXPECT_EQ(ParseBasesEntry("a,t,1,", true, entry), EntryFault::Cut);
}

struct ListCase {
  const char* rule;
  std::string text;
  std::vector<std::string> names;  // the entries read, in order
  int32_t badNumber;               // -1: the list reads without fault
  EntryFault fault;
};

TEST(ReadBasesEntries, StopsAtTheFirstMissingOrEmptyKeyAndFailsOnABadEntry) {
  // The name alone fills the limit, so the ",t,1," after it pushes the value past the end and the
  // reader marks it as cut.
  const std::string longName(kProfileValueMaxBytes, 'n');
  const ListCase cases[] = {
      {"no section", "[Other]\r\n0=a,t,1,\r\n", {}, -1, EntryFault::None},
      {"keys 0, 1 and 3", "[Bases]\r\n0=a,t,1,\r\n1=b,t,2,\r\n3=d,t,4,\r\n", {"a", "b"}, -1,
       EntryFault::None},
      {"in any order", "[bases]\n1=b,t,2,\n0=a,t,1,\n", {"a", "b"}, -1, EntryFault::None},
      {"first line of a number", "[Bases]\n0=a,t,1,\n0=z,t,1,\n", {"a"}, -1, EntryFault::None},
      {"empty value ends", "[Bases]\n0=a,t,1,\n1=\n2=c,t,1,\n", {"a"}, -1, EntryFault::None},
      {"key without value ends", "[Bases]\n0=a,t,1,\n1\n1=b,t,1,\n", {"a"}, -1, EntryFault::None},
      {"quoted empty value ends", "[Bases]\n0=\"\"\n", {}, -1, EntryFault::None},
      {"other spellings never read", "[Bases]\n00=a,t,1,\n+0=a,t,1,\n", {}, -1, EntryFault::None},
      {"later section ignored", "[Bases]\n0=a,t,1,\n[Bases]\n1=b,t,1,\n", {"a"}, -1,
       EntryFault::None},
      {"short value fails", "[Bases]\n0=evil.dat,t,14\n1=main.dat,t,1,\n", {}, 0,
       EntryFault::TooFewFields},
      {"missing size fails", "[Bases]\n0=a,t,1,\n1=missing.dat,t\n", {"a"}, 1,
       EntryFault::TooFewFields},
      {"empty name fails", "[Bases]\n0=,t,1,\n", {}, 0, EntryFault::EmptyName},
      {"cut value fails", "[Bases]\n0=" + longName + ",t,1,\n", {}, 0, EntryFault::Cut},
  };
  for (const ListCase& c : cases) {
    std::vector<BasesEntry> entries;
    // Both start at their no-fault values, so a row without a fault also shows that the reader
    // leaves them so.
    int32_t badNumber = -1;
    EntryFault fault = EntryFault::None;
    const EntryListResult result = ReadBasesEntries(c.text, entries, &badNumber, &fault);
    EXPECT_EQ(result, c.badNumber < 0 ? EntryListResult::Ok : EntryListResult::BadEntry) << c.rule;
    EXPECT_EQ(badNumber, c.badNumber) << c.rule;
    EXPECT_EQ(fault, c.fault) << c.rule;
    std::vector<std::string> names;
    // Entries read before a bad one stay in the list: with a good 0 and a bad 1, the result is
    // BadEntry and the list still holds "a".
    for (size_t i = 0; i < entries.size(); ++i) {
      // Keys are asked for in counting order, whatever their order in the text, so number and
      // index agree.
      EXPECT_EQ(entries[i].number, static_cast<int32_t>(i)) << c.rule;
      names.emplace_back(entries[i].name);
    }
    EXPECT_EQ(names, c.names) << c.rule;
  }
}

// What the writer produces reads back through the same rules, entry for entry.
TEST(WriteBasesSection, ReadsBackAsWrittenAndRefusesWhatWouldNot) {
  const std::vector<BasesEntryFields> good = {
      {"main.dat", kText, 1234}, {"sub\\deep\\other.dat", kText, 2147483647u}};
  std::string text;
  ASSERT_TRUE(WriteBasesSection(good, text));
  // The last entry has no line end after it; whoever appends to the text has to add one first.
  EXPECT_EQ(text, "[Bases]\r\n0=main.dat," + kText + ",1234,\r\n1=sub\\deep\\other.dat," + kText +
                      ",2147483647,");
  std::vector<BasesEntry> entries;
  int32_t badNumber = -1;
  EntryFault fault = EntryFault::None;
  // The added line is a comment to the profile rules, so it must not disturb the two entries above
  // it.
  const std::string signedText = text + "\r\n; signature";
  ASSERT_EQ(ReadBasesEntries(signedText, entries, &badNumber, &fault), EntryListResult::Ok);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].name, "sub\\deep\\other.dat");
  EXPECT_EQ(entries[1].size, 2147483647);

  // One bad field is enough to refuse the whole list. The explicit length 9 keeps the zero byte
  // inside the sign text, where the plain literal would end after "zero".
  const std::vector<BasesEntryFields> refused[] = {
      {{"Main.dat", kText, 1}},
      {{"con.dat", kText, 1}},
      {{"a.dat", "with,comma", 1}},
      {{"a.dat", std::string("zero\0byte", 9), 1}},
      {{"a.dat", "line\r\nbreak", 1}},
      {{"a.dat", kText, 2147483648u}},  // read as beyond 32 signed bits: matches no file
  };
  for (const auto& entries : refused) {
    // Preset text shows that a refused list leaves the output as it was, not emptied or half
    // written.
    std::string untouched = "kept";
    EXPECT_FALSE(WriteBasesSection(entries, untouched)) << entries[0].name << " " << entries[0].signText;
    EXPECT_EQ(untouched, "kept");
  }
}

}  // namespace
