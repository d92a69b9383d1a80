#include "tool_runner.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

const std::string kKeysDir = std::string(QUARMEL_SOURCE_DIR) + "/tests/keys/";

RunResult RunTool(const ScratchFolder& dir, const std::string& args, const std::string& prefix) {
  // In a session of its own, the tool has no terminal to ask for a passphrase.
  std::string command = "cd '" + dir.path + "' && " + prefix + " setsid -w '" QUARMEL_SIGN_TOOL "' " + args +
                        " </dev/null >'" + (dir / ".out") + "' 2>'" + (dir / ".err") + "'";
  int raw = std::system(("sh -c \"" + command + "\"").c_str());
  RunResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = ReadWholeFile(dir / ".out");
  result.err = ReadWholeFile(dir / ".err");
  unlink((dir / ".out").c_str());
  unlink((dir / ".err").c_str());
  return result;
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(e.path(), folder).string();
    if (e.is_symlink())
      files[name] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      files[name] = ReadWholeFile(e.path().string());
  }
  return files;
}

KeyedFolder::KeyedFolder() {
  WriteWholeFile(*this / "dev.key", ReadWholeFile(kKeysDir + "development.key"), 0600);
  WriteWholeFile(*this / "dev.pub", ReadWholeFile(kKeysDir + "development.pub"));
  RunResult r = RunTool(*this, "keygen --out k --id testKeyOfTheToolTests012 --no-password");
  EXPECT_EQ(r.status, 0) << r.err;
}

std::string LastLineText(const std::string& data) { return data.substr(data.size() - 60, 58); }

std::vector<nlohmann::json> JsonLines(const std::string& out) {
  std::vector<nlohmann::json> objects;
  size_t start = 0;
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
    objects.push_back(nlohmann::json::parse(out.substr(start, end - start)));
  EXPECT_EQ(start, out.size()) << "every object ends its line";
  return objects;
}

void MakeIndexedBases(const KeyedFolder& dir, const std::string& options) {
  mkdir((dir / "bases").c_str(), 0755);
  mkdir((dir / "bases/sub").c_str(), 0755);
  WriteWholeFile(dir / "bases/main.dat", "main base\n");
  WriteWholeFile(dir / "bases/sub/other.dat", "a base in a subfolder\n");
  RunResult r = RunTool(dir, "index --key dev.key --sign-bases -q " + options + " bases");
  ASSERT_EQ(r.status, 0) << r.err;
}
