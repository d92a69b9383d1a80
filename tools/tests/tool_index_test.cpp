// quarmel-sign index: the index it writes, the names and files it refuses or
// leaves out, its serial and its release.
#include <gtest/gtest.h>

#include "builtin_keys.h"
#include "index_names.h"
#include "sign.h"
#include "test_signer.h"
#include "tool_runner.h"

namespace {

// Splits an entry value the way the library does: three fields, each ending
// at the first comma.
std::vector<std::string> EntryFields(const std::string& value) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    size_t comma = value.find(',', start);
    if (comma == std::string::npos) return {};
    fields.push_back(value.substr(start, comma - start));
    start = comma + 1;
  }
  return fields;
}

TEST(ToolIndex, ListsEveryBaseAndVerifiesThroughTheLibrary) {
  KeyedFolder dir;
  mkdir((dir / "bases").c_str(), 0755);
  mkdir((dir / "bases/sub").c_str(), 0755);
  WriteWholeFile(dir / "bases/main.dat", "main base\n");
  WriteWholeFile(dir / "bases/sub/extra.dat", "a base in a subfolder\n");
  WriteWholeFile(dir / "bases/a-first.bin", std::string(70000, '\x5a'));
  // Already signed by another key: --sign-bases adds the built-in key's line.
  const TestKey other = MakeTestKey(7);
  WriteWholeFile(dir / "bases/foreign.dat", SignContent("foreign", {&other}));
  RunResult r = RunTool(dir, "index --key dev.key --sign-bases bases");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "bases/zeq.dnx: 4 bases, signed with key bUeXP_vsFMbSFvswA3h0pa\n");

  const std::string index = ReadWholeFile(dir / "bases/zeq.dnx");
  ASSERT_EQ(SignCheckFile((dir / "bases/zeq.dnx").c_str(), {&kSignBuiltinKeys}), 0);
  const std::string ini = index.substr(0, index.size() - 64);
  const char* names[] = {"a-first.bin", "foreign.dat", "main.dat", "sub\\extra.dat"};
  const char* paths[] = {"a-first.bin", "foreign.dat", "main.dat", "sub/extra.dat"};
  std::string expected = "[Bases]";
  for (int i = 0; i < 4; ++i) {
    std::string path = dir / ("bases/" + std::string(paths[i]));
    std::string base = ReadWholeFile(path);
    char text[59] = {};
    ASSERT_EQ(SignReadFileSignature(path.c_str(), text, {&kSignBuiltinKeys}), 0) << path;
    EXPECT_EQ(std::string(text), LastLineText(base));
    expected += "\r\n" + std::to_string(i) + "=" + names[i] + "," + text + "," +
                std::to_string(base.size()) + ",";
    std::string entry = "\r\n" + std::to_string(i) + "=";
    size_t at = ini.find(entry);
    ASSERT_NE(at, std::string::npos);
    size_t end = ini.find("\r\n", at + 2);
    std::vector<std::string> fields = EntryFields(ini.substr(at + entry.size(), end - at - entry.size()));
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0], names[i]);
    EXPECT_EQ(fields[1], text);
    EXPECT_EQ(fields[2], std::to_string(base.size()));
  }
  EXPECT_EQ(ini, expected) << "no line break after the last entry: the signature line's opening ends it";
  EXPECT_EQ(ReadWholeFile(dir / "bases/foreign.dat").size(), 7u + 128u);

  // A second run signs nothing again and lists the same bases.
  auto before = Snapshot(dir / "bases");
  r = RunTool(dir, "index --key dev.key --sign-bases bases");
  ASSERT_EQ(r.status, 0) << r.err;
  auto after = Snapshot(dir / "bases");
  for (const char* path : paths) EXPECT_EQ(after[path], before[path]) << path;
  EXPECT_EQ(after["zeq.dnx"].substr(0, ini.size()), ini);
}

TEST(ToolIndex, BaseThatTheIndexKeyDoesNotVerifyIsRefused) {
  KeyedFolder dir;
  mkdir((dir / "bases").c_str(), 0755);
  WriteWholeFile(dir / "bases/other.dat", SignContent("only another key", {&DevelopmentKey()}));
  RunResult r = RunTool(dir, "index --key k.key bases");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot index bases/other.dat: it does not verify with key testKeyOfTheToolTests0"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(FileExists(dir / "bases/zeq.dnx"));
}

