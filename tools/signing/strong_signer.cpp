#include "strong_signer.h"

#include <openssl/evp.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "file_verify.h"
#include "sha256.h"
#include "sign.h"
#include "strong_check.h"
#include "strong_lines.h"

struct StrongContentHash::Context {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  bool ok = md != nullptr && EVP_DigestInit_ex(md, EVP_sha256(), nullptr) == 1;
  ~Context() { EVP_MD_CTX_free(md); }
};

StrongContentHash::StrongContentHash() : context_(new Context) {}
StrongContentHash::~StrongContentHash() = default;

void StrongContentHash::Update(const void* bytes, size_t length) {
  if (context_->ok && length > 0) context_->ok = EVP_DigestUpdate(context_->md, bytes, length) == 1;
}

bool StrongContentHash::Final(uint8_t digest[kStrongDigestSize]) {
  unsigned length = 0;
  return context_->ok && EVP_DigestFinal_ex(context_->md, digest, &length) == 1 &&
         length == kStrongDigestSize;
}

namespace {

bool SignWithSecret(const StrongSecretKey& key, const uint8_t* message, size_t length,
                    uint8_t signature[kStrongSignatureSize]) {
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> pkey(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, key.secret, kStrongSecretBytes),
      EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  size_t signatureLength = kStrongSignatureSize;
  return pkey && md && EVP_DigestSignInit(md.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
         EVP_DigestSign(md.get(), signature, &signatureLength, message, length) == 1 &&
         signatureLength == static_cast<size_t>(kStrongSignatureSize);
}

}  // namespace

bool MakeStrongTriple(const StrongSecretKey& key, SignRole role, uint64_t contentLength,
                      const uint8_t digest[kStrongDigestSize], StrongTriple* triple,
                      std::string* problem) {
  uint8_t statement[kStrongStatementSize];
  SignStrongStatement(role, contentLength, digest, statement);
  uint8_t signature[kStrongSignatureSize];
  if (key.signElsewhere) {
    // A token's session takes one request at a time, whatever the jobs.
    static std::mutex tokenTurn;
    std::lock_guard<std::mutex> turn(tokenTurn);
    if (!key.signElsewhere(statement, sizeof statement, signature, problem)) return false;
  } else if (!SignWithSecret(key, statement, sizeof statement, signature)) {
    *problem = "Ed25519 signing failed";
    return false;
  }
  uint8_t lines[kStrongTripleLines][kSignLineSize];
  SignMakeStrongTriple(reinterpret_cast<const uint8_t*>(key.identifier.data()), signature, lines);
  const uint8_t* inOrder[kStrongTripleLines] = {lines[0], lines[1], lines[2]};
  const int status =
      SignStrongVerify(reinterpret_cast<const uint8_t*>(key.record.data()), role, inOrder,
                       kStrongTripleLines, contentLength, digest);
  if (status != SignOk) {
    *problem = "the strong signature would not verify (status " + std::to_string(status) + ")";
    return false;
  }
  for (int i = 0; i < kStrongTripleLines; ++i)
    std::copy(lines[i], lines[i] + kSignLineSize, (*triple)[i].begin());
  return true;
}

void DropStrongLines(const StrongSecretKey& key, std::vector<SignatureLineBytes>* lines) {
  std::vector<SignatureLineBytes> kept;
  for (const SignatureLineBytes& line : *lines)
    if (LineKeyIdentifier(line) != key.identifier) kept.push_back(line);
  *lines = kept;
}

bool AppendStrongTriple(const StrongSecretKey& key, SignRole role, int64_t contentLength,
                        StrongContentHash* hash, std::vector<SignatureLineBytes>* lines,
                        std::string* problem) {
  uint8_t digest[kStrongDigestSize];
  StrongTriple triple;
  if (!hash->Final(digest)) {
    *problem = "SHA-256 failed";
    return false;
  }
  if (!MakeStrongTriple(key, role, static_cast<uint64_t>(contentLength), digest, &triple, problem))
    return false;
  lines->insert(lines->end(), triple.begin(), triple.end());
  return true;
}

int ReadStrongDigest(int fd, StrongFileDigest* file) {
  SignedFileLayout& layout = file->layout;
  std::string problem;
  if (!ReadSignedFileLayout(fd, &layout, &problem)) return SignCannotRead;
  if (layout.lines.empty()) return SignNoSignature;
  Sha256Context context;
  Sha256Init(&context);
  const PiecesRead read =
      ReadPrefixInPieces(fd, layout.contentLength, [&](const uint8_t* piece, size_t size) {
        Sha256Update(&context, piece, size);
        return true;
      });
  if (read != PiecesRead::Done) return SignCannotRead;
  Sha256Final(&context, file->digest);
  return SignOk;
}

int VerifyStrongDigest(const StrongFileDigest& file, const std::string& record, SignRole role) {
  std::vector<const uint8_t*> lines;
  for (const SignatureLineBytes& line : file.layout.lines) lines.push_back(line.data());
  return SignStrongVerify(reinterpret_cast<const uint8_t*>(record.data()), role, lines.data(),
                          static_cast<int>(lines.size()),
                          static_cast<uint64_t>(file.layout.contentLength), file.digest);
}

int VerifyStrongFile(int fd, const std::string& record, SignRole role) {
  StrongFileDigest file;
  const int status = ReadStrongDigest(fd, &file);
  return status != SignOk ? status : VerifyStrongDigest(file, record, role);
}

int VerifyStrongPath(const std::string& path, const std::string& record, SignRole role) {
  return VerifyPathWith(path, [&](int fd) { return VerifyStrongFile(fd, record, role); });
}

bool StrongIdentifierClashes(const StrongSecretKey& strong, const std::string& legacyIdentifier) {
  return legacyIdentifier.compare(0, kStrongIdentifierSize, strong.identifier) == 0;
}
