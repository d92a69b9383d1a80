#include "old_release.h"

#include <sys/stat.h>
#include <unistd.h>

#include "file_descriptor.h"
#include "file_verify.h"
#include "index_file.h"
#include "sign.h"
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
  // Read once into memory: the bytes verified are the bytes decoded.
  IndexInMemory index;
  if (!ReadIndexInMemory(file.Get(), st.st_size, &index, problem)) return false;
  old->verified = VerifiesWith(index.held.Get(), keys);
  return ReadContentRelease(IndexContent(index), &old->fields, problem);
}