TEST(IndexNames, OnlyNamesThatReachTheLibraryUnchangedAreAccepted) {
  // A name of length bytes in components of at most 200.
  const auto longName = [](size_t length) {
    std::string name;
    while (name.size() < length) name += name.size() % 201 == 200 ? '/' : 'a';
    return name;
  };
  const struct {
    std::string name;
    const char* problem;  // a fragment of the reason; nullptr: accepted
  } cases[] = {
      {"main.dat", nullptr},
      {"sub/deeper/a b=c[1]_-~!.dat", nullptr},
      {".hidden", nullptr},
      {"Main.dat", "capital letter"},
      {"sub/X/a.dat", "capital letter"},
      {"a,b.dat", "comma"},
      {"a;b.dat", "semicolon"},
      {"a\\b.dat", "backslash"},
      {"tab\there", "control character"},
      {"caf\xc3\xa9.dat", "byte above 0x7f"},
      {" lead.dat", "starting with a space"},
      {"trail.", "ending in a dot or space"},
      {"sub /a.dat", "ending in a dot or space"},
      {"what?.dat", "Windows file names cannot hold"},
      {"sub/con.txt", "reserved Windows device name"},
      {"lpt1", "reserved Windows device name"},
      {"console.txt", nullptr},
      {"conin$", "reserved Windows device name"},
      {"sub/conout$.dat", "reserved Windows device name"},
      {"com0.dat", "reserved Windows device name"},
      {std::string(255, 'a'), nullptr},
      {std::string(256, 'a'), "longer than 255"},
      {longName(4023), nullptr},  // the entry value just fits 4094 bytes
      {longName(4024), "too long"},
  };
  for (const auto& c : cases) {
    std::string problem = IndexNameProblem(c.name);
    if (c.problem == nullptr)
      EXPECT_EQ(problem, "") << c.name;
    else
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
  }
  EXPECT_EQ(IndexName("sub/deeper/a.dat"), "sub\\deeper\\a.dat");
}

TEST(ToolIndex, RefusesSameFileNamesAndSymbolicLinksUnlessFollowed) {
  KeyedFolder dir;
  mkdir((dir / "same").c_str(), 0755);
  mkdir((dir / "same/sub").c_str(), 0755);
  mkdir((dir / "same/sub/deeper").c_str(), 0755);
  for (const char* name : {"same/a.txt", "same/sub/a.txt", "same/sub/deeper/a.txt", "same/b.txt"})
    WriteWholeFile(dir / name, "x");
  RunResult r = RunTool(dir, "index -k dev.key --sign-bases same");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "quarmel-sign: cannot index same: a.txt and sub/a.txt have the same file name; the library "
            "finds a base by its file name alone, so one of them could never be found\n"
            "quarmel-sign: cannot index same: a.txt and sub/deeper/a.txt have the same file name; the "
            "library finds a base by its file name alone, so one of them could never be found\n");
  EXPECT_FALSE(FileExists(dir / "same/zeq.dnx"));
  EXPECT_EQ(ReadWholeFile(dir / "same/b.txt"), "x") << "nothing signed";

  mkdir((dir / "links").c_str(), 0755);
  mkdir((dir / "elsewhere").c_str(), 0755);
  mkdir((dir / "outside").c_str(), 0755);
  WriteWholeFile(dir / "links/main.dat", "main");
  WriteWholeFile(dir / "outside/target.dat", "linked");
  WriteWholeFile(dir / "elsewhere/inner.dat", "inner");
  ASSERT_EQ(symlink("../outside/target.dat", (dir / "links/alias.dat").c_str()), 0);
  ASSERT_EQ(symlink("../elsewhere", (dir / "links/folder").c_str()), 0);
  auto before = Snapshot(dir.path);
  r = RunTool(dir, "index -k dev.key --sign-bases links");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(": a symbolic link (give --follow-links to index what it names)"), std::string::npos)
      << r.err;
  EXPECT_EQ(Snapshot(dir.path), before);
  r = RunTool(dir, "index -k dev.key --sign-bases --follow-links -q links");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string index = ReadWholeFile(dir / "links/zeq.dnx");
  for (const char* entry : {"0=alias.dat,", "1=folder\\inner.dat,", "2=main.dat,"})
    EXPECT_NE(index.find(entry), std::string::npos) << entry;
  EXPECT_EQ(RunTool(dir, "verify outside/target.dat").status, 0) << "signed through the link";

  ASSERT_EQ(symlink("..", (dir / "elsewhere/up").c_str()), 0);
  r = RunTool(dir, "index -k dev.key --follow-links links");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("a symbolic link back into a folder it lies in"), std::string::npos) << r.err;
}

