// Attacks on a bases folder through the exports, as someone who controls
// every byte of the folder would try them: odd index texts and entries,
// lines of other keys in the trailing runs, odd folder arguments and
// lookups, repeated checks, and the folder swapped by another process while
// the list is being read. Whatever the outcome, a check that returns 0 must
// mean that every path the lookup hands out is held, verifies with the
// built-in key, and has a size and last-line text that the verified index
// lists. The library's code and the exports' source are linked in so that
// the swap can run from the verification library's allocator hook.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bases_fixture.h"
#include "builtin_keys.h"
#include "context_values.h"
#include "quarmel.h"
#include "sign.h"
#include "test_signer.h"

namespace {

// Names a host might look up, odd ones included.
const wchar_t* const kLookups[] = {
    L"main.dat", L"MAIN.DAT", L"main.dat.", L"main.dat ", L"main.dat::$DATA", L"main~1.dat",
    L"old.dat",  L"zeq.dnx",  L"x.dat",     L"sub",       L"nul",             L"*",
    L"main.*",   L"",         L"\\",        L".",         L"sub\\main.dat",   L"..",
};

// The promise of a check that returned 0, for every name the lookup answers.
// verifiedIndex: the content of the index that was signed.
void ExpectHandedOutBasesAreSound(ToolContext* context, const std::string& verifiedIndex) {
  for (const wchar_t* name : kLookups) {
    std::wstring path;
    if (Quarmel_GetFullFileName(context, name, path) != kQuarmelOk) continue;
    SCOPED_TRACE(Utf8(name) + " -> " + Utf8(path));
    const std::string bytes = ReadWholeFile(path);
    ASSERT_GE(bytes.size(), 64u);
    EXPECT_EQ(SignCheckBuffer(bytes.data(), static_cast<int>(bytes.size()), {&kSignBuiltinKeys}),
              SignOk);
    EXPECT_FALSE(IsWritable(path));
    // The index's ASCII text, also when it was written in UTF-16.
    std::string index = verifiedIndex;
    index.erase(std::remove(index.begin(), index.end(), '\0'), index.end());
    EXPECT_NE(index.find(bytes.substr(bytes.size() - 60, 58)), std::string::npos);
    EXPECT_NE(index.find(std::to_string(bytes.size())), std::string::npos);
  }
}

// The verification library's hook runs an action at one of its calls.
struct HookAction {
  int calls = 0;
  int actionCall = 0;
  std::function<void()> action;
};
HookAction gHook;

void* HookAllocate(size_t size) {
  if (++gHook.calls == gHook.actionCall && gHook.action) gHook.action();
  return std::malloc(size == 0 ? 1 : size);
}
void HookRelease(void* block) { std::free(block); }
const SignAllocator kHookAllocator{HookAllocate, HookRelease};

// Every case runs on the calling thread and with several workers, with the
// same expectations.
class AttackTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  void TearDown() override { gCheckWorkers = 0; }

  void SetUp() override {
    gCheckWorkers = GetParam();
    folder.WriteSignedBase("main.dat", "main base\n");
    folder.WriteSignedBase("old.dat", "an older base, genuinely signed\n");
    folder.WriteSignedBase("sub\\main.dat", "main base in sub\n");
    folder.WriteRaw("x.dat", std::string(140, 'x'));
    folder.WriteRaw("empty.dat", "");
    text = folder.SignTextOf("main.dat");
    size = std::to_string(folder.SizeOf("main.dat"));
  }

  // "name,text of main.dat,size of main.dat,".
  std::string MainAs(const std::string& name) const { return name + "," + text + "," + size + ","; }

  // One check of the folder argument; returns its result after checking the
  // promise against indexText, the signed content of the index.
  int Check(const std::string& indexText, const std::wstring& argument) {
    ScopedContext scoped;
    const int result = Quarmel_LockAndCheckContext(scoped.context, argument);
    if (result == kQuarmelOk) ExpectHandedOutBasesAreSound(scoped.context, indexText);
    std::wstring path;
    found = Quarmel_GetFullFileName(scoped.context, L"main.dat", path) == kQuarmelOk;
    return result;
  }
  int CheckIndex(const std::string& indexText) {
    folder.WriteSignedIndex(indexText);
    return Check(indexText, folder.path());
  }

  BasesFolder folder;
  std::string text;
  std::string size;
  bool found = false;  // main.dat found after the last check
};

