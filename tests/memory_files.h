// A file system held in memory, for the tests of vardeln-fmt's modes,
// directories and merges: every file operation, on files and directories
// that the test makes, with a log of what was read, written, replaced and
// removed. It has no links and no owners; the tests of those use the disk.
#pragma once

#include <cerrno>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "system/file_ops.h"

namespace fmt_test {

class memory_files : public vardeln::file_ops {
 public:
  // What was done, a line each: "read t.tbl", "replace t.tbl", ...
  std::vector<std::string> log;
  // Where relative names are found, as "/a/b"; the top when empty.
  std::string working_directory;

  void add_file(const std::string& path, std::string bytes) {
    node& n = nodes[normal(path)];
    n.directory = false;
    n.bytes = std::move(bytes);
    n.inode = ++last_inode;
  }
  void add_directory(const std::string& path) {
    node& n = nodes[normal(path)];
    n.directory = true;
    n.inode = ++last_inode;
  }
  void remove_path(const std::string& path) { nodes.erase(normal(path)); }
  // Permission bits, which a file has none of until given them.
  void set_mode(const std::string& path, uint32_t mode) { nodes[normal(path)].mode = mode; }
  std::string bytes_of(const std::string& path) const {
    auto it = nodes.find(normal(path));
    return it == nodes.end() ? "(none)" : it->second.bytes;
  }
  // Every file's path, directories left out, in byte order.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& n : nodes)
      if (!n.second.directory) names.push_back(n.first);
    return names;
  }

  bool look(const std::string& name, vardeln::file_status* status) override {
    const node* n = find(name);
    if (n == nullptr) return fail(ENOENT);
    status->kind = n->directory ? vardeln::file_kind::directory : vardeln::file_kind::regular;
    status->device = 1;
    status->inode = n->inode;
    status->size = n->bytes.size();
    status->mtime_ns = status->ctime_ns = static_cast<int64_t>(n->inode);
    status->links = 1;
    status->mode = n->mode;
    return true;
  }
  bool resolve(const std::string& name, std::string* path) override {
    if (find(name) == nullptr) return fail(ENOENT);
    bool whole = (!name.empty() && name[0] == '/') || !working_directory.empty();
    *path = (whole ? "/" : "") + normal(name);
    return true;
  }
  bool may_write(const std::string&) override { return true; }
  bool read(const std::string& path, bool, std::string* bytes,
            vardeln::file_status* status) override {
    const node* n = find(path);
    if (n == nullptr) return fail(ENOENT);
    if (n->directory) return fail(EISDIR);
    log.push_back("read " + normal(path));
    *bytes = n->bytes;
    return look(path, status);
  }
  bool create_temp(const std::string& target, vardeln::temp_file* temp) override {
    std::string t = normal(target);
    size_t cut = t.rfind('/');
    temp->path = (working_directory.empty() ? "" : "/") +
                 (cut == std::string::npos ? "" : t.substr(0, cut + 1)) + ".temp" +
                 std::to_string(++last_inode);
    add_file(temp->path, "");
    log.push_back("create_temp beside " + t);
    return true;
  }
  bool own(const vardeln::temp_file&, const vardeln::file_status&) override { return true; }
  bool keep_attributes(const std::string&, const vardeln::temp_file&) override { return true; }
  bool write(const vardeln::temp_file& temp, std::string_view bytes) override {
    nodes[normal(temp.path)].bytes.append(bytes);
    return true;
  }
  bool set_mode(const vardeln::temp_file&, const vardeln::file_status&) override { return true; }
  bool flush(const vardeln::temp_file&) override { return true; }
  bool close(vardeln::temp_file&) override { return true; }
  bool replace(vardeln::temp_file& temp, const std::string& target) override {
    nodes[normal(target)] = nodes[normal(temp.path)];
    nodes.erase(normal(temp.path));
    log.push_back("replace " + normal(target));
    return true;
  }
  bool exchange(vardeln::temp_file& temp, const std::string& target) override {
    std::swap(nodes[normal(target)], nodes[normal(temp.path)]);
    log.push_back("exchange " + normal(target));
    return true;
  }
  bool create_new(const std::string& path, std::string_view bytes) override {
    if (find(path) != nullptr) return fail(EEXIST);
    add_file(normal(path), std::string(bytes));
    log.push_back("create_new " + normal(path));
    return true;
  }
  void remove(vardeln::temp_file& temp) override {
    nodes.erase(normal(temp.path));
    log.push_back("remove " + temp.path);
  }
  // A table is read from its bytes here, as vardeln reads a string.
  bool open_input(const std::string& path, vardeln::input_source* source, uint64_t* size) override {
    const node* n = find(path);
    if (n == nullptr) return fail(ENOENT);
    if (n->directory) return fail(EISDIR);
    log.push_back("open_input " + normal(path));
    source->fd = -1;
    source->text = n->bytes;
    source->text_pos = 0;
    *size = n->bytes.size();
    return true;
  }
  void close_input(vardeln::input_source&) override {}
  bool list_directory(const std::string& dir, std::vector<vardeln::dir_entry>* entries) override {
    const node* d = find(dir);
    if (d == nullptr) return fail(ENOENT);
    if (!d->directory) return fail(ENOTDIR);
    std::string prefix = normal(dir).empty() ? "" : normal(dir) + "/";
    std::string last;
    for (const auto& n : nodes) {
      if (n.first.compare(0, prefix.size(), prefix) != 0 || n.first.size() == prefix.size())
        continue;
      std::string rest = n.first.substr(prefix.size());
      size_t cut = rest.find('/');
      std::string name = rest.substr(0, cut);
      if (name == last) continue;
      last = name;
      bool directory = cut != std::string::npos || n.second.directory;
      entries->push_back(
          {name, directory ? vardeln::file_kind::directory : vardeln::file_kind::regular});
    }
    return true;
  }

 private:
  struct node {
    bool directory = false;
    std::string bytes;
    uint64_t inode = 0;
    uint32_t mode = 0;
  };
  // Must stay sorted: find relies on the order for lower_bound, and files for its result.
  std::map<std::string, node> nodes;
  uint64_t last_inode = 0;

  // A path without "./", doubled or trailing separators, with '/' for
  // each, and relative names under the working directory; "" is the top.
  std::string normal(std::string_view name) const {
    std::string out, placed;
    if (!working_directory.empty() && (name.empty() || (name[0] != '/' && name[0] != '\\')))
      placed = working_directory + "/" + std::string(name);
    std::string_view path = placed.empty() ? name : std::string_view(placed);
    for (size_t i = 0; i <= path.size();) {
      size_t cut = path.find_first_of("/\\", i);
      if (cut == std::string_view::npos) cut = path.size();
      std::string_view part = path.substr(i, cut - i);
      if (!part.empty() && part != ".") out += (out.empty() ? "" : "/") + std::string(part);
      i = cut + 1;
    }
    return out;
  }
  const node* find(const std::string& path) {
    static const node top{true, "", 0, 0};
    std::string p = normal(path);
    if (p.empty()) return &top;
    auto it = nodes.find(p);
    if (it != nodes.end()) return &it->second;
    // A directory that holds files needs no node of its own.
    auto below = nodes.lower_bound(p + "/");
    if (below != nodes.end() && below->first.compare(0, p.size() + 1, p + "/") == 0) return &top;
    return nullptr;
  }
  static bool fail(int e) {
    errno = e;
    return false;
  }
};

}  // namespace fmt_test