// Editor and version-control strays, the tool's own temporaries and what
// --exclude names are left out, one line each; --dry-run writes nothing.
TEST(ToolIndex, LeavesOutStraysAndDryRunWritesNothing) {
  KeyedFolder dir;
  std::filesystem::create_directories(dir / "bases/.git/objects");
  std::filesystem::create_directories(dir / "bases/sub");
  std::filesystem::create_directories(dir / "bases/drafts");
  const std::string longName = "sub/" + std::string(180, 'n') + ".dat";
  for (const std::string& name :
       {std::string("main.dat"), std::string(".main.dat.swp"), std::string("main.dat~"),
        std::string("notes.tmp"), std::string("x.swp"), std::string(".git/config"),
        std::string(".git/objects/ab"), std::string("main.dat.quarmel-tmp-Ab12Cd"),
        std::string("sub/keep.dat"), std::string("sub/skip.log"), std::string("drafts/a.dat"), longName})
    WriteWholeFile(dir / ("bases/" + name), "content of " + name.substr(0, 20) + "\n");
  const std::string options = "-k k.key --sign-bases --exclude '*.log' --exclude 'drafts' bases";
  const std::string leftOut =
      "quarmel-sign: left out bases/.git: a hidden name (starts with a dot)\n"
      "quarmel-sign: left out bases/.main.dat.swp: a hidden name (starts with a dot)\n"
      "quarmel-sign: left out bases/drafts: matches --exclude\n"
      "quarmel-sign: left out bases/main.dat.quarmel-tmp-Ab12Cd: a temporary file of an interrupted "
      "quarmel-sign run\n"
      "quarmel-sign: left out bases/main.dat~: an editor's or a backup copy\n"
      "quarmel-sign: left out bases/notes.tmp: an editor's or a backup copy\n"
      "quarmel-sign: left out bases/sub/skip.log: matches --exclude\n"
      "quarmel-sign: left out bases/x.swp: an editor's or a backup copy\n"
      "quarmel-sign: warning: bases/" + longName +
      ": with a bases folder of 80 characters, a typical length, its host path would pass 259 "
      "characters and fail to open; keep names shorter than 180\n" +
      std::string(kNoStrongKeyWarning);
  const auto before = Snapshot(dir.path);
  RunResult r = RunTool(dir, "index --dry-run " + options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, leftOut);
  EXPECT_EQ(r.out, "would sign bases/main.dat\nwould list main.dat\n"
                   "would sign bases/sub/keep.dat\nwould list sub\\keep.dat\nwould sign bases/" +
                       longName + "\nwould list sub\\" + longName.substr(4) +
                       "\nwould write bases/zeq.dnx: 3 bases, signed with key testKeyOfTheToolTests0 "
                       "(dry run: nothing written)\n");
  EXPECT_EQ(Snapshot(dir.path), before);

  r = RunTool(dir, "index " + options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "bases/zeq.dnx: 3 bases, signed with key testKeyOfTheToolTests0\n");
  const auto after = Snapshot(dir.path);
  // The strays and excluded files were neither signed nor touched.
  for (const auto& [name, bytes] : before) {
    const bool base = name == "bases/main.dat" || name == "bases/sub/keep.dat" || name == "bases/" + longName;
    if (!base) {
      EXPECT_EQ(after.at(name), bytes) << name;
    }
  }
  EXPECT_EQ(after.count("bases/zeq.dnx"), 1u);
}

// The last write (the index) fails: every base it signed gets its old bytes back.
TEST(ToolIndex, FailedIndexWriteLeavesEveryBaseAsItWas) {
  KeyedFolder dir;
  mkdir((dir / "bases").c_str(), 0755);
  WriteWholeFile(dir / "bases/a.dat", "first base\n");
  WriteWholeFile(dir / "bases/b.dat", "second base\n");
  mkdir((dir / "bases/zeq.dnx").c_str(), 0755);
  const auto before = Snapshot(dir.path);
  RunResult r = RunTool(dir, "index -k k.key --sign-bases bases");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot replace bases/zeq.dnx: Is a directory"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("every file of this run was left as it was"), std::string::npos) << r.err;
  EXPECT_EQ(Snapshot(dir.path), before);

  // An empty folder gives an index only when asked for.
  mkdir((dir / "empty").c_str(), 0755);
  r = RunTool(dir, "index -k k.key --allow-empty empty");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "empty/zeq.dnx: 0 bases, signed with key testKeyOfTheToolTests0\n");
}

