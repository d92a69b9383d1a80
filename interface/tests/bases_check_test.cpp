// Quarmel_LockAndCheckContext through the DLL: every result code, every
// trace text, the parsing of [Bases] entries and what stays locked.
#include <windows.h>

#include <gtest/gtest.h>

#include "bases_fixture.h"
#include "index_format.h"
#include "quarmel.h"

namespace {

// Result and traces are taken from one check, so a test can compare the code and the exact list of
// lines together.
struct CheckOutcome {
  int result;
  std::vector<std::string> traces;  // the Trace lines of the check alone
};

// Every case runs on the calling thread and with several workers, with the
// same expectations.
class BasesCheckTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  // The worker count is a global, so each case sets it before its body runs and TearDown puts it
  // back to its initial 0. A count left behind would leak into later tests of the same process.
  void SetUp() override { gCheckWorkers = GetParam(); }
  void TearDown() override { gCheckWorkers = 0; }

  // One Init, check, Done run; checks the start and stop lines around it.
  CheckOutcome Check(const std::wstring& folderArgument) {
    // The trace is cleared after the context exists and read before scoped is destroyed at the
    // return, so only lines written by the check itself end up in the outcome. The context does
    // not outlive this call: tests that look at held locks or resolved names create their own
    // ScopedContext instead.
    ScopedContext scoped;
    EXPECT_EQ(scoped.initResult, kQuarmelOk);
    folder.ClearTrace();
    // Braced initialisation evaluates its elements from left to right, so the check has finished
    // before TraceLines reads the file. A plain function call with the same two arguments would
    // not promise this order.
    CheckOutcome outcome{Quarmel_LockAndCheckContext(scoped.context, folderArgument),
                         folder.TraceLines()};
    return outcome;
  }
  CheckOutcome Check() { return Check(folder.path()); }

  void WriteIndex(const std::vector<std::pair<std::string, std::string>>& entries) {
    folder.WriteSignedIndex(BasesFolder::IndexText(entries));
  }

  std::string Trace(const std::string& format, const std::string& name) {
    return folder.TraceFor(format, name);
  }

  // Built anew for each test and before SetUp; its constructor also directs the trace to a file of
  // its own.
  BasesFolder folder;
};

TEST_P(BasesCheckTest, BadArgumentsGiveMinusOneWithoutTrace) {
  ScopedContext scoped;
  folder.ClearTrace();
  EXPECT_EQ(Quarmel_LockAndCheckContext(nullptr, folder.path()), kQuarmelBadArgument);
  EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, L""), kQuarmelBadArgument);
  EXPECT_TRUE(folder.TraceLines().empty());
}

TEST_P(BasesCheckTest, ListedBasesPassAndStayLockedUntilDone) {
  folder.WriteSignedBase("main.dat", "main base\n");
  // 10000 bytes of content span more than two chunks of 4096 bytes, while main.dat fits in one.
  folder.WriteSignedBase("records.bin", std::string(10000, '\x01'));
  WriteIndex({{"0", folder.EntryFor("main.dat")}, {"1", folder.EntryFor("records.bin")}});
  ToolContext* context = nullptr;
  // The context is handled by hand here because the test has to look at the files both before and
  // after Quarmel_Done.
  ASSERT_EQ(InitContext(&context, nullptr, nullptr), kQuarmelOk);
  EXPECT_EQ(Quarmel_LockAndCheckContext(context, folder.path()), kQuarmelOk);
  EXPECT_FALSE(IsWritable(folder.PathOf("main.dat")));
  EXPECT_FALSE(IsWritable(folder.PathOf("records.bin")));
  EXPECT_TRUE(IsWritable(folder.PathOf("zeq.dnx")));  // the index only during the check
  Quarmel_Done(&context);
  EXPECT_TRUE(IsWritable(folder.PathOf("main.dat")));
  EXPECT_TRUE(IsWritable(folder.PathOf("records.bin")));
  // ClearTrace is not called in this test, so the whole run is compared: the two start lines
  // directly followed by the two stop lines. A successful check adds nothing between them.
  EXPECT_EQ(folder.TraceLines(), TraceRun({}));
}