// Signed indexes in every INI shape and entries of every odd kind: the
// result follows from the profile reader and the listed fields, and what is
// handed out is always sound.
TEST_P(AttackTest, OddIndexTextsAndEntries) {
  const std::string main = MainAs("main.dat");
  std::string utf16 = "\xFF\xFE";
  for (char c : BasesFolder::IndexText({{"0", main}})) utf16 += std::string{c, '\0'};
  const struct Case {
    const char* name;
    std::string index;
    int result;
    bool found;  // main.dat found afterwards
  } cases[] = {
      // INI syntax.
      {"blanks and quotes around the value", "[Bases]\r\n 0 =  \"" + main + "\"  \r\n", kQuarmelOk, true},
      {"duplicate key, first wins", "[Bases]\r\n0=" + main + "\r\n0=x.dat,,140,\r\n", kQuarmelOk, true},
      {"duplicate section", "[Bases]\r\n0=" + main + "\r\n[Bases]\r\n1=x.dat,,140,\r\n", kQuarmelOk, true},
      {"section in other case", "[bases]\r\n0=" + main, kQuarmelOk, true},
      {"UTF-8 byte order mark", "\xEF\xBB\xBF[Bases]\r\n0=" + main + "\r\n", kQuarmelOk, true},
      {"UTF-16", utf16, kQuarmelOk, true},
      // A value the limit cuts is no entry, whatever is left of it.
      {"value cut by the reader", BasesFolder::IndexText({{"0", main + std::string(5000, 'v')}, {"1", "x.dat,,140,"}}),
       kQuarmelBadSignature, false},
      {"comma cut off by the reader", BasesFolder::IndexText({{"0", "main.dat," + text + "," + size + std::string(5000, ' ') + ","}, {"1", main}}),
       kQuarmelBadSignature, false},
      // Sizes.
      {"size 0x10", BasesFolder::IndexText({{"0", "main.dat," + text + ",0x10,"}}), kQuarmelBadSize, false},
      {"size with sign, blank and letters", BasesFolder::IndexText({{"0", "main.dat," + text + ", +" + size + "abc,"}}), kQuarmelOk, true},
      {"size -1", BasesFolder::IndexText({{"0", "main.dat," + text + ",-1,"}}), kQuarmelBadSize, false},
      {"size 2^32 more", BasesFolder::IndexText({{"0", "main.dat," + text + "," + std::to_string((1ull << 32) + std::stoull(size)) + ","}}), kQuarmelBadSize, false},
      {"empty file at size 0", BasesFolder::IndexText({{"0", "empty.dat,,0,"}}), kQuarmelLockFailed, false},
      {"unsigned file, empty text", BasesFolder::IndexText({{"0", "x.dat,,140,"}}), kQuarmelBadSignature, false},
      // Names.
      {"trailing dot", BasesFolder::IndexText({{"0", MainAs("main.dat.")}}), kQuarmelOk, false},
      {"trailing blank", BasesFolder::IndexText({{"0", MainAs("main.dat ")}}), kQuarmelOk, true},
      {"capitals", BasesFolder::IndexText({{"0", MainAs("MAIN.Dat")}}), kQuarmelOk, true},
      {"stream name", BasesFolder::IndexText({{"0", MainAs("main.dat::$DATA")}}), kQuarmelLockFailed, false},
      {"short name", BasesFolder::IndexText({{"0", MainAs("MAIN~1.DAT")}}), kQuarmelLockFailed, false},
      {"wildcard", BasesFolder::IndexText({{"0", MainAs("mai?.dat")}}), kQuarmelLockFailed, false},
      {"trailing separator", BasesFolder::IndexText({{"0", MainAs("main.dat/")}}), kQuarmelLockFailed, false},
      {"empty name", BasesFolder::IndexText({{"0", MainAs("")}}), kQuarmelBadSignature, false},
      {"dot dot through a missing folder", BasesFolder::IndexText({{"0", MainAs("none\\..\\main.dat")}}), kQuarmelOk, true},
      {"absolute path", BasesFolder::IndexText({{"0", MainAs(Utf8(folder.PathOf("main.dat")))}}), kQuarmelLockFailed, false},
      {"device", BasesFolder::IndexText({{"0", MainAs("nul")}}), kQuarmelLockFailed, false},
      {"folder", BasesFolder::IndexText({{"0", "sub,,0,"}}), kQuarmelLockFailed, false},
      {"the index itself", BasesFolder::IndexText({{"0", "zeq.dnx,,0,"}}), kQuarmelBadSize, false},
      {"listed twice and under two spellings", BasesFolder::IndexText({{"0", main}, {"1", main}, {"2", MainAs("Main.DAT")}}), kQuarmelOk, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckIndex(c.index), c.result);
    EXPECT_EQ(found, c.found);
  }
}

