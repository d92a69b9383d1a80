// Passphrases of protected private keys: asked on the terminal without echo,
// or, where no one is there to ask, read from a file or the environment.
// Never taken from the command line, never printed.
#pragma once

#include <string>

#include "secret_key.h"

constexpr char kPassphraseVariable[] = "QUARMEL_PASSPHRASE";
constexpr char kNewPassphraseVariable[] = "QUARMEL_NEW_PASSPHRASE";
constexpr size_t kMaxPassphraseBytes = 1024;

struct PassphraseSource {
  std::string file;        // the value of fileOption, or empty
  const char* fileOption;  // "--passphrase-file"
  const char* variable;    // kPassphraseVariable
};

// The first line of source.file when one is given (without its line break),
// else the value of the environment variable when it is set (the variable is
// then wiped and unset, its value kept for every later key of the command), else a line typed at the terminal after prompt,
// with echo off; a new passphrase (isNew) is asked twice there and must not
// be empty. A passphrase file with an empty first line is refused as such,
// and one that group or others may read is warned about. False with a problem, naming the other sources when there is no
// terminal.
bool GetPassphrase(const PassphraseSource& source, const std::string& prompt, bool isNew,
                   SecretText* passphrase, std::string* problem);
