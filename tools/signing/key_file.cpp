#include "key_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "atomic_file.h"
#include "key_pair.h"
#include "protected_key.h"
#include "secret_key.h"
#include "small_file.h"

bool KeyFileModeIsPrivate(unsigned mode, std::string* problem) {
  if ((mode & 077) == 0) return true;
  char text[96];
  std::snprintf(text, sizeof text, "accessible by group or others (mode %04o), chmod 600 it",
                mode & 07777);
  *problem = text;
  return false;
}

KeyFileResult ReadKeyFile(const std::string& path, const PassphrasePrompt& prompt, SecretKey* key,
                          bool* isProtected, std::string* problem) {
  SecretText content;
  unsigned mode = 0;
  if (!ReadSmallFile(path, kMaxSecretKeyFileSize, &content.text, &mode, problem))
    return KeyFileResult::Invalid;
  const bool protectedKey = IsProtectedKeyText(content.text);
  if (isProtected != nullptr) *isProtected = protectedKey;
  std::string identifier;
  SecretKey parsed;
  if (protectedKey ? !ProtectedKeyIdentifier(content.text, &identifier, problem)
                   : !ParseSecretKey(content.text, &parsed, problem))
    return KeyFileResult::Invalid;
  if (!protectedKey) identifier = parsed.identifier;
  // A protected strong key names an identifier of 22 characters, which no
  // legacy key has: told apart before any passphrase is asked.
  if (protectedKey && !IsValidIdentifier(identifier)) {
    *problem = "not a legacy private key (its identifier has " + std::to_string(identifier.size()) +
               " characters)";
    return KeyFileResult::Invalid;
  }
  // The committed test key is public by design and checked out with the
  // repository's modes; every other key must be private to its owner. It is
  // known by its whole record: a new key may borrow its identifier.
  const bool developmentKey = !protectedKey && IsDevelopmentKey(parsed);
  if (!developmentKey && !KeyFileModeIsPrivate(mode, problem))
    return KeyFileResult::Invalid;
  if (protectedKey) {
    SecretText passphrase;
    if (!prompt || !prompt(&passphrase, problem)) {
      if (!prompt) *problem = "protected by a passphrase";
      return KeyFileResult::NoPassphrase;
    }
    switch (UnprotectSecretKey(content.text, passphrase.text, &parsed, problem)) {
      case UnprotectResult::Ok: break;
      case UnprotectResult::Malformed: return KeyFileResult::Invalid;
      case UnprotectResult::WrongPassphrase: return KeyFileResult::WrongPassphrase;
    }
  }
  key->identifier = parsed.identifier;
  std::memcpy(key->secret, parsed.secret, kSecretBytes);
  return KeyFileResult::Ok;
}

bool WriteKeyFileText(const std::string& path, const std::string& text, bool overwrite,
                      std::string* problem) {
  return overwrite ? ReplaceFile(path, text, 0600, problem) : WriteNewFile(path, text, 0600, problem);
}
