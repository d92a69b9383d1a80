#include "signed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "atomic_file.h"
#include "file_copy.h"
#include "file_descriptor.h"
#include "file_verify.h"
#include "sign.h"
#include "small_file.h"
#include "sign_format.h"
#include "signer.h"
#include "strong_signer.h"

namespace {

// How much of a file is read at a time to be hashed.
constexpr size_t kContentPiece = 256 * 1024;
// From this content length on, the copy runs on a thread of its own beside the hashing.
constexpr int64_t kCopyBesideHashing = 8 << 20;

// The verdict on the file as written: it must verify with the key, over
// the expected content, before it replaces the old one.
bool AcceptedTemp(int status, int verifiedLength, int64_t contentLength, std::string* problem) {
  if (status != 0 || verifiedLength != contentLength) {
    *problem = std::string("the signed file would not verify (") + VerifyStatusText(status) +
               "), left unchanged";
    return false;
  }
  return true;
}

bool VerifyTemp(const TempFile& temp, const std::string& publicRecord, int64_t contentLength,
                std::string* problem) {
  const uint8_t* keys[1] = {reinterpret_cast<const uint8_t*>(publicRecord.data())};
  int verifiedLength = -1;
  const int status = VerifyOpenFile(temp.fd.Get(), 0, keys, 1, 1, &verifiedLength);
  return AcceptedTemp(status, verifiedLength, contentLength, problem);
}

// The check of a large new file with the library, on a thread of its own
// that reads the file from disk close behind the copy into it, so that its
// hashing runs beside the hashing of the original instead of after it. It
// reads the lines once they are written and the file is Finished; a check
// left before that (Abandon, or going out of scope) fails.
struct FollowingCheck {
  std::mutex lock;
  std::condition_variable changed;
  int64_t copied = 0;
  bool finished = false;
  bool abandoned = false;
  int status = SignStreamError;
  int verifiedLength = -1;
  std::thread thread;

  FollowingCheck(const TempFile& temp, const std::string& publicRecord) {
    thread = std::thread([this, fd = temp.fd.Get(), record = publicRecord.data()] {
      const uint8_t* keys[1] = {reinterpret_cast<const uint8_t*>(record)};
      status = VerifyFileAsWritten(fd, keys, 1, &verifiedLength, [this](int64_t end) {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return abandoned || finished || copied >= end; });
        return !abandoned;
      });
    });
  }
  FollowingCheck(const FollowingCheck&) = delete;
  FollowingCheck& operator=(const FollowingCheck&) = delete;
  ~FollowingCheck() { End(false); }

  void Copied(int64_t length) {
    {
      std::lock_guard<std::mutex> hold(lock);
      copied = length;
    }
    changed.notify_all();
  }
  // Lets the check run to the file's end (finished) or fail, and waits for it.
  void End(bool complete) {
    {
      std::lock_guard<std::mutex> hold(lock);
      if (complete) finished = true; else abandoned = !finished;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
  }
};

}  // namespace

