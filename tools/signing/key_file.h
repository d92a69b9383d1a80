// Private key files of either form on disk: unprotected (secret_key.h) or
// protected by a passphrase (protected_key.h), always mode 0600.
#pragma once

#include <functional>
#include <string>

#include "secret_key.h"

// Asked for the passphrase only when the file is protected.
using PassphrasePrompt = std::function<bool(SecretText* passphrase, std::string* problem)>;

enum class KeyFileResult { Ok, Invalid, WrongPassphrase, NoPassphrase };

// True when group and others have no access to a key file of mode st_mode;
// else problem says "accessible by group or others (mode NNNN), chmod 600 it".
bool KeyFileModeIsPrivate(unsigned mode, std::string* problem);

// Reads and opens a key file. Refuses anything that is not a regular file,
// and, as ssh does, a file that group or others may access (save the TEST
// KEY). isProtected, when given, tells which form the file has. Invalid:
// problem says what is wrong with the file; NoPassphrase: the prompt's own
// problem; WrongPassphrase: "wrong passphrase".
KeyFileResult ReadKeyFile(const std::string& path, const PassphrasePrompt& prompt, SecretKey* key,
                          bool* isProtected, std::string* problem);

// Writes key file text with mode 0600: an existing file is an error unless
// overwrite, in which case it is replaced atomically.
bool WriteKeyFileText(const std::string& path, const std::string& text, bool overwrite,
                      std::string* problem);
