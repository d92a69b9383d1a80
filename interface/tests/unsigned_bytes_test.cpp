// Bytes appended after a genuine signature line that no signature covers:
// a line-shaped record whose text holds line breaks or a zero byte is no
// signature line, so the file that ends with one is not signed. Neither the
// profile reader's view of the index nor a base's last-line text can be
// changed that way, while lines of other keys in ordinary characters keep
// working. Through the DLL.
#include <windows.h>

#include <gtest/gtest.h>

#include "bases_fixture.h"
#include "quarmel.h"
#include "test_signer.h"

namespace {

class UnsignedBytesTest : public ::testing::Test {
 protected:
  // Runs one check and, before its context ends, checks which files it holds.
  int Check(const std::vector<std::string>& heldNames, const std::vector<std::string>& freeNames) {
    ScopedContext scoped;
    folder.ClearTrace();
    const int result = Quarmel_LockAndCheckContext(scoped.context, folder.path());
    traces = folder.TraceLines();
    for (const std::string& name : heldNames) EXPECT_FALSE(IsWritable(folder.PathOf(name))) << name;
    for (const std::string& name : freeNames) EXPECT_TRUE(IsWritable(folder.PathOf(name))) << name;
    return result;
  }

  BasesFolder folder;
  std::vector<std::string> traces;
};

// An entry injected by a line appended to a genuinely signed index: whatever
// it names, the index is no longer signed.
TEST_F(UnsignedBytesTest, LineInjectedIntoTheIndexUnsignsIt) {
  folder.WriteSignedBase("main.dat", "main base\n");
  folder.WriteRaw("old.dat", std::string(140, 'o'));
  const std::string index = SignContent(
      BasesFolder::IndexText({{"0", folder.EntryFor("main.dat")}}), {&DevelopmentKey()});
  const std::string injected[] = {
      "\r\n1=old.dat,,140,",
      "\n1=old.dat,,140,",
      "\r1=old.dat,,140,",
      "\r\n1=..\\elsewhere\\x.dat,,140,",
      "\r\n1=zeq.dnx,,1000,",
      std::string("\r\n1=old.dat,,140,\0", 18),
  };
  for (const std::string& text : injected) {
    SCOPED_TRACE(text);
    folder.WriteRaw("zeq.dnx", index + LineShape(text));
    EXPECT_EQ(Check({}, {"main.dat", "old.dat", "zeq.dnx"}), kQuarmelBadSignature);
    EXPECT_EQ(traces, std::vector<std::string>{TraceLine("invalid xmlname sign\\n")});
  }
}

// A base whose genuine line is followed by one whose text starts with a zero
// byte no longer ends in a signature line, so it cannot match an empty text.
TEST_F(UnsignedBytesTest, ZeroByteLineCannotGiveAnEmptyLastText) {
  folder.WriteSignedBase("main.dat", "main base\n");
  const std::string old = SignContent("old base\n", {&DevelopmentKey()});
  const std::string tails[] = {
      LineShape(std::string(1, '\0')),
      LineShape(std::string("\0abc", 4)),
      LineShape("\r\n"),
  };
  for (const std::string& tail : tails) {
    SCOPED_TRACE(tail.substr(4, 4));
    folder.WriteRaw("old.dat", old + tail);
    // The text cut at its first zero byte or line break is empty.
    folder.WriteSignedIndex(BasesFolder::IndexText(
        {{"0", folder.EntryFor("main.dat")},
         {"1", "old.dat,," + std::to_string(folder.SizeOf("old.dat")) + ","}}));
    EXPECT_EQ(Check({"main.dat"}, {"old.dat"}), kQuarmelBadSignature);
    EXPECT_EQ(traces, std::vector<std::string>{folder.TraceFor("invalid file sign %s\\n", "old.dat")});
  }
}

// Lines of another key in ordinary characters are ignored, also as
// the last line of a base whose listed text is theirs.
TEST_F(UnsignedBytesTest, OtherKeysLinesStillWork) {
  const TestKey other = MakeTestKey(31);
  folder.WriteRaw("both.dat", SignContent("base signed twice\n", {&DevelopmentKey(), &other}));
  const std::string index =
      SignContent(BasesFolder::IndexText({{"0", folder.EntryFor("both.dat")}}), {&DevelopmentKey()});
  folder.WriteRaw("zeq.dnx", index + SignatureLine(other, "another content") + LineShape("~ok"));
  EXPECT_EQ(Check({"both.dat"}, {"zeq.dnx"}), kQuarmelOk);
  EXPECT_TRUE(traces.empty());
}

}  // namespace