namespace {

ContentReadHook gContentReadHook = nullptr;

// A file about to be replaced by a new form of it: opened by its real path
// (renaming over a symbolic link would replace the link, not its target),
// as it was when read, and its layout.
struct OpenedSignedFile {
  std::string path;
  struct stat st;
  ScopedDescriptor in;
  FileSnapshot before;
  SignedFileLayout layout;
};

bool OpenToReplace(const std::string& givenPath, OpenedSignedFile* opened, std::string* problem) {
  char* resolved = realpath(givenPath.c_str(), nullptr);
  if (resolved == nullptr) {
    *problem = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  opened->path = resolved;
  std::free(resolved);
  opened->in = OpenRegularFile(opened->path, &opened->st, problem);
  if (!opened->in.IsValid()) return false;
  opened->before = SnapshotOf(opened->st);
  return ReadSignedFileLayout(opened->in.Get(), &opened->layout, problem);
}

}  // namespace

void SetContentReadHook(ContentReadHook hook) { gContentReadHook = hook; }

SignOutcome PrepareSignedFile(const std::string& givenPath, const SecretKey& key,
                              const std::string& publicRecord, bool replace, std::string* problem,
                              const StrongSecretKey* strong, SignRole role,
                              PreparedSignedFile* prepared) {
  OpenedSignedFile opened;
  if (!OpenToReplace(givenPath, &opened, problem)) return SignOutcome::Failed;
  const std::string& path = opened.path;
  const struct stat& st = opened.st;
  const ScopedDescriptor& in = opened.in;
  const FileSnapshot& before = opened.before;
  const SignedFileLayout& layout = opened.layout;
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
  // A file that has a line of the key and lacks only the strong triple
  // keeps that line and gets the triple.
  const bool hasLine = kept.size() != layout.lines.size();
  if (hasLine && !replace && strong == nullptr) {
    *problem = "already signed by key " + prefix + " (use --replace to sign again)";
    return SignOutcome::AlreadySigned;
  }
  const bool addLine = !hasLine || replace;
  if (!addLine) kept = layout.lines;
  if (strong != nullptr) DropStrongLines(*strong, &kept);
  const size_t added = (addLine ? 1 : 0) + (strong != nullptr ? StrongTriple().size() : 0);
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
  // One hashing read of the content; the kernel copies it into the new file,
  // for a large file at the same time.
  ShaContext hash;
  ShaInit(&hash);
  StrongContentHash strongHash;
  PiecesRead copied = PiecesRead::Done;
  std::string copyProblem;
  const bool large = layout.contentLength >= kCopyBesideHashing;
  std::unique_ptr<FollowingCheck> check;
  if (large) check = std::make_unique<FollowingCheck>(temp, publicRecord);
  auto copy = [&] {
    copied = CopyFilePrefix(in.Get(), temp.fd.Get(), layout.contentLength, &copyProblem,
                            check ? CopyProgress([&](int64_t length) { check->Copied(length); }) : nullptr);
  };
  std::thread copier;
  if (large) {
    copier = std::thread([&] {
      copy();
      // The disk starts on the copy while it is hashed and checked, so the
      // flush before the replacement waits for less.
      if (copied == PiecesRead::Done) StartWriteback(temp);
    });
  } else {
    copy();
  }
  const PiecesRead read = ReadPrefixInPieces(
      in.Get(), layout.contentLength,
      [&](const uint8_t* piece, size_t size) {
        SignHashPieces(&hash, piece, static_cast<int>(size));
        if (strong != nullptr) strongHash.Update(piece, size);
        return true;
      },
      kContentPiece);
  const int readError = errno;
  if (copier.joinable()) copier.join();
  if (read == PiecesRead::ReadFailed || copied == PiecesRead::ReadFailed) {
    *problem = read != PiecesRead::ReadFailed || readError == 0
                   ? "changed while it was read: it ended before its size; nothing was "
                     "replaced, sign it again once it is finished"
                   : std::string("cannot read: ") + std::strerror(readError);
    return SignOutcome::Failed;
  }
  if (copied != PiecesRead::Done) {
    *problem = copyProblem;
    return SignOutcome::Failed;
  }
  if (gContentReadHook != nullptr) gContentReadHook(path);
  // A writer that appended, truncated or rewrote the file meanwhile would
  // otherwise leave its edit out of the signed file without a word.
  if (layout.size != before.size ||
      !StillUnchanged(in.Get(), path, before, problem))
    return SignOutcome::Failed;
  ShaFinal(&hash);
  SignatureLineBytes line;
  if (addLine) {
    if (!MakeSignatureLine(key, publicRecord, hash, line.data(), problem)) return SignOutcome::Failed;
    kept.push_back(line);
  }
  if (strong != nullptr &&
      !AppendStrongTriple(*strong, role, layout.contentLength, &strongHash, &kept, problem))
    return SignOutcome::Failed;
  std::vector<uint8_t> lines;
  for (const auto& l : kept) lines.insert(lines.end(), l.begin(), l.end());
  if (!WriteAll(temp.fd.Get(), lines.data(), lines.size(), problem)) return SignOutcome::Failed;
  if (check) {
    check->End(true);
    if (!AcceptedTemp(check->status, check->verifiedLength, layout.contentLength, problem))
      return SignOutcome::Failed;
  } else if (!VerifyTemp(temp, publicRecord, layout.contentLength, problem)) {
    return SignOutcome::Failed;
  }
  StartWriteback(temp);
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
  if (!FlushTemp(&prepared.temp, problem)) return SignOutcome::Failed;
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

SignOutcome PrepareLinesRemoved(const std::string& givenPath, const std::string& identifier,
                                std::string* problem, PreparedSignedFile* prepared) {
  OpenedSignedFile opened;
  if (!OpenToReplace(givenPath, &opened, problem)) return SignOutcome::Failed;
  std::vector<SignatureLineBytes> kept;
  for (const auto& line : opened.layout.lines)
    if (LineKeyIdentifier(line) != identifier) kept.push_back(line);
  if (kept.size() == opened.layout.lines.size()) return SignOutcome::AlreadySigned;  // nothing to drop
  if (kept.empty()) {
    *problem = "its only signature lines are those of key " + identifier + "; it would be unsigned";
    return SignOutcome::Failed;
  }
  TempFile& temp = prepared->temp;
  if (!CreateTempBeside(opened.path, opened.st.st_mode & 07777, &temp, problem))
    return SignOutcome::Failed;
  if (fchown(temp.fd.Get(), opened.st.st_uid, opened.st.st_gid) != 0) {
    // As when signing: only root may give a file away.
  }
  const PiecesRead read = CopyFilePrefix(opened.in.Get(), temp.fd.Get(), opened.layout.contentLength, problem);
  if (read == PiecesRead::ReadFailed) *problem = "changed while it was read: it ended before its size";
  if (read != PiecesRead::Done) return SignOutcome::Failed;
  if (opened.layout.size != opened.before.size ||
      !StillUnchanged(opened.in.Get(), opened.path, opened.before, problem))
    return SignOutcome::Failed;
  for (const auto& l : kept)
    if (!WriteAll(temp.fd.Get(), l.data(), l.size(), problem)) return SignOutcome::Failed;
  StartWriteback(temp);
  prepared->path = opened.path;
  prepared->source = opened.before;
  prepared->layout.size = opened.layout.contentLength + static_cast<int64_t>(kept.size()) * kSignLineSize;
  prepared->layout.contentLength = opened.layout.contentLength;
  prepared->layout.lines = kept;
  return SignOutcome::Signed;
}