TEST(ToolIndex, SerialGrowsAndGoesBackOnlyWithForce) {
  KeyedFolder dir;
  MakeIndexedBases(dir, "--serial auto");
  const auto content = [&] {
    const std::string index = ReadWholeFile(dir / "bases/zeq.dnx");
    return index.substr(0, index.size() - 64);
  };
  EXPECT_NE(content().find(",\r\n[Release]\r\nSerial=1"), std::string::npos) << content();
  RunResult r = RunTool(dir, "index --key dev.key -q --serial auto --expires 2030-01-01 bases");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(content().substr(content().find("\r\n[Release]")),
            "\r\n[Release]\r\nSerial=2\r\nExpires=2030-01-01T00:00:00Z");
  r = RunTool(dir, "check bases");
  EXPECT_NE(r.out.find("\nrelease: serial 2, expires 2030-01-01T00:00:00Z\n"), std::string::npos)
      << r.out;
  r = RunTool(dir, "info bases/zeq.dnx");
  EXPECT_NE(r.out.find("  release: serial 2, expires 2030-01-01T00:00:00Z\n"), std::string::npos) << r.out;

  const auto before = Snapshot(dir / "bases");
  const struct {
    const char* options;
    const char* message;
  } refused[] = {
      {"--serial 1", "--serial 1 is below the serial 2 of bases/zeq.dnx"},
      {"--serial 01", "--serial takes auto or a number"},
      {"--serial 18446744073709551616", "--serial takes auto or a number"},
      {"--expires 2020-01-01", "not in the future"},
      {"--expires 2031-02-29", "no such date"},
      {"--expires 1q", "--expires 1q: not a duration"},
      {"--expires 123456", "--expires 123456: not a duration"},
  };
  for (const auto& c : refused) {
    r = RunTool(dir, std::string("index --key dev.key -q ") + c.options + " bases");
    EXPECT_EQ(r.status, 2) << c.options;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.options << ": " << r.err;
  }
  EXPECT_EQ(Snapshot(dir / "bases"), before);
  r = RunTool(dir, "index --key dev.key -q --serial 1 --force bases");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(content().substr(content().find("\r\n[Release]")), "\r\n[Release]\r\nSerial=1");
}

// A folder of bases signed with the fresh key k and a fresh strong key s,
// beside a second pair (other, s2) that no index of theirs should count.
struct ReleaseFolder : KeyedFolder {
  ReleaseFolder() {
    for (const char* command : {"keygen --strong -o s --no-password", "keygen -o other --no-password",
                                "keygen --strong -o s2 --no-password"})
      EXPECT_EQ(RunTool(*this, command).status, 0) << command;
    mkdir((*this / "bases").c_str(), 0755);
    WriteWholeFile(*this / "bases/main.dat", "main base\n");
  }
  // The index's content, before its signature lines.
  std::string Entries() const {
    const std::string index = ReadWholeFile(*this / "bases/zeq.dnx");
    return index.substr(0, index.find("\r\n[Release]") != std::string::npos ? index.find("\r\n[Release]")
                                                                              : index.find("\r\n; "));
  }
  std::string Release() const {
    const std::string index = ReadWholeFile(*this / "bases/zeq.dnx");
    const size_t at = index.find("[Release]\r\n");
    return at == std::string::npos ? "none" : index.substr(at + 11, index.find("\r\n; ") - at - 11);
  }
  // Puts content in place of the index and signs it with the keys given.
  void PlantIndex(const std::string& content, const std::string& keys) const {
    WriteWholeFile(*this / "bases/zeq.dnx", content);
    const RunResult r = RunTool(*this, "sign -q " + keys + " bases/zeq.dnx");
    ASSERT_EQ(r.status, 0) << r.err;
  }
};

std::string Utf16(const std::string& text) {
  std::string wide = "\xFF\xFE";
  for (char c : text) wide += std::string(1, c) + '\0';
  return wide;
}

