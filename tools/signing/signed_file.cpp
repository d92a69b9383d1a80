#include "signed_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "atomic_file.h"
#include "file_descriptor.h"
#include "file_verify.h"
#include "sign.h"
#include "small_file.h"
#include "sign_format.h"
#include "signer.h"
#include "strong_signer.h"

namespace {

// The file as written must verify with this key, over the expected content,
// before it replaces the old one.
bool VerifyTemp(const TempFile& temp, const std::string& publicRecord, int64_t contentLength,
                std::string* problem) {
  const uint8_t* keys[1] = {reinterpret_cast<const uint8_t*>(publicRecord.data())};
  int verifiedLength = -1;
  int status = VerifyOpenFile(temp.fd.Get(), 0, keys, 1, 1, &verifiedLength);
  if (status != 0 || verifiedLength != contentLength) {
    *problem = std::string("the signed file would not verify (") + VerifyStatusText(status) +
               "), left unchanged";
    return false;
  }
  return true;
}

}  // namespace

namespace {

ContentReadHook gContentReadHook = nullptr;

}  // namespace

void SetContentReadHook(ContentReadHook hook) { gContentReadHook = hook; }

SignOutcome PrepareSignedFile(const std::string& givenPath, const SecretKey& key,
                              const std::string& publicRecord, bool replace, std::string* problem,
                              const StrongSecretKey* strong, SignRole role,
                              PreparedSignedFile* prepared) {
  // Renaming over a symbolic link would replace the link, not sign its target.
  char* resolved = realpath(givenPath.c_str(), nullptr);
  if (resolved == nullptr) {
    *problem = std::string("cannot open: ") + std::strerror(errno);
    return SignOutcome::Failed;
  }
  const std::string path = resolved;
  std::free(resolved);
  struct stat st;
  const ScopedDescriptor in(OpenRegularFile(path, &st, problem));
  if (!in.IsValid()) return SignOutcome::Failed;
  const FileSnapshot before = SnapshotOf(st);
  SignedFileLayout layout;
  if (!ReadSignedFileLayout(in.Get(), &layout, problem)) return SignOutcome::Failed;
  // The two drivers read these files differently, so no signature on them
  // could be trusted to verify.
  if (layout.runFromStart || (layout.contentLength == 0 && layout.size > 0) ||
      layout.size == 0) {
    *problem = "nothing to sign: the file has no content before its signature lines";
    return SignOutcome::Failed;
  }
  if (layout.runTooLong) {
    *problem = "more signature lines than the verifier reads (20)";
    return SignOutcome::Failed;
  }
  std::string prefix = key.identifier.substr(0, kSignIdentifierSize);
  std::vector<SignatureLineBytes> kept;
  for (const auto& line : layout.lines)
    if (LineKeyIdentifier(line) != prefix) kept.push_back(line);
  if (kept.size() != layout.lines.size() && !replace) {
    *problem = "already signed by key " + prefix + " (use --replace to sign again)";
    return SignOutcome::AlreadySigned;
  }
  if (strong != nullptr) DropStrongLines(*strong, &kept);
  const size_t added = strong != nullptr ? 1 + StrongTriple().size() : 1;
  if (kept.size() + added > static_cast<size_t>(kSignStoreLines)) {
    *problem = strong == nullptr
                   ? "already 20 signature lines, the most the verifier reads"
                   : "the line and the strong triple would exceed 20 signature lines, the most "
                     "the verifier reads";
    return SignOutcome::Failed;
  }
  int64_t newSize = layout.contentLength +
                    static_cast<int64_t>(kept.size() + added) * kSignLineSize;
  if (newSize > kMaxSignedFileSize) {
    *problem = "too large to sign (2 GiB at most)";
    return SignOutcome::Failed;
  }

  TempFile& temp = prepared->temp;
  if (!CreateTempBeside(path, st.st_mode & 07777, &temp, problem)) return SignOutcome::Failed;
  if (fchown(temp.fd.Get(), st.st_uid, st.st_gid) != 0) {
    // Only root may give a file away; for anyone else the owner is theirs already.
  }
  // One pass: the content is hashed as it is copied.
  ShaContext hash;
  ShaInit(&hash);
  StrongContentHash strongHash;
  const PiecesRead read =
      ReadPrefixInPieces(in.Get(), layout.contentLength, [&](const uint8_t* piece, size_t size) {
        SignHashPieces(&hash, piece, static_cast<int>(size));
        if (strong != nullptr) strongHash.Update(piece, size);
        return WriteAll(temp.fd.Get(), piece, size, problem);
      });
  if (read == PiecesRead::ReadFailed) {
    *problem = errno == 0 ? "changed while it was read: it ended before its size; nothing was "
                            "replaced, sign it again once it is finished"
                          : std::string("cannot read: ") + std::strerror(errno);
  }
  if (read != PiecesRead::Done) return SignOutcome::Failed;
  if (gContentReadHook != nullptr) gContentReadHook(path);
  // A writer that appended, truncated or rewrote the file meanwhile would
  // otherwise leave its edit out of the signed file without a word.
  if (layout.size != before.size ||
      !StillUnchanged(in.Get(), path, before, problem))
    return SignOutcome::Failed;
  ShaFinal(&hash);
  SignatureLineBytes line;
  if (!MakeSignatureLine(key, publicRecord, hash, line.data(), problem)) return SignOutcome::Failed;
  kept.push_back(line);
  if (strong != nullptr &&
      !AppendStrongTriple(*strong, role, layout.contentLength, &strongHash, &kept, problem))
    return SignOutcome::Failed;
  for (const auto& l : kept)
    if (!WriteAll(temp.fd.Get(), l.data(), l.size(), problem)) return SignOutcome::Failed;

  if (!VerifyTemp(temp, publicRecord, layout.contentLength, problem) ||
      !FlushTemp(&temp, problem))
    return SignOutcome::Failed;
  prepared->path = path;
  prepared->source = before;
  prepared->layout.size = newSize;
  prepared->layout.contentLength = layout.contentLength;
  prepared->layout.lines = kept;
  return SignOutcome::Signed;
}

