/*
 * Tests the optional [Release] section, which carries a serial and an expiry beside the entry
 * list. Times are parsed and formatted, the section is read strictly and appended after [Bases],
 * and a verdict is taken from the read result, the clock and a minimum serial. The strictness
 * differs on purpose of result from the entry reader: a section that is there but not exact is
 * Malformed, never treated as Absent.
 */
#include "release_section.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "index_format.h"

namespace {

// Counted in units of 100 ns since 1601, as in a Windows FILETIME: 10042 days of 864000000000
// units after 2000-01-01, which is 125911584000000000.
constexpr uint64_t k2027June30 = 134587872000000000;  // 2027-06-30T00:00:00Z
// Ends without a line break, so each text that adds a section begins with its own.
const std::string kBases = "[Bases]\r\n0=a.dat,t,1,";

// The form has fixed width and accepts years 2000 to 9999 in UTC with a capital T and Z. One
// second is 10000000 units, so noon adds 12 * 3600 * 10000000 = 432000000000. 2000 is a leap year
// and 2100 is not, which the two 29 February rows check.
TEST(ReleaseTime, StrictFormAndCalendar) {
  const struct {
    const char* text;
    bool ok;
    uint64_t fileTime;
  } cases[] = {
      {"2027-06-30T00:00:00Z", true, k2027June30},
      {"2000-01-01T00:00:00Z", true, 125911584000000000},
      {"2024-02-29T00:00:00Z", true, 133536384000000000},
      {"2027-06-30T00:00:01Z", true, k2027June30 + 10000000},
      {"9999-12-31T23:59:59Z", true, 2650467743990000000},
      {"2000-02-29T12:00:00Z", true, 125962560000000000 + 432000000000},
      {"2100-02-29T00:00:00Z", false, 0},  // not a leap year
      {"2027-04-31T00:00:00Z", false, 0},
      {"2027-13-01T00:00:00Z", false, 0},
      {"2027-00-01T00:00:00Z", false, 0},
      {"2027-06-00T00:00:00Z", false, 0},
      {"2027-06-30T24:00:00Z", false, 0},
      {"2027-06-30T23:60:00Z", false, 0},
      {"2027-06-30T23:59:60Z", false, 0},  // no leap second
      {"1999-12-31T23:59:59Z", false, 0},
      {"2027-06-30t00:00:00Z", false, 0},
      {"2027-06-30T00:00:00z", false, 0},
      {"2027-06-30T00:00:00", false, 0},
      {"2027-06-30T00:00:00+00:00", false, 0},
      {"2027-06-30 00:00:00Z", false, 0},
      {"2027-6-30T00:00:00Z", false, 0},
      {"+027-06-30T00:00:00Z", false, 0},
      {"2027-06-30T00:00:00.0Z", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    uint64_t fileTime = 0;
    EXPECT_EQ(ParseReleaseTime(c.text, &fileTime), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(fileTime, c.fileTime) << c.text;
    // Each accepted time has one spelling, so formatting must return the very text that was
    // parsed.
    EXPECT_EQ(FormatReleaseTime(fileTime), c.text);
  }
  // What no text reads as is not written either.
  EXPECT_EQ(FormatReleaseTime(k2027June30 + 1), "");
  // One second before the first time that can be written, then one second after the last.
  EXPECT_EQ(FormatReleaseTime(125911584000000000 - 10000000), "");
  EXPECT_EQ(FormatReleaseTime(2650467743990000000 + 10000000), "");
  // Zero, which stands for no expiry in a release, has no text form either.
  EXPECT_EQ(FormatReleaseTime(0), "");
}

struct SectionCase {
  const char* rule;
  std::string text;
  ReleaseRead read;
  // Checked only when the read is Ok; the zeros in the other rows are fillers.
  uint64_t serial;
  uint64_t expires;
};

// Absent means that no header names this section. Headers that the looser profile rules would
// match, such as [release] or [ Release ], are Malformed, while [Release]x] names another section,
// since a name runs to the last bracket. Inside the section, blank lines are allowed, but
// comments, unknown keys, repeats and blanks around a key or value are not.
TEST(ReadIndexRelease, StrictSection) {
  // Begins with its own line break, so it can be added twice to make the repeated key.
  const std::string expires = "\r\nExpires=2027-06-30T00:00:00Z";
  const SectionCase cases[] = {
      {"none", kBases, ReleaseRead::Absent, 0, 0},
      {"another section", kBases + "\r\n[Other]\r\nSerial=x", ReleaseRead::Absent, 0, 0},
      {"serial and expiry", kBases + "\r\n[Release]\r\nSerial=7" + expires, ReleaseRead::Ok, 7,
       k2027June30},
      {"serial alone, line end after", kBases + "\r\n[Release]\r\nSerial=0\r\n", ReleaseRead::Ok,
       0, 0},
      {"keys in either order, blank lines", kBases + "\r\n[Release]\r\n\r\nExpires=2027-06-30T00:00:00Z\n\nSerial=18446744073709551615\r\n  \r\n",
       ReleaseRead::Ok, UINT64_MAX, k2027June30},
      {"before [Bases], ended by it", "[Release]\r\nSerial=3\r\n" + kBases, ReleaseRead::Ok, 3, 0},
      {"lines before any section are not its", "Serial=x\r\n[Release]\r\nSerial=3",
       ReleaseRead::Ok, 3, 0},
      {"no serial", kBases + "\r\n[Release]" + expires, ReleaseRead::Malformed, 0, 0},
      {"empty", kBases + "\r\n[Release]\r\n", ReleaseRead::Malformed, 0, 0},
      {"serial twice", kBases + "\r\n[Release]\r\nSerial=7\r\nSerial=7", ReleaseRead::Malformed,
       0, 0},
      {"expiry twice", kBases + "\r\n[Release]\r\nSerial=7" + expires + expires,
       ReleaseRead::Malformed, 0, 0},
      {"serial above 2^64 - 1", kBases + "\r\n[Release]\r\nSerial=18446744073709551616",
       ReleaseRead::Malformed, 0, 0},
      {"leading zero", kBases + "\r\n[Release]\r\nSerial=07", ReleaseRead::Malformed, 0, 0},
      {"sign", kBases + "\r\n[Release]\r\nSerial=+7", ReleaseRead::Malformed, 0, 0},
      {"empty serial", kBases + "\r\n[Release]\r\nSerial=", ReleaseRead::Malformed, 0, 0},
      {"blank before the value", kBases + "\r\n[Release]\r\nSerial= 7", ReleaseRead::Malformed,
       0, 0},
      {"blank before the key", kBases + "\r\n[Release]\r\n Serial=7", ReleaseRead::Malformed, 0,
       0},
      {"blank at the end", kBases + "\r\n[Release]\r\nSerial=7 ", ReleaseRead::Malformed, 0, 0},
      {"quoted", kBases + "\r\n[Release]\r\nSerial=\"7\"", ReleaseRead::Malformed, 0, 0},
      {"zero byte after the value", kBases + "\r\n[Release]\r\nSerial=7" + std::string(1, '\0'),
       ReleaseRead::Malformed, 0, 0},
      {"key in another case", kBases + "\r\n[Release]\r\nserial=7", ReleaseRead::Malformed, 0, 0},
      {"unknown key", kBases + "\r\n[Release]\r\nSerial=7\r\nChannel=beta",
       ReleaseRead::Malformed, 0, 0},
      {"comment", kBases + "\r\n[Release]\r\nSerial=7\r\n; note", ReleaseRead::Malformed, 0, 0},
      {"bad expiry", kBases + "\r\n[Release]\r\nSerial=7\r\nExpires=2027-06-31T00:00:00Z",
       ReleaseRead::Malformed, 0, 0},
      {"section in lower case", kBases + "\r\n[release]\r\nSerial=7", ReleaseRead::Malformed, 0,
       0},
      {"section with blanks", kBases + "\r\n[ Release ]\r\nSerial=7", ReleaseRead::Malformed, 0,
       0},
      {"section with a tail", kBases + "\r\n[Release]x]\r\nSerial=7", ReleaseRead::Absent, 0, 0},
      {"section with blanks around the line", kBases + "\r\n [Release] \r\nSerial=7",
       ReleaseRead::Malformed, 0, 0},
      {"a second section", kBases + "\r\n[Release]\r\nSerial=7\r\n[RELEASE]\r\nSerial=9",
       ReleaseRead::Malformed, 0, 0},
  };
  for (const SectionCase& c : cases) {
    // The marks show whether a failed read writes to its output: the serial must still be 99 after
    // Absent or Malformed.
    IndexRelease release{99, 99};
    EXPECT_EQ(ReadIndexRelease(c.text, release), c.read) << c.rule;
    if (c.read != ReleaseRead::Ok) {
      EXPECT_EQ(release.serial, 99u) << c.rule;
      continue;
    }
    EXPECT_EQ(release.serial, c.serial) << c.rule;
    EXPECT_EQ(release.expires, c.expires) << c.rule;
  }
}

// The tool writes the section after [Bases]: it reads back as written, and
// the entry list is the one [Bases] alone gives, as every older library
// reads it.
TEST(AppendReleaseSection, ReadsBackAndLeavesTheEntriesAlone) {
  std::string bases;
  ASSERT_TRUE(WriteBasesSection({{"a.dat", "t", 1}, {"sub\\b.dat", "u", 2}}, bases));
  // Covers no expiry with the lowest and the highest serial, and a serial with an expiry. A zero
  // expiry must be written so that it reads back as zero, although it has no time text.
  for (const IndexRelease& release :
       {IndexRelease{0, 0}, IndexRelease{12, k2027June30}, IndexRelease{UINT64_MAX, 0}}) {
    std::string text = bases;
    ASSERT_TRUE(AppendReleaseSection(release, text));
    IndexRelease read;
    ASSERT_EQ(ReadIndexRelease(text, read), ReleaseRead::Ok);
    EXPECT_EQ(read.serial, release.serial);
    EXPECT_EQ(read.expires, release.expires);

    std::vector<BasesEntry> withSection, without;
    int32_t bad = -1;
    EntryFault fault = EntryFault::None;
    // The entry reader is run with and without the section; it has to stop at the end of [Bases]
    // and yield the same fields both times.
    ASSERT_EQ(ReadBasesEntries(text, withSection, &bad, &fault), EntryListResult::Ok);
    ASSERT_EQ(ReadBasesEntries(bases, without, &bad, &fault), EntryListResult::Ok);
    ASSERT_EQ(withSection.size(), 2u);
    ASSERT_EQ(withSection.size(), without.size());
    for (size_t i = 0; i < without.size(); ++i) {
      EXPECT_EQ(withSection[i].name, without[i].name);
      EXPECT_EQ(withSection[i].signText, without[i].signText);
      EXPECT_EQ(withSection[i].size, without[i].size);
    }
  }
  // A [Release] line numbered like an entry is no entry.
  std::vector<BasesEntry> entries;
  int32_t bad = -1;
  EntryFault fault = EntryFault::None;
  // Key 2 is the next number the reader looks for, so it would be taken as a third entry if the
  // search ran on into [Release].
  ASSERT_EQ(ReadBasesEntries(bases + "\r\n[Release]\r\nSerial=1\r\n2=c.dat,t,3,", entries, &bad,
                             &fault),
            EntryListResult::Ok);
  EXPECT_EQ(entries.size(), 2u);

  std::string text = bases;
  // The expiry lies 100 ns past a whole second and so cannot be written; the append must fail and
  // leave the text unchanged.
  EXPECT_FALSE(AppendReleaseSection(IndexRelease{1, k2027June30 + 1}, text));
  EXPECT_EQ(text, bases);
}

// The one decision the library and the publisher's check both take: the
// order of the refusals and the edges of expiry and the minimum serial.
TEST(JudgeRelease, RefusesInOrder) {
  // Serial 7, expiring at tick 1000; small numbers do here because the verdict only compares them.
  const IndexRelease release{7, 1000};
  const IndexRelease noExpiry{7, 0};
  const struct {
    const char* name;
    ReleaseRead read;
    IndexRelease release;
    // Both edges are tested. The release is good at 999 and expired at 1000, so expiry begins at
    // the stated tick; serial 7 passes a minimum of 7 and is stale at 8.
    uint64_t now, minimum;
    // Decides how an absent section is judged: when set, it is Missing even if a minimum is given
    // too; when not set, a minimum of 1 makes it Stale and a minimum of 0 lets it pass.
    bool required;
    ReleaseVerdict verdict;
  } cases[] = {
      {"malformed, whatever else", ReleaseRead::Malformed, release, 0, 0, false,
       ReleaseVerdict::Malformed},
      {"absent, nothing asked", ReleaseRead::Absent, {}, 0, 0, false, ReleaseVerdict::Accepted},
      {"absent under strong keys", ReleaseRead::Absent, {}, 0, 5, true, ReleaseVerdict::Missing},
      {"absent below a host's minimum", ReleaseRead::Absent, {}, 0, 1, false,
       ReleaseVerdict::Stale},
      {"before its expiry", ReleaseRead::Ok, release, 999, 7, true, ReleaseVerdict::Accepted},
      {"at its expiry", ReleaseRead::Ok, release, 1000, 0, false, ReleaseVerdict::Expired},
      {"expired and stale: expired", ReleaseRead::Ok, release, 1000, 8, false,
       ReleaseVerdict::Expired},
      {"below the minimum", ReleaseRead::Ok, release, 999, 8, false, ReleaseVerdict::Stale},
      {"no expiry, any clock", ReleaseRead::Ok, noExpiry, UINT64_MAX, 7, false,
       ReleaseVerdict::Accepted},
  };
  // Rows with two grounds for refusal fix the order: tick 1000 with minimum 8 is both expired and
  // stale, and Expired must be the answer.
  for (const auto& c : cases) {
    EXPECT_EQ(JudgeRelease(c.read, c.release, c.now, c.minimum, c.required), c.verdict) << c.name;
  }
}

}  // namespace