TEST_P(BasesCheckTest, IndexFailuresAreTracedAndLockNothing) {
  folder.WriteSignedBase("main.dat", "main base\n");
  const std::string text = BasesFolder::IndexText({{"0", folder.EntryFor("main.dat")}});

  // No index at all.
  CheckOutcome outcome = Check();
  EXPECT_EQ(outcome.result, kQuarmelLockFailed);
  EXPECT_EQ(outcome.traces, (std::vector<std::string>{TraceLine("lock xmlname failed\\n")}));

  // An index whose content changed after signing.
  folder.WriteSignedIndex(text);
  std::string bytes;
  {
    FILE* file = _wfopen(folder.PathOf("zeq.dnx").c_str(), L"rb");
    ASSERT_NE(file, nullptr);
    for (int c = fgetc(file); c != EOF; c = fgetc(file)) bytes += static_cast<char>(c);
    fclose(file);
  }
  // Index 2 is the 'a' of "[Bases]"; 0x61 ^ 0x20 = 0x41 turns it into "[BAses]". The length and
  // the section name, apart from letter case, stay the same, so the refusal has to come from the
  // signature.
  bytes[2] ^= 0x20;
  folder.WriteRaw("zeq.dnx", bytes);
  outcome = Check();
  EXPECT_EQ(outcome.result, kQuarmelBadSignature);
  EXPECT_EQ(outcome.traces, (std::vector<std::string>{TraceLine("invalid xmlname sign\\n")}));
  EXPECT_TRUE(IsWritable(folder.PathOf("main.dat")));

  // An index without a signature line.
  folder.WriteRaw("zeq.dnx", text);
  outcome = Check();
  EXPECT_EQ(outcome.result, kQuarmelBadSignature);
  EXPECT_EQ(outcome.traces, (std::vector<std::string>{TraceLine("invalid xmlname sign\\n")}));
}

TEST_P(BasesCheckTest, IndexWithoutEntriesPasses) {
  // In turn: another section, a list that starts at 1, an empty value at 0, and keys that equal 0
  // as numbers but not as text. The value "x,y,1," names a file that does not exist, so reading it
  // by mistake would give a lock failure instead of kQuarmelOk.
  const std::string cases[] = {
      "[Other]\r\n0=x,y,1,\r\n",
      BasesFolder::IndexText({{"1", "x,y,1,"}}),
      BasesFolder::IndexText({{"0", ""}, {"1", "x,y,1,"}}),
      BasesFolder::IndexText({{"00", "x,y,1,"}, {"+0", "x,y,1,"}}),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    folder.WriteSignedIndex(text);
    const CheckOutcome outcome = Check();
    EXPECT_EQ(outcome.result, kQuarmelOk);
    EXPECT_TRUE(outcome.traces.empty());
  }
}

// Keys are taken as 0, 1, 2 and so on until one is absent. Key 2 is absent here, so the list has
// two bases; if key 3 were still read, its missing file would turn the result into
// kQuarmelLockFailed.
TEST_P(BasesCheckTest, ListEndsAtTheFirstMissingKey) {
  folder.WriteSignedBase("a.dat", "a\n");
  folder.WriteSignedBase("b.dat", "b\n");
  // Key 3 is beyond the gap and names a missing file.
  WriteIndex({{"0", folder.EntryFor("a.dat")},
              {"1", folder.EntryFor("b.dat")},
              {"3", "missing.dat,text,5,"}});
  ScopedContext scoped;
  folder.ClearTrace();
  EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), kQuarmelOk);
  EXPECT_TRUE(folder.TraceLines().empty());
  EXPECT_FALSE(IsWritable(folder.PathOf("a.dat")));
  EXPECT_FALSE(IsWritable(folder.PathOf("b.dat")));
}