TEST(ToolIndex, AStrongIndexNamesAReleaseAndAutoCountsOnlyAVerifyingIndex) {
  ReleaseFolder dir;
  const std::string strong = "-k k.key --strong-key s.key";
  RunResult r = RunTool(dir, "index -q --sign-bases " + strong + " bases");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Release(), "Serial=1");
  r = RunTool(dir, "check -k k.pub --strong-key s.pub bases");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string entries = dir.Entries();
  const std::string ownKeys = strong + " --index-role";

  // The index already there, and what auto makes of it: read as the
  // library reads it (a byte order mark, UTF-16), counted only when a
  // signing key (or --old-key) verifies it.
  const struct {
    const char* what;
    std::string content;
    std::string keys;      // that sign the planted index
    std::string options;   // of the index run
    int status;
    std::string release;   // written, or the message
  } cases[] = {
      {"own", entries + "\r\n[Release]\r\nSerial=4", ownKeys, "", 0, "Serial=5"},
      {"UTF-8 mark", "\xEF\xBB\xBF[Release]\r\nSerial=5\r\n" + entries, ownKeys, "", 0, "Serial=6"},
      {"UTF-16", Utf16(entries + "\r\n[Release]\r\nSerial=6"), ownKeys, "", 0, "Serial=7"},
      {"legacy line only", entries + "\r\n[Release]\r\nSerial=6", "-k k.key", "", 2,
       "bases/zeq.dnx does not verify with strong key"},
      {"planted", entries + "\r\n[Release]\r\nSerial=18446744073709551614",
       "-k other.key --strong-key s2.key --index-role", "", 2, "give --serial N"},
      {"planted, serial given", entries + "\r\n[Release]\r\nSerial=18446744073709551614",
       "-k other.key --strong-key s2.key --index-role", "--serial 8", 0, "Serial=8"},
      {"old key named", entries + "\r\n[Release]\r\nSerial=9", "-k other.key --strong-key s2.key --index-role",
       "--old-key s2.pub", 0, "Serial=10"},
      {"leap", entries + "\r\n[Release]\r\nSerial=11", ownKeys, "--serial 4294967308", 2,
       "more than 2^32 above the serial 11"},
      {"leap forced", entries + "\r\n[Release]\r\nSerial=11", ownKeys, "--serial 4294967308 --force", 0,
       "Serial=4294967308"},
      {"no release", entries, ownKeys, "--no-release", 2, "--no-release and --strong-key exclude each other"},
  };
  for (const auto& c : cases) {
    dir.PlantIndex(c.content, c.keys);
    const auto before = Snapshot(dir / "bases");
    r = RunTool(dir, "index -q " + strong + " " + c.options + " bases");
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    if (c.status == 0) {
      EXPECT_EQ(dir.Release(), c.release) << c.what;
      EXPECT_EQ(RunTool(dir, "check -k k.pub --strong-key s.pub bases").status, 0) << c.what;
    } else {
      EXPECT_NE(r.err.find(c.release), std::string::npos) << c.what << ": " << r.err;
      EXPECT_EQ(Snapshot(dir / "bases"), before) << c.what;
    }
  }
  // The refusal names the strong key it tried by its identifier.
  dir.PlantIndex(entries + "\r\n[Release]\r\nSerial=6", "-k k.key");
  r = RunTool(dir, "index -q " + strong + " bases");
  EXPECT_NE(r.err.find("does not verify with strong key " + ReadWholeFile(dir / "s.pub").substr(12, 22) + ","),
            std::string::npos)
      << r.err;
}

TEST(ToolIndex, ALegacyIndexFollowsTheReleaseOfTheIndexInPlace) {
  ReleaseFolder dir;
  RunResult r = RunTool(dir, "index -q --sign-bases -k k.key bases");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Release(), "none");
  const std::string entries = dir.Entries();
  const struct {
    const char* what;
    std::string content;
    std::string keys;
    std::string options;
    int status;
    std::string release;
  } cases[] = {
      {"none", entries, "-k k.key", "", 0, "none"},
      {"own", entries + "\r\n[Release]\r\nSerial=3", "-k k.key", "", 0, "Serial=4"},
      {"planted", entries + "\r\n[Release]\r\nSerial=18446744073709551614", "-k other.key", "", 2,
       "does not verify with key testKeyOfTheToolTests0"},
      {"old key named", entries + "\r\n[Release]\r\nSerial=3", "-k other.key", "--old-key other.pub", 0,
       "Serial=4"},
      {"dropped", entries + "\r\n[Release]\r\nSerial=3", "-k k.key", "--no-release", 0, "none"},
  };
  for (const auto& c : cases) {
    dir.PlantIndex(c.content, c.keys);
    const auto before = Snapshot(dir / "bases");
    r = RunTool(dir, "index -q -k k.key " + c.options + " bases");
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    if (c.status == 0) {
      EXPECT_EQ(dir.Release(), c.release) << c.what;
    } else {
      EXPECT_NE(r.err.find(c.release), std::string::npos) << c.what << ": " << r.err;
      EXPECT_EQ(Snapshot(dir / "bases"), before) << c.what;
    }
  }
}

}  // namespace