// Lines that no signature covers at the end of the index: other keys' lines
// and lines of no key in ordinary characters, INI syntax and 0xAD included,
// add no entry; a run of more than 20 lines hides the signature.
TEST_P(AttackTest, LinesAfterTheIndexSignature) {
  const TestKey other = MakeTestKey(41);
  const std::string indexText = BasesFolder::IndexText({{"0", MainAs("main.dat")}});
  const std::string signedIndex = SignContent(indexText, {&DevelopmentKey()});
  std::string nineteen;
  for (int i = 0; i < 19; ++i) nineteen += SignatureLine(other, "other " + std::to_string(i));
  const struct Case {
    const char* name;
    std::string tail;
    int result;
  } cases[] = {
      {"INI syntax", LineShape("x]=1 [Bases] 1=x.dat,,140,;=") + LineShape("=1=x.dat,,140,") +
                         LineShape("\x1A" "1=x.dat,,140,"), kQuarmelOk},
      {"0xAD bytes in the text", LineShape("\xAD\xAD\xAD\xAD 1=x.dat,,140,\xAD"), kQuarmelOk},
      {"twenty lines in the run", nineteen, kQuarmelOk},
      {"twenty-one lines in the run", nineteen + SignatureLine(other, "one more"), kQuarmelBadSignature},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.WriteRaw("zeq.dnx", signedIndex + c.tail);
    EXPECT_EQ(Check(indexText, folder.path()), c.result);
    EXPECT_EQ(found, c.result == kQuarmelOk);
  }
}

// Folder arguments in every shape: each either checks the folder or fails.
TEST_P(AttackTest, OddFolderArguments) {
  const std::string indexText = BasesFolder::IndexText({{"0", MainAs("main.dat")}});
  folder.WriteSignedIndex(indexText);
  std::wstring slashes = folder.path();
  for (wchar_t& c : slashes) {
    if (c == L'\\') c = L'/';
  }
  const struct Case {
    const char* name;
    std::wstring argument;
    int result;
  } cases[] = {
      {"trailing backslash", folder.path() + L"\\", kQuarmelOk},
      {"two trailing backslashes", folder.path() + L"\\\\", kQuarmelOk},
      {"forward slashes", slashes + L"/", kQuarmelOk},
      {"trailing dot", folder.path() + L".", kQuarmelOk},
      {"long-path prefix", L"\\\\?\\" + folder.path(), kQuarmelOk},
      {"a subfolder and back", folder.path() + L"\\sub\\..", kQuarmelOk},
      {"leading blank", L" " + folder.path(), kQuarmelOk},
      {"trailing blank", folder.path() + L" ", kQuarmelLockFailed},
      {"a file", folder.PathOf("main.dat"), kQuarmelLockFailed},
      {"a missing folder", folder.PathOf("none"), kQuarmelLockFailed},
      {"longer than any path", folder.path() + L"\\" + std::wstring(70000, L'n'), kQuarmelLockFailed},
      {"a zero character", folder.PathOf("old.dat") + std::wstring(1, L'\0'), kQuarmelBadArgument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Check(indexText, c.argument), c.result);
    EXPECT_EQ(found, c.result == kQuarmelOk);
  }
}

// A relative folder with a leading blank, beside one of the same name
// without it whose main.dat has the same size and last line but is not
// signed: the file the check verifies and locks is the one whose path the
// lookup hands out.
TEST_P(AttackTest, RelativeFolderWithALeadingBlank) {
  const std::string indexText = BasesFolder::IndexText({{"0", MainAs("main.dat")}});
  const std::string signedIndex = SignContent(indexText, {&DevelopmentKey()});
  const std::string base = ReadWholeFile(folder.PathOf("main.dat"));
  std::string forged = base;
  forged[0] ^= 0x20;
  folder.WriteRaw(" lead\\zeq.dnx", signedIndex);
  folder.WriteRaw(" lead\\main.dat", base);
  folder.WriteRaw("lead\\zeq.dnx", signedIndex);
  folder.WriteRaw("lead\\main.dat", forged);
  wchar_t previous[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(folder.path().c_str()));
  const int result = Check(indexText, L" lead");
  SetCurrentDirectoryW(previous);
  EXPECT_EQ(result, kQuarmelBadSignature);
}