// A listed value that is no entry makes the index's content wrong: the check
// fails as for a bad index signature, before any base is locked, and never
// passes over the entry.
TEST_P(BasesCheckTest, EntryThatDoesNotParseFailsTheIndex) {
  folder.WriteSignedBase("good.dat", "good\n");
  const std::string goodText = folder.SignTextOf("good.dat");
  const struct {
    const char* what;
    std::string value;
  } cases[] = {
      {"no comma after the size", "evil.dat," + goodText + ",14"},
      {"no size", "missing.dat," + goodText},
      {"name only", "missing.dat"},
      {"empty name", "," + goodText + ",14,"},
      {"size without digits", "good.dat," + goodText + ",abc,"},
      {"empty size", "good.dat," + goodText + ",,"},
      {"name cut before its comma", std::string(4100, 'n') + "," + goodText + ",14,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The bad value is tried as the first entry and behind a good one. For key "1" the list
    // becomes good, bad, good under the keys 0, 1, 2, which shows that a good entry before the bad
    // one is not enough to pass.
    for (const char* key : {"0", "1"}) {
      std::vector<std::pair<std::string, std::string>> entries;
      if (std::string(key) == "1") entries.push_back({"0", folder.EntryFor("good.dat")});
      entries.push_back({key, c.value});
      // entries.size() is the next free key, 1 or 2, so the numbering has no gap and a valid entry
      // always follows the bad one. Skipping the bad entry would therefore end in kQuarmelOk and
      // be noticed.
      entries.push_back({std::to_string(entries.size()), folder.EntryFor("good.dat")});
      WriteIndex(entries);
      const CheckOutcome outcome = Check();
      EXPECT_EQ(outcome.result, kQuarmelBadSignature);
      EXPECT_EQ(outcome.traces, (std::vector<std::string>{TraceLine("invalid xmlname sign\\n")}));
      EXPECT_TRUE(IsWritable(folder.PathOf("good.dat")));
    }
  }
}

// The index's size limit holds before a byte of the index is read: one byte
// above it is refused with its own trace, the limit itself is read (and,
// unsigned, refused for its signature).
TEST_P(BasesCheckTest, IndexAboveTheSizeLimitIsRefusedUnread) {
  for (const uint32_t size : {kMaxIndexBytes + 1, kMaxIndexBytes}) {
    SCOPED_TRACE(size);
    // "[Bases]\r\n" is 9 bytes long, so the file has exactly size bytes.
    folder.WriteRaw("zeq.dnx", "[Bases]\r\n" + std::string(size - 9, 'x'));
    const CheckOutcome outcome = Check();
    const bool above = size > kMaxIndexBytes;
    EXPECT_EQ(outcome.result, above ? kQuarmelLockFailed : kQuarmelBadSignature);
    EXPECT_EQ(outcome.traces, (std::vector<std::string>{TraceLine(above ? "xmlname too large\\n"
                                                                         : "invalid xmlname sign\\n")}));
  }
}

TEST_P(BasesCheckTest, FailingEntriesGiveTheirCodeAndTrace) {
  folder.WriteSignedBase("good.dat", "good\n");
  const std::string goodText = folder.SignTextOf("good.dat");
  const std::string goodSize = std::to_string(folder.SizeOf("good.dat"));
  // tolower and toupper need the value as unsigned char, since a negative char is outside their
  // range. The lowered text is used if it differs from the original, otherwise the raised one; a
  // text without letters would make both equal to it, which the assertion rules out.
  std::string lowered = goodText;
  for (char& c : lowered) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  std::string raised = goodText;
  for (char& c : raised) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  const std::string caseChanged = lowered != goodText ? lowered : raised;
  ASSERT_NE(caseChanged, goodText);

  folder.WriteRaw("empty.dat", "");
  // One content byte changed under the original signature line.
  const std::string tampered = folder.WriteSignedBase("tampered.dat", "tampered\n");
  // Only the 'e' becomes 'E'; length, signature text and closing bytes are kept. The file has 9 +
  // 4 + 58 + 2 = 73 bytes, and the size is taken after this write, so the entry's text and size
  // both match and only the content can be refused.
  folder.WriteRaw("tampered.dat", "tampEred\n\r\n; " + tampered + "\xad\xad");
  const std::string tamperedSize = std::to_string(folder.SizeOf("tampered.dat"));

  struct Case {
    const char* what;
    std::string value;
    int result;
    std::string trace;
    std::string file;  // the file the trace names
  };
  // Each row is wrong in one respect, so the code shows which test refused it. The two sizes
  // beyond 32 bits have the true size in their low 32 bits: for 69 bytes they are 4294967365 and
  // -4294967227, and both become 69 when cut to 32 bits. A parser that wraps would accept them;
  // the expected result is kQuarmelBadSize.
  const Case cases[] = {
      {"missing file", "missing.dat," + goodText + ",5,", kQuarmelLockFailed,
       "lock file failed %s\\n", "missing.dat"},
      {"empty file cannot be locked", "empty.dat,x,0,", kQuarmelLockFailed,
       "lock file failed %s (object exist)\\n", "empty.dat"},
      {"size one too small", "good.dat," + goodText + "," +
           std::to_string(folder.SizeOf("good.dat") - 1) + ",", kQuarmelBadSize,
       "invalid file size %s\\n", "good.dat"},
      {"negative size", "good.dat," + goodText + ",-1,", kQuarmelBadSize,
       "invalid file size %s\\n", "good.dat"},
      {"size beyond 32 bits by 2^32", "good.dat," + goodText + "," +
           std::to_string(4294967296ull + folder.SizeOf("good.dat")) + ",", kQuarmelBadSize,
       "invalid file size %s\\n", "good.dat"},
      {"size beyond 32 bits, negative", "good.dat," + goodText + ",-" +
           std::to_string(4294967296ull - folder.SizeOf("good.dat")) + ",", kQuarmelBadSize,
       "invalid file size %s\\n", "good.dat"},
      {"signature text in other letter case", "good.dat," + caseChanged + "," + goodSize + ",",
       kQuarmelBadSignature, "invalid file sign %s\\n", "good.dat"},
      {"signature text of another file", "good.dat," + tampered + "," + goodSize + ",",
       kQuarmelBadSignature, "invalid file sign %s\\n", "good.dat"},
      {"content changed after signing", "tampered.dat," + tampered + "," + tamperedSize + ",",
       kQuarmelBadSignature, "invalid file sign %s\\n", "tampered.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteIndex({{"0", c.value}});
    const CheckOutcome outcome = Check();
    EXPECT_EQ(outcome.result, c.result);
    // The list holds one line, so a failing entry must be reported once and with no further
    // message.
    EXPECT_EQ(outcome.traces, (std::vector<std::string>{Trace(c.trace, c.file)}));
    EXPECT_TRUE(IsWritable(folder.PathOf("good.dat")));
  }
}

TEST_P(BasesCheckTest, FileHeldWithoutReadSharingExists) {
  folder.WriteSignedBase("busy.dat", "busy\n");
  WriteIndex({{"0", folder.EntryFor("busy.dat")}});
  // Share mode 0 makes every other open of the file fail while the handle is held. The file is
  // there but cannot be locked, which is why the trace carries "(object exist)", unlike that of a
  // missing file.
  HANDLE holder = CreateFileW(folder.PathOf("busy.dat").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const CheckOutcome outcome = Check();
  // Closed before the expectations and the fixture's clean-up, because DeleteFileW cannot remove
  // the file while this handle is open.
  CloseHandle(holder);
  EXPECT_EQ(outcome.result, kQuarmelLockFailed);
  EXPECT_EQ(outcome.traces, (std::vector<std::string>{
                                Trace("lock file failed %s (object exist)\\n", "busy.dat")}));
}

TEST_P(BasesCheckTest, SizeIsReadLikeAtoi) {
  folder.WriteSignedBase("main.dat", "main base\n");
  const std::string text = folder.SignTextOf("main.dat");
  const std::string size = std::to_string(folder.SizeOf("main.dat"));
  // Leading blanks, a tab, a plus sign and leading zeros are accepted, and reading stops at the
  // first character that is no digit: for a size of 74, "74abc" and "74 7" both give 74. "00074"
  // is decimal, not octal.
  const std::string sizes[] = {size, " " + size, "\t" + size, size + "abc", "+" + size,
                               size + " 7", "000" + size};
  for (const std::string& listed : sizes) {
    SCOPED_TRACE(listed);
    // Fields behind the comma that ends the size are ignored.
    WriteIndex({{"0", "main.dat," + text + "," + listed + ",more,fields"}});
    EXPECT_EQ(Check().result, kQuarmelOk);
  }
}

TEST_P(BasesCheckTest, FailedEntryEndsTheListAndEarlierBasesStayLocked) {
  folder.WriteSignedBase("first.dat", "first\n");
  folder.WriteSignedBase("second.dat", "second\n");
  folder.WriteSignedBase("third.dat", "third\n");
  WriteIndex({{"0", folder.EntryFor("first.dat")},
              {"1", "second.dat," + folder.SignTextOf("second.dat") + ",1,"},
              {"2", folder.EntryFor("third.dat")}});
  ScopedContext scoped;
  folder.ClearTrace();
  EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), kQuarmelBadSize);
  EXPECT_EQ(folder.TraceLines(),
            (std::vector<std::string>{Trace("invalid file size %s\\n", "second.dat")}));
  EXPECT_FALSE(IsWritable(folder.PathOf("first.dat")));
  // The base that failed is let go, while first.dat, which passed before it, stays locked and can
  // be looked up.
  EXPECT_TRUE(IsWritable(folder.PathOf("second.dat")));
  std::wstring fullPath;
  EXPECT_EQ(Quarmel_GetFullFileName(scoped.context, L"first.dat", fullPath), kQuarmelOk);
  // third.dat is valid and listed, so not finding it proves that nothing behind the failed entry
  // was taken into the context.
  EXPECT_EQ(Quarmel_GetFullFileName(scoped.context, L"third.dat", fullPath), kQuarmelNotFound);
}

TEST_P(BasesCheckTest, FolderFormsGiveTheSamePaths) {
  WriteIndex({{"0", "missing.dat,x,1,"}});
  // The three forms must lead to the same traced path, with exactly one separator between folder
  // and file name; a trailing slash that was kept or doubled would change the trace line.
  const std::wstring forms[] = {folder.path(), folder.path() + L"\\", folder.path() + L"/"};
  for (const std::wstring& form : forms) {
    SCOPED_TRACE(Utf8(form));
    const CheckOutcome outcome = Check(form);
    EXPECT_EQ(outcome.result, kQuarmelLockFailed);
    EXPECT_EQ(outcome.traces,
              (std::vector<std::string>{Trace("lock file failed %s\\n", "missing.dat")}));
  }
}

// The list must come from the index that was verified, also when the host
// names the folder relative to its current folder: the profile reader looks
// for a bare file name in the Windows folder, but the index path always
// holds the folder's backslash.
// A relative folder is made absolute as the check starts: the lookup hands
// out the absolute path of the file it locked, which a later change of the
// current folder does not move, whatever the relative form.
TEST_P(BasesCheckTest, RelativeFolderReadsTheVerifiedIndex) {
  folder.WriteSignedBase("main.dat", "main base\n");
  WriteIndex({{"0", folder.EntryFor("main.dat")}});
  const std::wstring parent = folder.path().substr(0, folder.path().rfind(L'\\'));
  const std::wstring relative = folder.path().substr(parent.size() + 1);
  const std::wstring mainPath = folder.path() + L"\\main.dat";
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  const std::wstring relatives[] = {relative, L".\\" + relative, relative + L"\\",
                                    L" " + relative, relative + L"\\sub\\..",
                                    L"..\\" + relative};
  for (const std::wstring& argument : relatives) {
    SCOPED_TRACE(Utf8(argument));
    // "..\\name" is read from inside the folder, the others from its parent.
    const bool up = argument.compare(0, 2, L"..") == 0;
    ASSERT_TRUE(SetCurrentDirectoryW(up ? folder.path().c_str() : parent.c_str()));
    ScopedContext scoped;
    EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, argument), kQuarmelOk);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.path().c_str()));
    std::wstring fullPath;
    EXPECT_EQ(Quarmel_GetFullFileName(scoped.context, L"main.dat", fullPath), kQuarmelOk);
    EXPECT_EQ(fullPath, mainPath);
    EXPECT_FALSE(IsWritable(mainPath));
    std::wstring failure;
    EXPECT_EQ(Quarmel_GetCheckFailure(scoped.context, failure), kQuarmelOk);
    EXPECT_EQ(failure, L"");
  }
  // A failure names the index by its absolute path too.
  ASSERT_TRUE(SetCurrentDirectoryW(parent.c_str()));
  {
    ScopedContext scoped;
    EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, relative + L"\\none"), kQuarmelLockFailed);
    std::wstring failure;
    EXPECT_EQ(Quarmel_GetCheckFailure(scoped.context, failure), kQuarmelOk);
    EXPECT_EQ(failure, L"index-missing\t" + folder.path() + L"\\none\\zeq.dnx");
  }
  SetCurrentDirectoryW(previous);
}

