#include "public_record_files.h"

#include <sys/stat.h>

#include <cstdio>

#include "atomic_file.h"
#include "cli.h"
#include "key_pair.h"
#include "sign_format.h"

int RefusePublicRecordTargets(const std::string& out, bool force) {
  const std::string pubPath = out + ".pub";
  const std::string textPath = out + ".pub.txt";
  struct stat st;
  for (const std::string& path : {pubPath, textPath})
    if (!force && lstat(path.c_str(), &st) == 0)
      return InputError(path + " exists (use --force to replace it)");
  if (force && lstat(pubPath.c_str(), &st) == 0 && lstat(OldFileName(pubPath).c_str(), &st) == 0)
    return InputError("cannot replace " + pubPath + ": " + OldFileName(pubPath) +
                      " exists, and the old record is kept under that name (move it away first)");
  return kExitOk;
}

int WritePublicRecordFiles(const std::string& out, const std::string& record,
                           const std::string& identifier, bool strong, bool force) {
  if (int status = RefusePublicRecordTargets(out, force)) return status;
  const std::string pubPath = out + ".pub";
  const std::string textPath = out + ".pub.txt";
  FileGroup group;
  std::string problem;
  if (!AddToGroup(&group, pubPath, record, 0644, force, &problem))
    return InputError("cannot write " + pubPath + ": " + problem);
  if (!AddToGroup(&group, textPath, PublicRecordText(record) + "\n", 0644, false, &problem))
    return InputError("cannot write " + textPath + ": " + problem);
  if (!CommitGroup(&group, &problem)) return InputError("cannot write the public record: " + problem);
  std::printf("%skey identifier: %s\npublic key record: %s, %s\n", strong ? "strong " : "",
              identifier.substr(0, kSignIdentifierSize).c_str(), pubPath.c_str(), textPath.c_str());
  for (const auto& member : group.members)
    if (!member->backup.empty()) std::printf("old record kept as %s\n", member->backup.c_str());
  return kExitOk;
}