// A second check on a context forgets what the first one held, whether it
// passes or fails; bases that passed before a failed entry stay findable.
TEST_P(AttackTest, RepeatedChecksOnOneContext) {
  folder.WriteSignedIndex(BasesFolder::IndexText({{"0", MainAs("main.dat")}}));
  BasesFolder second;
  second.WriteSignedBase("old.dat", "old\n");
  second.WriteRaw("x.dat", std::string(140, 'x'));
  second.WriteSignedIndex(
      BasesFolder::IndexText({{"0", second.EntryFor("old.dat")}, {"1", "x.dat,,140,"}}));
  ScopedContext scoped;
  std::wstring path;
  ASSERT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.path()), kQuarmelOk);
  EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, second.path()), kQuarmelBadSignature);
  EXPECT_EQ(Quarmel_GetFullFileName(scoped.context, L"main.dat", path), kQuarmelNotFound);
  EXPECT_TRUE(IsWritable(folder.PathOf("main.dat")));
  EXPECT_EQ(Quarmel_GetFullFileName(scoped.context, L"old.dat", path), kQuarmelOk);
  EXPECT_EQ(Quarmel_GetFullFileName(scoped.context, L"x.dat", path), kQuarmelNotFound);
  EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, folder.PathOf("none")), kQuarmelLockFailed);
  EXPECT_EQ(Quarmel_GetFullFileName(scoped.context, L"old.dat", path), kQuarmelNotFound);
  EXPECT_TRUE(IsWritable(second.PathOf("old.dat")));
}