TEST_P(BasesCheckTest, ListedNameIsLoweredAndNormalised) {
  folder.WriteSignedBase("sub\\main.dat", "in a subfolder\n");
  const std::string entry = folder.EntryFor("sub\\main.dat");
  // Only the name is replaced; everything from the first comma on, signature text and size, is
  // kept. "Sub/Main.DAT" has to arrive as "sub\main.dat", and the lookup below then finds it by
  // its bare file name.
  WriteIndex({{"0", "Sub/Main.DAT" + entry.substr(entry.find(','))}});
  ScopedContext scoped;
  ASSERT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), kQuarmelOk);
  std::wstring fullPath;
  EXPECT_EQ(Quarmel_GetFullFileName(scoped.context, L"main.dat", fullPath), kQuarmelOk);
  EXPECT_EQ(fullPath, folder.path() + L"\\sub\\main.dat");
}

TEST_P(BasesCheckTest, SecondCheckStartsAfresh) {
  BasesFolder other;  // takes over the trace file; both folders are ours
  folder.WriteSignedBase("old.dat", "old\n");
  folder.WriteSignedBase("bad.dat", "bad\n");
  // The first list locks old.dat and then fails at bad.dat, so the second check starts from a
  // context that a failed check left partly filled.
  folder.WriteSignedIndex(BasesFolder::IndexText(
      {{"0", folder.EntryFor("old.dat")}, {"1", "bad.dat," + folder.SignTextOf("bad.dat") + ",1,"}}));
  other.WriteSignedBase("new.dat", "new\n");
  other.WriteSignedIndex(BasesFolder::IndexText({{"0", other.EntryFor("new.dat")}}));

  // Declared last and so destroyed first: the context ends while both folders still exist, and
  // their files can then be deleted.
  ScopedContext scoped;
  EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), kQuarmelBadSize);
  EXPECT_FALSE(IsWritable(folder.PathOf("old.dat")));
  EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, other.path()), kQuarmelOk);
  // The second check on the same context has released the lock from the first; the lookups below
  // show that the names were replaced as well.
  EXPECT_TRUE(IsWritable(folder.PathOf("old.dat")));
  EXPECT_FALSE(IsWritable(other.PathOf("new.dat")));
  std::wstring fullPath;
  EXPECT_EQ(Quarmel_GetFullFileName(scoped.context, L"old.dat", fullPath), kQuarmelNotFound);
  EXPECT_EQ(Quarmel_GetFullFileName(scoped.context, L"new.dat", fullPath), kQuarmelOk);
}

