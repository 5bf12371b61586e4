// What the tests of vardeln-fmt share: the program run in-process over
// strings, a directory of its own for each test, and the system's file
// operations with a hook that runs before a chosen call and may make it fail.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fmt/fmt.h"
#include "system/file_ops.h"
#include "system/output.h"
#include "table/sort_table.h"
#include "test_util.h"

namespace fmt_test {

namespace fs = std::filesystem;
using namespace vardeln;

// Runs vardeln-fmt with args, and input as its standard input.
inline outcome fmt(const std::vector<std::string>& args, file_ops& files = system_file_ops(),
                   std::string_view input = "") {
  std::vector<std::string> argv = {"vardeln-fmt"};
  argv.insert(argv.end(), args.begin(), args.end());
  input_source in;
  in.text = input;
  return run_program(argv, [&](int argc, const char* const* v, output& out, output& err) {
    return fmt_run(argc, v, in, out, err, files);
  });
}

inline std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string sorted_form(const std::string& bytes) { return sort_bytes(bytes, 0).text; }

inline std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t i = 0; (i = s.find(from, i)) != std::string::npos; i += to.size())
    s.replace(i, from.size(), to);
  return s;
}

// The system's file operations, with a hook that runs before a chosen call
// and may make it fail. Each call is counted, so that a test can visit them
// all: first one run that names them, then a run for each. The looks for a
// work tree and the reads of ignore files that decide whether a named file
// is left out are no steps of a rewrite, and go uncounted.
class fake_files : public file_ops {
 public:
  std::vector<std::string> calls;
  size_t at = SIZE_MAX;  // the call that the hook runs before
  int fail_errno = 0;    // when not 0, that call fails with it
  std::function<void()> before;

  bool look(const std::string& name, file_status* status) override {
    if (ignore_lookup(name)) return real().look(name, status);
    return step("look") && real().look(name, status);
  }
  bool resolve(const std::string& name, std::string* path) override {
    return step("resolve") && real().resolve(name, path);
  }
  bool may_write(const std::string& path) override {
    return step("may_write") && real().may_write(path);
  }
  bool read(const std::string& path, bool wait, std::string* bytes, file_status* status) override {
    if (ignore_lookup(path)) return real().read(path, wait, bytes, status);
    return step("read") && real().read(path, wait, bytes, status);
  }
  bool create_temp(const std::string& target, temp_file* temp) override {
    return step("create_temp") && real().create_temp(target, temp);
  }
  bool own(const temp_file& temp, const file_status& like) override {
    return step("own") && real().own(temp, like);
  }
  bool keep_attributes(const std::string& from, const temp_file& temp) override {
    return step("keep_attributes") && real().keep_attributes(from, temp);
  }
  bool write(const temp_file& temp, std::string_view bytes) override {
    return step("write") && real().write(temp, bytes);
  }
  bool set_mode(const temp_file& temp, const file_status& like) override {
    return step("set_mode") && real().set_mode(temp, like);
  }
  bool flush(const temp_file& temp) override { return step("flush") && real().flush(temp); }
  bool close(temp_file& temp) override { return step("close") && real().close(temp); }
  bool replace(temp_file& temp, const std::string& target) override {
    return step("replace") && real().replace(temp, target);
  }
  bool exchange(temp_file& temp, const std::string& target) override {
    return step("exchange") && real().exchange(temp, target);
  }
  bool create_new(const std::string& path, std::string_view bytes) override {
    return step("create_new") && real().create_new(path, bytes);
  }
  void remove(temp_file& temp) override {
    step("remove");
    real().remove(temp);
  }
  bool list_directory(const std::string& dir, std::vector<dir_entry>* entries) override {
    return step("list_directory") && real().list_directory(dir, entries);
  }
  bool open_input(const std::string& path, input_source* source, uint64_t* size) override {
    return step("open_input") && real().open_input(path, source, size);
  }
  void close_input(input_source& source) override { real().close_input(source); }

 private:
  static file_ops& real() { return system_file_ops(); }
  static bool ignore_lookup(const std::string& path) {
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    return name == ".git" || name == ".gitignore" || name == ".vardelnignore";
  }
  bool step(const char* name) {
    calls.emplace_back(name);
    if (calls.size() - 1 != at) return true;
    if (before) before();
    if (fail_errno == 0) return true;
    errno = fail_errno;
    return false;
  }
};

// A directory of its own for each test, removed after it; its name is
// drawn anew each time, so that two runs of the suite at once do not share
// it.
class Fmt : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    std::string drawn = std::to_string(random()) + "-" +
                        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    dir = fs::temp_directory_path() /
          ("vardeln-fmt-test-" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
           drawn);
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Copies a fixture into the directory; returns its path there.
  std::string fixture(const std::string& name, const std::string& as = "") {
    fs::path to = dir / (as.empty() ? name : as);
    fs::copy_file(fs::path(VARDELN_FMT_CASES) / name, to, fs::copy_options::overwrite_existing);
    return to.string();
  }
  // The names in the directory.
  std::vector<std::string> listing() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir;
};

}  // namespace fmt_test