SignOutcome SignFileInPlace(const std::string& givenPath, const SecretKey& key,
                            const std::string& publicRecord, bool replace, std::string* problem,
                            const StrongSecretKey* strong, SignRole role) {
  PreparedSignedFile prepared;
  const SignOutcome outcome =
      PrepareSignedFile(givenPath, key, publicRecord, replace, problem, strong, role, &prepared);
  if (outcome != SignOutcome::Signed) return outcome;
  FileGroup group;
  AddPreparedToGroup(&group, &prepared);
  return CommitGroup(&group, problem) ? SignOutcome::Signed : SignOutcome::Failed;
}

void AddPreparedToGroup(FileGroup* group, PreparedSignedFile* prepared) {
  auto member = std::make_unique<FileGroupMember>();
  member->target = prepared->path;
  member->temp.path = std::move(prepared->temp.path);
  prepared->temp.path.clear();
  member->checkSource = true;
  member->source = prepared->source;
  group->members.push_back(std::move(member));
}

bool PrepareSignedContent(const std::string& path, const std::string& content, const SecretKey& key,
                          const std::string& publicRecord, unsigned mode, std::string* problem,
                          const StrongSecretKey* strong, SignRole role, TempFile* temp) {
  if (content.empty() || static_cast<int64_t>(content.size()) + kSignLineSize > kMaxSignedFileSize) {
    *problem = "content size out of range";
    return false;
  }
  std::vector<SignatureLineBytes> lines(1);
  if (!MakeSignatureLine(key, publicRecord, HashContent(content.data(), content.size()),
                         lines[0].data(), problem))
    return false;
  if (strong != nullptr) {
    StrongContentHash strongHash;
    strongHash.Update(content.data(), content.size());
    if (!AppendStrongTriple(*strong, role, static_cast<int64_t>(content.size()), &strongHash, &lines,
                            problem))
      return false;
  }
  if (!CreateTempBeside(path, mode, temp, problem) ||
      !WriteAll(temp->fd.Get(), content.data(), content.size(), problem))
    return false;
  for (const auto& line : lines)
    if (!WriteAll(temp->fd.Get(), line.data(), line.size(), problem)) return false;
  return VerifyTemp(*temp, publicRecord, static_cast<int64_t>(content.size()), problem) &&
         FlushTemp(temp, problem);
}
