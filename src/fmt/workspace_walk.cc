#include "fmt/workspace_walk.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "fmt/file_list.h"
#include "fmt/ignore_rules.h"
#include "system/platform.h"

namespace vardeln {

namespace {

// The files of a walk, each path that it touches noted.
class noting_tree final : public tree_files {
 public:
  noting_tree(tree_files& files, std::vector<std::string>* paths) : files_(files), paths_(paths) {}
  bool look(const std::string& name, file_status* status) override {
    paths_->push_back(name);
    return files_.look(name, status);
  }
  bool resolve(const std::string& name, std::string* path) override {
    paths_->push_back(name);
    return files_.resolve(name, path);
  }
  bool read(const std::string& path, bool wait, std::string* bytes, file_status* status) override {
    paths_->push_back(path);
    return files_.read(path, wait, bytes, status);
  }
  bool list_directory(const std::string& dir, std::vector<dir_entry>* entries) override {
    paths_->push_back(dir);
    return files_.list_directory(dir, entries);
  }

 private:
  tree_files& files_;
  std::vector<std::string>* paths_;
};

// A file system's clock ticks in steps of some milliseconds: a file changed
// twice within one step shows the same times. What changed within the last
// two seconds may yet change unseen, and is not taken as it is.
bool racy(const file_status& st) {
  int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  return st.mtime_ns > now - 2'000'000'000;
}

// Whether a file is as it was: its being there, its identity, size and
// times (a directory's change with its entries).
bool as_it_was(const file_status& then, const file_status& now) {
  return then.kind == now.kind && then.device == now.device && then.inode == now.inode &&
         then.size == now.size && then.mtime_ns == now.mtime_ns && then.ctime_ns == now.ctime_ns;
}

bool unchanged(file_ops& files, const workspace_walk& w) {
  for (const workspace_walk::seen_file& then : w.seen) {
    file_status now;
    bool found = files.look(then.path, &now);
    if (found != then.found || (found && !as_it_was(then.status, now))) return false;
  }
  return true;
}

workspace_walk walk(file_ops& files, const std::string& dir) {
  std::vector<std::string> paths;
  noting_tree noted(files, &paths);
  ignore_rules no_excludes;
  no_excludes.fold_case = NAMES_FOLD_CASE;
  std::string whole = whole_path(dir, current_directory());
  walk_rules rules = rules_for_walk(noted, whole, no_excludes, false);
  workspace_walk w;
  std::vector<walk_error> errors;
  tables_under(noted, dir, rules, whole, &w.tables, &errors);
  // What git tracks is told by its index; a walk that asked git notes it.
  if (rules.tracked->asked) paths.push_back(git_index_path(rules));
  // The tables found are no part of it: one made or removed changes its
  // directory, and the server looks at each one that it reads.
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  std::vector<std::string> found = w.tables;
  std::sort(found.begin(), found.end());
  paths.erase(std::remove_if(paths.begin(), paths.end(),
                             [&](const std::string& p) {
                               return std::binary_search(found.begin(), found.end(), p);
                             }),
              paths.end());
  for (std::string& p : paths) {
    workspace_walk::seen_file seen{std::move(p), false, {}};
    seen.found = files.look(seen.path, &seen.status);
    if (seen.found && racy(seen.status)) w.racy = true;
    w.seen.push_back(std::move(seen));
  }
  return w;
}

}  // namespace

workspace_files workspace_of(file_ops& files,
                             std::unordered_map<std::string, workspace_walk>& walks) {
  return {[&](const std::string& dir) {
            auto known = walks.find(dir);
            if (known == walks.end() || known->second.racy || !unchanged(files, known->second))
              known = walks.insert_or_assign(dir, walk(files, dir)).first;
            return known->second.tables;
          },
          [&](const std::string& path, std::string* bytes, file_stamp* stamp) {
            file_status st;
            if (!files.read(path, false, bytes, &st)) return false;
            // A stamp that no look matches, for a table that may change unseen.
            *stamp = {st.size, racy(st) ? INT64_MIN : st.mtime_ns};
            return true;
          },
          [&](const std::string& path, file_stamp* stamp) {
            file_status st;
            if (!files.look(path, &st)) return false;
            *stamp = {st.size, st.mtime_ns};
            return true;
          }};
}

}  // namespace vardeln