// A comment line just before the signature lines opens like a signature line;
// the index must verify wherever the 4096-byte chunk border falls in it.
TEST_P(BasesCheckTest, CommentLineBeforeSignatureIsAccepted) {
  folder.WriteSignedBase("main.dat", "main base\n");
  const std::string head = BasesFolder::IndexText({{"0", folder.EntryFor("main.dat")}}) +
                           "[Padding]\r\npad=";
  const std::string comment = "\r\n; x";
  // Offsets of the comment's "\r\n; " from the chunk border at 4096: the
  // border inside the first signature line, and exactly at its start.
  for (size_t before : {size_t{30}, comment.size(), size_t{63}, size_t{64}}) {
    SCOPED_TRACE(before);
    // The comment line starts at offset 4096 - before, and the signed text ends 5 bytes later.
    // With 30 it starts at 4066 and the text ends at 4071; with 5 the text ends exactly at 4096.
    // With 64, a signature line's length, 64 bytes counted from the comment end at the border, and
    // with 63 one byte past it. The head must stay shorter than 4032 bytes, or the unsigned
    // subtraction wraps.
    const size_t padding = 4096 - before - head.size();
    folder.WriteSignedIndex(head + std::string(padding, 'p') + comment);
    EXPECT_EQ(Check().result, kQuarmelOk);
  }
}

INSTANTIATE_TEST_SUITE_P(Workers, BasesCheckTest, ::testing::ValuesIn(WorkerCounts()),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           // The name becomes part of the test's name, where gtest permits only
                           // letters, digits and underscores and demands that it be unique.
                           return WorkersName(info.param);
                         });

}  // namespace
