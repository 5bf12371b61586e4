#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "system/change_watch.h"

namespace vardeln {

namespace {

constexpr uint32_t CHANGES = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                             IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// inotify tells only of what this system's calls do: a file system that
// another machine writes (NFS, SMB, FUSE, 9p, a container's layers) changes
// unseen. These keep their files here alone.
bool tells_every_change(const std::string& path) {
  struct statfs fs;
  if (statfs(path.c_str(), &fs) != 0) return false;
  switch (fs.f_type) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 as well
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

std::string directory_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class inotify_watch final : public change_watch {
 public:
  ~inotify_watch() override {
    if (fd_ >= 0) close(fd_);
  }

  void watch_directory(const std::string& path) override { watch(path, nullptr); }

  void watch_file(const std::string& path) override {
    if (blind_ || !files_.insert(path).second) return;
    std::string name = name_of(path);
    watch(directory_of(path), &name);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;  // its directory tells when it comes
    // What a link leads to, and a file with other links, may be written
    // through a path that no watch here sees.
    if (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink > 1)) blind_ = true;
  }

  bool quiet() override {
    if (blind_) return false;
    if (fd_ >= 0) take_events();
    // A watch is on a directory, not on its path: where a directory's path
    // leads elsewhere now (one above it renamed, a link on the way changed),
    // no watch tells; those whose directory is watched are told of by it.
    // One that moved is no longer watched, and is watched again at its path
    // when it is walked again; those below it are then tried as it was.
    for (bool moved = true; moved;) {
      if (roots_.empty())
        for (const auto& [path, w] : dirs_)
          if (path == "/" || dirs_.count(directory_of(path)) == 0) roots_.push_back(path);
      std::vector<int> gone;
      for (const std::string& path : roots_) {
        struct stat st;
        const watched& w = dirs_.at(path);
        if (stat(path.c_str(), &st) != 0 || st.st_dev != w.device || st.st_ino != w.inode)
          gone.push_back(w.wd);
      }
      for (int wd : gone) {
        inotify_rm_watch(fd_, wd);
        forget(wd);
        told_ = true;
      }
      moved = !gone.empty();
    }
    bool was_quiet = !told_ && !blind_;
    if (told_) files_.clear();  // each may have been made a link since
    told_ = false;
    return was_quiet;
  }

 private:
  // A directory is watched whole, for a walk that listed it, or for some of
  // its names alone: a busy one such as ~/.config, where an ignore file may
  // come, is not told of for each file that others write there.
  struct watched {
    int wd;
    uint64_t device, inode;
    bool whole = false;
    std::unordered_set<std::string> names;
  };

  void watch(const std::string& path, const std::string* name) {
    if (blind_) return;
    auto known = dirs_.find(path);
    if (known != dirs_.end()) {
      if (name == nullptr)
        known->second.whole = true;
      else
        known->second.names.insert(*name);
      return;
    }
    if (fd_ < 0 && (fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) < 0) {
      blind_ = true;
      return;
    }
    struct stat before, after;
    if (stat(path.c_str(), &before) != 0) {
      // A directory that is not there is told of by the one that would
      // hold it, when it comes.
      std::string above = directory_of(path), own = name_of(path);
      if ((errno == ENOENT || errno == ENOTDIR) && above != path)
        watch(above, &own);
      else
        blind_ = true;
      return;
    }
    int wd = inotify_add_watch(fd_, path.c_str(), CHANGES | IN_ONLYDIR);
    if (wd < 0 || !tells_every_change(path) || stat(path.c_str(), &after) != 0) {
      blind_ = true;
      return;
    }
    // Replaced while the watch was made: the one watched may not be it.
    if (before.st_dev != after.st_dev || before.st_ino != after.st_ino) told_ = true;
    watched& w = dirs_[path];
    w = {wd, after.st_dev, after.st_ino, name == nullptr, {}};
    if (name != nullptr) w.names.insert(*name);
    paths_of_[wd].push_back(path);
    roots_.clear();
  }

  // Whether an event on the directory watched as wd, about the entry name
  // (none: the directory itself), is one that was asked for.
  bool asked_for(int wd, const char* name) const {
    auto paths = paths_of_.find(wd);
    if (paths == paths_of_.end()) return false;
    if (*name == '\0') return true;
    for (const std::string& path : paths->second) {
      const watched& w = dirs_.at(path);
      if (w.whole || w.names.count(name) != 0) return true;
    }
    return false;
  }

  void take_events() {
    alignas(struct inotify_event) char buf[8192];
    for (;;) {
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      if (n <= 0) {
        blind_ = true;
        return;
      }
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
        struct inotify_event e;
        std::memcpy(&e, buf + at, sizeof e);
        // The name is padded with NULs, and is none for the directory itself.
        const char* name = e.len > 0 ? buf + at + sizeof e : "";
        at += static_cast<ssize_t>(sizeof e + e.len);
        // Events were lost; or a change. A watch that ends tells nothing
        // more: a directory removed tells of it before, and one that is no
        // longer relied on was taken away here.
        if (e.mask & IN_IGNORED)
          forget(e.wd);
        else if ((e.mask & IN_Q_OVERFLOW) || asked_for(e.wd, name))
          told_ = true;
      }
    }
  }

  // A directory removed is no longer watched; its path is watched again
  // when it is walked again.
  void forget(int wd) {
    auto paths = paths_of_.find(wd);
    if (paths == paths_of_.end()) return;
    for (const std::string& path : paths->second) dirs_.erase(path);
    paths_of_.erase(paths);
    roots_.clear();
  }

  int fd_ = -1;
  bool blind_ = false;
  bool told_ = false;
  std::unordered_map<std::string, watched> dirs_;
  std::unordered_map<int, std::vector<std::string>> paths_of_;
  std::unordered_set<std::string> files_;  // looked at since the last change told
  std::vector<std::string> roots_;         // watched, their directory not
};

}  // namespace

std::unique_ptr<change_watch> system_change_watch() { return std::make_unique<inotify_watch>(); }

}  // namespace vardeln
