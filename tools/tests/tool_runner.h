// The tests' way of running quarmel-sign as its users do: the real program
// through the shell, its exit status and messages, the folders it works in and
// the snapshot that shows what it left behind.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "test_files.h"

// What sign and index say when they sign without a strong key.
#define QUARMEL_NO_STRONG_KEY_WARNING                                                          \
  "quarmel-sign: warning: signing without a strong key (--strong-key): DLLs configured with one " \
  "refuse these files, and the legacy line alone is weak (see SECURITY.md)\n"
inline constexpr char kNoStrongKeyWarning[] = QUARMEL_NO_STRONG_KEY_WARNING;
inline constexpr char kLoosePassphraseAndNoStrongKeyWarnings[] =
    "quarmel-sign: warning: the passphrase file loose.txt may be read by group or others (mode "
    "0640); chmod 600 it\n" QUARMEL_NO_STRONG_KEY_WARNING;

// The marked test keys of the repository, with a trailing slash.
extern const std::string kKeysDir;

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the tool through the shell; prefix may set up the shell first.
RunResult RunTool(const ScratchFolder& dir, const std::string& args, const std::string& prefix = "");

// Every file under the folder with its bytes, and every symbolic link with
// its target, to show that nothing changed.
std::map<std::string, std::string> Snapshot(const std::string& folder);

// A folder with a fresh unprotected key pair "k" and a copy of the development
// key, both 0600.
struct KeyedFolder : ScratchFolder {
  KeyedFolder();
};

// The text of a file's last signature line.
std::string LastLineText(const std::string& data);

// The output as JSON objects, one a line.
std::vector<nlohmann::json> JsonLines(const std::string& out);

// A folder "bases" of two bases signed with the development key, the
// built-in one, and indexed with it.
void MakeIndexedBases(const KeyedFolder& dir, const std::string& options = "");
