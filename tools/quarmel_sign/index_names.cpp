#include "index_names.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "atomic_file.h"
#include "base_names.h"
#include "index_format.h"

namespace {

struct FolderId {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderId& o) const { return device == o.device && inode == o.inode; }
};

struct WalkState {
  std::string root;
  bool followLinks;
  const std::vector<std::string>* excludes;
  std::vector<LeftOut>* leftOut;
  std::vector<FolderId> open;  // the folders from the root down to the one being read
  std::vector<std::string>* paths;
  std::string* problem;
};

bool Walk(WalkState* walk, const std::string& relative) {
  const std::string& root = walk->root;
  std::string folder = relative.empty() ? root : root + "/" + relative;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    *walk->problem = "cannot read folder " + folder + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string child = relative.empty() ? name : relative + "/" + name;
    std::string path = root + "/" + child;
    std::string leftOutReason = StrayNameReason(name);
    if (leftOutReason.empty() && MatchesExclude(*walk->excludes, child, name))
      leftOutReason = "matches --exclude";
    if (!leftOutReason.empty()) {
      walk->leftOut->push_back({child, leftOutReason});
      continue;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      *walk->problem = "cannot read " + path + ": " + std::strerror(errno);
      return false;
    }
    if (S_ISLNK(st.st_mode)) {
      if (!walk->followLinks) {
        *walk->problem = "cannot index " + path +
                         ": a symbolic link (give --follow-links to index what it names)";
        return false;
      }
      if (stat(path.c_str(), &st) != 0) {
        *walk->problem = "cannot index " + path + ": a symbolic link to what cannot be read: " +
                         std::strerror(errno);
        return false;
      }
    }
    if (S_ISDIR(st.st_mode)) {
      FolderId id{st.st_dev, st.st_ino};
      if (std::find(walk->open.begin(), walk->open.end(), id) != walk->open.end()) {
        *walk->problem = "cannot index " + path + ": a symbolic link back into a folder it lies in";
        return false;
      }
      walk->open.push_back(id);
      if (!Walk(walk, child)) return false;
      walk->open.pop_back();
    } else if (S_ISREG(st.st_mode) && !(relative.empty() && name == kIndexFileName)) {
      walk->paths->push_back(child);
    }
  }
  return true;
}

}  // namespace

std::string IndexNameProblem(const std::string& relativePath) {
  // A backslash inside a name here would read as a separator there.
  if (relativePath.find('\\') != std::string::npos) return "a backslash (a folder separator on Windows)";
  const char* problem = ListedNameProblem(IndexName(relativePath));
  return problem == nullptr ? std::string() : problem;
}

std::string HostPathProblem(const std::string& relativePath) {
  if (kShortestHostFolder + relativePath.size() > kHostMaxPath)
    return "a name of " + std::to_string(relativePath.size()) +
           " characters: no host could open it, even from a drive's root (" +
           std::to_string(kHostMaxPath - kShortestHostFolder) + " at most for a path of " +
           std::to_string(kHostMaxPath) + ")";
  return std::string();
}

bool HostPathIsLong(const std::string& relativePath) {
  return kTypicalHostFolder + relativePath.size() > kHostMaxPath;
}

std::string StrayNameReason(const std::string& name) {
  auto endsWith = [&](const char* suffix) {
    const size_t n = std::strlen(suffix);
    return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
  };
  if (name.find(kTempFileMarker) != std::string::npos)
    return "a temporary file of an interrupted quarmel-sign run";
  if (!name.empty() && name[0] == '.') return "a hidden name (starts with a dot)";
  if (endsWith("~") || endsWith(".swp") || endsWith(".tmp")) return "an editor's or a backup copy";
  return std::string();
}

bool MatchesExclude(const std::vector<std::string>& patterns, const std::string& relativePath,
                    const std::string& name) {
  for (const std::string& pattern : patterns) {
    const bool whole = pattern.find('/') != std::string::npos;
    if (fnmatch(pattern.c_str(), whole ? relativePath.c_str() : name.c_str(), FNM_PATHNAME) == 0)
      return true;
  }
  return false;
}

std::string IndexName(const std::string& relativePath) {
  std::string name = relativePath;
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

bool ListBaseFiles(const std::string& folder, bool followLinks,
                   const std::vector<std::string>& excludes, std::vector<std::string>* paths,
                   std::vector<LeftOut>* leftOut, std::string* problem) {
  paths->clear();
  leftOut->clear();
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) {
    *problem = "cannot read folder " + folder + ": " + std::strerror(errno);
    return false;
  }
  WalkState walk{folder, followLinks, &excludes, leftOut, {FolderId{st.st_dev, st.st_ino}}, paths,
                 problem};
  if (!Walk(&walk, std::string())) return false;
  std::sort(leftOut->begin(), leftOut->end(),
            [](const LeftOut& a, const LeftOut& b) { return a.relative < b.relative; });
  std::sort(paths->begin(), paths->end(), [](const std::string& a, const std::string& b) {
    return IndexName(a) < IndexName(b);
  });
  return true;
}

std::string BaseFileName(const std::string& relativePath) {
  return relativePath.substr(relativePath.find_last_of('/') + 1);
}

std::vector<std::pair<std::string, std::string>> SameFileNames(const std::vector<std::string>& paths) {
  std::map<std::string, std::string> firstByName;
  std::vector<std::pair<std::string, std::string>> same;
  for (const std::string& path : paths) {
    auto inserted = firstByName.emplace(BaseFileName(path), path);
    if (!inserted.second) same.emplace_back(inserted.first->second, path);
  }
  return same;
}
