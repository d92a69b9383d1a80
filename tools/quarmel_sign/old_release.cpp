#include "old_release.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_descriptor.h"
#include "file_verify.h"
#include "index_format.h"
#include "sign.h"
#include "signed_file.h"
#include "small_file.h"
#include "strong_signer.h"

namespace {

// True when one of the keys verifies the file held in memory by fd.
bool VerifiesWith(int fd, const OldIndexKeys& keys) {
  if (!keys.strong.empty()) {
    StrongFileDigest digest;
    if (ReadStrongDigest(fd, &digest) != SignOk) return false;
    for (const std::string& record : keys.strong)
      if (VerifyStrongDigest(digest, record, SignRoleIndex) == SignOk) return true;
    return false;
  }
  std::vector<const uint8_t*> records;
  for (const std::string& record : keys.legacy) records.push_back(reinterpret_cast<const uint8_t*>(record.data()));
  return !records.empty() &&
         VerifyOpenFile(fd, 0, records.data(), static_cast<int>(records.size()), 0, nullptr) == SignOk;
}

}  // namespace

bool ReadOldRelease(const std::string& path, const OldIndexKeys& keys, OldRelease* old,
                    std::string* problem) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return true;
  old->exists = true;
  const ScopedDescriptor file(OpenRegularFile(path, &st, problem));
  if (!file.IsValid()) return false;
  if (static_cast<uint64_t>(st.st_size) > kMaxIndexBytes) {
    *problem = "an index of " + std::to_string(st.st_size) + " bytes, more than the " +
               std::to_string(kMaxIndexBytes) + " the library reads";
    return false;
  }
  // Read once into memory: the bytes verified are the bytes decoded.
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  if (!bytes.empty() && !ReadExactlyAt(file.Get(), &bytes[0], bytes.size(), 0)) {
    *problem = std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  const ScopedDescriptor held = MemoryFileOf(bytes);
  if (!held.IsValid()) {
    *problem = std::string("cannot hold the index in memory: ") + std::strerror(errno);
    return false;
  }
  SignedFileLayout layout;
  if (!ReadSignedFileLayout(held.Get(), &layout, problem)) return false;
  old->verified = VerifiesWith(held.Get(), keys);
  return ReadContentRelease(std::string_view(bytes).substr(0, static_cast<size_t>(layout.contentLength)),
                            &old->fields, problem);
}
