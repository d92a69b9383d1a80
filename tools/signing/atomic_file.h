// Replacing a file so that a reader, or a crash, sees either the old file or
// the complete new one: write a temporary beside it, flush, rename over it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "file_descriptor.h"
#include "file_snapshot.h"
#include "ordered_jobs.h"

// Temporary files are named after their target followed by this marker.
constexpr char kTempFileMarker[] = ".quarmel-tmp-";

struct TempFile {
  ScopedDescriptor fd;
  std::string path;  // empty once committed or discarded
  // Set while the file has no name yet: it is named beside this target
  // when flushed, and vanishes by itself if the run ends before.
  std::string unnamedBeside;

  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();  // removes an uncommitted temporary
};

// Creates a new temporary file in the folder of target, with mode.
bool CreateTempBeside(const std::string& target, unsigned mode, TempFile* temp,
                      std::string* problem);

// Writes all of length bytes; false with a problem text on any failure.
bool WriteAll(int fd, const void* bytes, size_t length, std::string* problem);

// Asks the system to start writing the temporary's data to disk, so that a
// later flush of many temporaries waits for writes already under way; it
// makes nothing durable (best effort: a system that cannot is left alone).
void StartWriteback(const TempFile& temp);

// Flushes the temporary to disk, gives it its name and closes it; its path
// stays for a later commit (so that a group of many files holds no
// descriptor each).
bool FlushTemp(TempFile* temp, std::string* problem);

// FlushTemp in its two steps, for a caller that flushes many temporaries
// on several jobs and names them on one (names in one folder queue on its
// lock): SyncTemp makes the file's bytes, size and mode durable,
// NameAndCloseTemp then names and closes it.
bool SyncTemp(TempFile* temp, std::string* problem);
bool NameAndCloseTemp(TempFile* temp, std::string* problem);

// Flushes the temporary to disk (unless FlushTemp did), renames it over target and flushes the
// folder so that the rename itself survives a crash.
bool CommitTemp(TempFile* temp, const std::string& target, std::string* problem);

// Creates path exclusively (an existing file is an error) and writes bytes,
// flushed, with mode.
bool WriteNewFile(const std::string& path, const std::string& bytes, unsigned mode,
                  std::string* problem);

// Writes bytes to path atomically with mode, replacing what is there.
bool ReplaceFile(const std::string& path, const std::string& bytes, unsigned mode,
                 std::string* problem);

// Files that are replaced together: every new file is written and flushed
// first, then they replace their targets in order; when any replacement
// fails, the targets already replaced get their old files back (or are
// removed, where there was none), so the group lands whole or not at all.
struct FileGroupMember {
  std::string target;
  TempFile temp;            // flushed, ready to be renamed over target
  bool keepOld = false;     // the old file stays as target + ".old"
  bool checkSource = false;  // target must still be the file of source
  FileSnapshot source;
  std::string backup;       // a second name of the old file while the group lands
  bool exchange = false;    // the old file takes the temporary's name as it lands
  bool replaced = false;
};
struct FileGroup {
  std::vector<std::unique_ptr<FileGroupMember>> members;
  // Whether CommitGroup flushes the folders; a caller landing many groups
  // in a few folders flushes each once instead (FlushFoldersOf).
  bool flushFolders = true;
  unsigned jobs = 1;  // how many files are checked and set aside at once
};

// Flushes the folder of each target, each folder once, so that the renames
// into them survive a crash (best effort: some file systems refuse).
void FlushFoldersOf(const std::vector<std::string>& targets);

// The name an old file is kept under by keepOld.
std::string OldFileName(const std::string& target);

// Writes bytes to a flushed temporary beside target and adds it to group.
bool AddToGroup(FileGroup* group, const std::string& target, const std::string& bytes,
                unsigned mode, bool keepOld, std::string* problem);

// Replaces every member's target as the group says. A keepOld target whose
// ".old" name exists, or a checked source that changed, fails the group
// before anything is replaced. problem names the file that failed (and,
// should an old file fail to come back, the name it is kept under). The
// old files of a group of several are linked under a second name while it
// lands, so such a group needs a file system with hard links. A keepOld
// member's backup afterwards names its ".old" file.
bool CommitGroup(FileGroup* group, std::string* problem);
