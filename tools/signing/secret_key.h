// The private key file of the signing side. Text, '\n' line ends:
//   # comment lines (any number, first)
//   quarmel-secret-key 1
//   identifier <23..128 characters of the alphabet>
//   secret <x: 36 lowercase hex digits, big-endian>
//   checksum <8 lowercase hex digits: CRC-32 of the three lines above, each with its '\n'>
// Nothing that could reveal the secret is ever put into a problem text.
#pragma once

#include <cstdint>
#include <string>

constexpr int kSecretBytes = 18;
constexpr int kMinIdentifierLength = 23;
constexpr int kMaxIdentifierLength = 128;
constexpr long kMaxSecretKeyFileSize = 65536;

// The identifier of tests/keys/development.key, the committed TEST KEY.
extern const char kDevelopmentKeyIdentifier[];

// Wiped when it goes out of scope; not copyable so the secret has one home.
struct SecretKey {
  std::string identifier;
  uint8_t secret[kSecretBytes] = {};  // x, most significant byte first

  SecretKey() = default;
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;
  ~SecretKey();
};

// True when identifier has 23 to 128 characters, all of the alphabet.
bool IsValidIdentifier(const std::string& identifier);

// Parses the file text. On failure returns false and a short lowercase
// problem ("checksum mismatch").
bool ParseSecretKey(const std::string& text, SecretKey* key, std::string* problem);

// The file text of key, with a comment header; the caller wipes the result.
std::string FormatSecretKey(const SecretKey& key);

// Reads and parses a key file. Refuses anything that is not a regular file,
// and, as ssh does, a file that group or others may access (save the TEST KEY).
bool ReadSecretKeyFile(const std::string& path, SecretKey* key, std::string* problem);

// Writes the key file with mode 0600: an existing file is an error unless
// overwrite, in which case it is replaced atomically.
bool WriteSecretKeyFile(const std::string& path, const SecretKey& key, bool overwrite,
                        std::string* problem);
