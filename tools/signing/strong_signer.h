// Making and checking strong triples on the signing side: SHA-256 and
// Ed25519 from OpenSSL, every triple checked with the library's verifier
// before it is handed out.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "signed_layout.h"
#include "strong_key_file.h"
#include "strong_statement.h"

using StrongTriple = std::array<SignatureLineBytes, 3>;

// SHA-256 of content fed in pieces (OpenSSL).
class StrongContentHash {
 public:
  StrongContentHash();
  ~StrongContentHash();
  StrongContentHash(const StrongContentHash&) = delete;
  StrongContentHash& operator=(const StrongContentHash&) = delete;
  void Update(const void* bytes, size_t length);
  // False when OpenSSL failed at any step.
  bool Final(uint8_t digest[kStrongDigestSize]);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// The triple of key over content of contentLength bytes with SHA-256 digest,
// for a file of role.
bool MakeStrongTriple(const StrongSecretKey& key, SignRole role, uint64_t contentLength,
                      const uint8_t digest[kStrongDigestSize], StrongTriple* triple,
                      std::string* problem);

// Removes the lines that name the strong key: a new triple replaces them.
void DropStrongLines(const StrongSecretKey& key, std::vector<SignatureLineBytes>* lines);

// Finishes hash over content of contentLength bytes and appends the key's
// triple for role to lines.
bool AppendStrongTriple(const StrongSecretKey& key, SignRole role, int64_t contentLength,
                        StrongContentHash* hash,
                        std::vector<SignatureLineBytes>* lines, std::string* problem);

// The library's strong check of the open file with the strong key record in
// role, over the trailing run as the in-memory driver takes it: 0, a driver
// status, or -1007 for a failed read.
int VerifyStrongFile(int fd, const std::string& record, SignRole role);

// VerifyStrongFile in two steps, so that several keys share one read and one
// SHA-256 of the file: ReadStrongDigest returns 0 or the status every key
// would get, VerifyStrongDigest the check of one key.
struct StrongFileDigest {
  SignedFileLayout layout;
  uint8_t digest[kStrongDigestSize];
};
int ReadStrongDigest(int fd, StrongFileDigest* file);
int VerifyStrongDigest(const StrongFileDigest& file, const std::string& record, SignRole role);
int VerifyStrongPath(const std::string& path, const std::string& record, SignRole role);

// True when the triple's key and the legacy key would name their lines alike.
bool StrongIdentifierClashes(const StrongSecretKey& strong, const std::string& legacyIdentifier);