// Another process renames the folder once the index is verified, before
// entry 0 or entry 1 is checked, and puts an unsigned index in a new folder
// of the old name. The list is the verified index's own, read from its bytes:
// the new index is never read, its entry never checked, and the next listed
// base, missing in the new folder, fails to lock.
TEST_P(AttackTest, IndexSwappedWhileItsListIsRead) {
  // The swap is timed by the hook calls of one thread, and bases locked ahead
  // by several would be locked before it.
  if (GetParam() != 1) GTEST_SKIP() << "timed by one thread's hook calls";
  const std::wstring moved = folder.path() + L".renamed";
  const std::string oldBytes = ReadWholeFile(folder.PathOf("old.dat"));
  const std::string indexText = BasesFolder::IndexText({{"0", MainAs("main.dat")}, {"1", MainAs("sub\\main.dat")}});
  const struct Case {
    const char* name;
    int swapCall;       // the hook call that swaps
    std::string entry;  // the new index's entry in place of the next one
  } cases[] = {
      // The index's line store: nothing of the list is read yet.
      {"entry 0, an older signed base", 1, folder.EntryFor("old.dat")},
      // main.dat's read block: entry 0 is read, entry 1 not yet.
      {"entry 1, an older signed base", 3, folder.EntryFor("old.dat")},
      {"entry 1, an unsigned file", 3, "old.dat,,140,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveTree(moved);
    folder.WriteSignedIndex(indexText);
    bool swapped = false;
    gHook = HookAction();
    gHook.actionCall = c.swapCall;
    const bool firstEntry = c.swapCall == 1;
    gHook.action = [&] {
      swapped = ProbeSucceeds("rename", folder.path());
      CreateDirectoryW(folder.path().c_str(), nullptr);
      folder.WriteRaw("old.dat", c.entry.find(",,") == std::string::npos ? oldBytes : std::string(140, 'x'));
      folder.WriteRaw("zeq.dnx", firstEntry ? BasesFolder::IndexText({{"0", c.entry}})
                                            : BasesFolder::IndexText({{"0", MainAs("main.dat")}, {"1", c.entry}}));
    };
    {
      ValuedContext scoped(ContextValues{nullptr, nullptr, &kHookAllocator});
      folder.ClearTrace();
      const int result = Quarmel_LockAndCheckContext(scoped.context, folder.path());
      EXPECT_TRUE(swapped);
      EXPECT_EQ(result, kQuarmelLockFailed);
      EXPECT_EQ(folder.TraceLines(),
                std::vector<std::string>{folder.TraceFor("lock file failed %s\\n",
                                                         firstEntry ? "main.dat" : "sub\\main.dat")});
      std::wstring path;
      EXPECT_EQ(Quarmel_GetFullFileName(scoped.context, L"old.dat", path), kQuarmelNotFound);
      EXPECT_EQ(Quarmel_GetFullFileName(scoped.context, L"main.dat", path) == kQuarmelOk, !firstEntry);
    }
    gHook = HookAction();
    RemoveTree(folder.path());
    ASSERT_TRUE(MoveFileW(moved.c_str(), folder.path().c_str()));
  }
}

// Files made by their wide path, which the fixture's ANSI names cannot give.
void WriteWide(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// A folder or name that code page 1252 cannot carry, beside the look-alike a
// fitting conversion gives it, which holds a genuinely signed release: the
// host's own folder (with a tampered base) or the listed name fails the lock
// with -3 and its lock trace; the look-alike is never checked in its place.
TEST_P(AttackTest, LookAlikeFoldersAndNames) {
  ASSERT_EQ(GetACP(), 1252u) << "the look-alikes are those of code page 1252";
  const std::string indexText = BasesFolder::IndexText({{"0", MainAs("main.dat")}});
  const std::string signedIndex = SignContent(indexText, {&DevelopmentKey()});
  std::string tampered = ReadWholeFile(folder.PathOf("main.dat"));
  tampered[0] ^= 0x20;
  folder.WriteSignedIndex(indexText);
  const struct {
    std::wstring host;      // the folder the host passes, below the scratch folder
    std::string lookAlike;  // where a fitting conversion leads; "" the scratch folder
  } folders[] = {
      {L"\x0141" L"bases", "Lbases"},
      {L"\x0100" L"bases", "Abases"},
      {L"\xFF21\xFF22", "AB"},
      {L"sub\\\xFF0E\xFF0E", ""},
  };
  for (const auto& c : folders) {
    SCOPED_TRACE("folder " + Utf8(c.host));
    if (!c.lookAlike.empty()) {
      folder.WriteRaw(c.lookAlike + "\\main.dat", ReadWholeFile(folder.PathOf("main.dat")));
      folder.WriteRaw(c.lookAlike + "\\zeq.dnx", signedIndex);
    }
    const std::wstring host = folder.path() + L"\\" + c.host;
    ASSERT_TRUE(CreateDirectoryW(host.c_str(), nullptr));
    WriteWide(host + L"\\zeq.dnx", signedIndex);
    WriteWide(host + L"\\main.dat", tampered);
    {
      ScopedContext scoped;
      folder.ClearTrace();
      EXPECT_EQ(Quarmel_LockAndCheckContext(scoped.context, host), kQuarmelLockFailed);
      EXPECT_EQ(folder.TraceLines(), std::vector<std::string>{TraceLine("lock xmlname failed\\n")});
      std::wstring path;
      EXPECT_EQ(Quarmel_GetFullFileName(scoped.context, L"main.dat", path), kQuarmelNotFound);
    }
    DeleteFileW((host + L"\\zeq.dnx").c_str());
    DeleteFileW((host + L"\\main.dat").c_str());
    RemoveDirectoryW(host.c_str());
  }

  // Names in an index written in UTF-8 or UTF-16 that hold a character the
  // code page lacks do not decode exactly: the index's content is refused
  // before any base, and the look-alike is never opened nor handed out.
  const struct {
    std::wstring listed;
    std::string lookAlike;
  } names[] = {
      {L"\x0141main.dat", "Lmain.dat"},
      {L"\xFF21\xFF22.dat", "AB.dat"},
      {L"sub\\\xFF0E\xFF0E\\main.dat", "main.dat"},
  };
  for (bool utf16 : {false, true}) {
    for (const auto& c : names) {
      SCOPED_TRACE(Utf8(c.listed) + (utf16 ? " in UTF-16" : " in UTF-8"));
      if (c.lookAlike != "main.dat") folder.WriteRaw(c.lookAlike, ReadWholeFile(folder.PathOf("main.dat")));
      const std::wstring wideIndex = L"[Bases]\r\n0=" + c.listed + L"," + Widen(text) + L"," + Widen(size) + L",\r\n";
      std::string index;
      if (utf16) {
        index = "\xFF\xFE";
        for (wchar_t unit : wideIndex) index += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
      } else {
        index = "\xEF\xBB\xBF" + Utf8(wideIndex);
      }
      folder.WriteSignedIndex(index);
      ScopedContext scoped;
      folder.ClearTrace();
      const int result = Quarmel_LockAndCheckContext(scoped.context, folder.path());
      EXPECT_EQ(result, kQuarmelBadSignature);
      EXPECT_EQ(folder.TraceLines(), std::vector<std::string>{TraceLine("invalid xmlname sign\\n")});
      std::wstring failure;
      ASSERT_EQ(Quarmel_GetCheckFailure(scoped.context, failure), kQuarmelOk);
      EXPECT_EQ(failure.substr(0, failure.find(L'\t')), L"index-entry");
      std::wstring path;
      EXPECT_NE(Quarmel_GetFullFileName(scoped.context, Widen(c.lookAlike), path), kQuarmelOk);
      EXPECT_TRUE(IsWritable(folder.PathOf(c.lookAlike)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Workers, AttackTest, ::testing::ValuesIn(WorkerCounts()),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return WorkersName(info.param);
                         });

}  // namespace
