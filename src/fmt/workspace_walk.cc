#include "fmt/workspace_walk.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "fmt/file_list.h"
#include "fmt/ignore_rules.h"
#include "system/platform.h"

namespace vardeln {

namespace {

// The files of a walk, each path that it touches noted, and watched before
// it is looked at, where there is a watch.
class noting_tree final : public tree_files {
 public:
  noting_tree(tree_files& files, change_watch* watch, std::vector<std::string>* paths)
      : files_(files), watch_(watch), paths_(paths) {}
  bool look(const std::string& name, file_status* status) override {
    note(name);
    return files_.look(name, status);
  }
  bool resolve(const std::string& name, std::string* path) override {
    note(name);
    return files_.resolve(name, path);
  }
  bool read(const std::string& path, bool wait, std::string* bytes, file_status* status) override {
    note(path);
    return files_.read(path, wait, bytes, status);
  }
  bool list_directory(const std::string& dir, std::vector<dir_entry>* entries) override {
    paths_->push_back(dir);
    if (watch_ != nullptr) watch_->watch_directory(dir);
    if (!files_.list_directory(dir, entries)) return false;
    if (watch_ != nullptr)
      for (const dir_entry& e : *entries)
        if (e.link) watch_->watch_file(joined(dir, e.name));
    return true;
  }

 private:
  void note(const std::string& path) {
    paths_->push_back(path);
    if (watch_ != nullptr) watch_->watch_file(path);
  }

  tree_files& files_;
  change_watch* watch_;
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

bool unchanged(file_ops& files, change_watch* watch, const workspace_walk& w) {
  for (const workspace_walk::seen_file& then : w.seen) {
    if (watch != nullptr) watch->watch_file(then.path);
    file_status now;
    bool found = files.look(then.path, &now);
    if (found != then.found || (found && !as_it_was(then.status, now))) return false;
  }
  return true;
}

workspace_walk walk(file_ops& files, change_watch* watch, const std::string& dir) {
  std::vector<std::string> paths;
  noting_tree noted(files, watch, &paths);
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
    if (watch != nullptr) watch->watch_file(p);
    workspace_walk::seen_file seen{std::move(p), false, {}};
    seen.found = files.look(seen.path, &seen.status);
    if (seen.found && racy(seen.status)) w.racy = true;
    w.seen.push_back(std::move(seen));
  }
  return w;
}

}  // namespace

workspace_files workspace_of(file_ops& files, workspace_memory& kept) {
  return {[&](const std::string& dir) {
            auto known = kept.walks.find(dir);
            change_watch* watch = kept.asked ? kept.watch : nullptr;
            if (known == kept.walks.end() || known->second.racy ||
                !unchanged(files, watch, known->second))
              known = kept.walks.insert_or_assign(dir, walk(files, watch, dir)).first;
            return known->second.tables;
          },
          [&](const std::string& path, std::string* bytes, file_stamp* stamp) {
            file_status st;
            if (!files.read(path, false, bytes, &st)) return false;
            if (st.links > 1) kept.blind = true;
            // A stamp that no look matches, for a table that may change unseen.
            *stamp = {st.size, racy(st) ? INT64_MIN : st.mtime_ns};
            return true;
          },
          [&](const std::string& path, file_stamp* stamp) {
            file_status st;
            if (!files.look(path, &st)) return false;
            *stamp = {st.size, st.mtime_ns};
            return true;
          },
          [&] {
            // Asked on each request, so that what was told is taken in.
            kept.asked = true;
            bool told_nothing = kept.watch != nullptr && kept.watch->quiet();
            return told_nothing && !kept.blind;
          }};
}

}  // namespace vardeln
