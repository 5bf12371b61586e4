// Helpers shared by the tests: the sorter run in-process over a string, and
// random tables that hit the cases that matter (equal keys, keys that are
// prefixes of each other, long keys, blank and comment lines, CRs, zero
// bytes and bytes above 0x7f).
#pragma once

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reference.h"
#include "system/output.h"
#include "table/sort_table.h"
#include "text/gap_text.h"

// What a program run in-process gave: its status and both streams.
struct outcome {
  int status = 0;
  std::string out, err;
};

// Runs a program's run function over argv, with both streams as strings.
template <typename Run>
outcome run_program(const std::vector<std::string>& args, Run run) {
  std::vector<const char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  outcome o;
  vardeln::output out, err;
  vardeln::open_output(out, &o.out);
  vardeln::open_output(err, &o.err);
  o.status = run(static_cast<int>(args.size()), argv.data(), out, err);
  return o;
}

#ifndef _WIN32
// Variables of the environment set, or taken away where a value is
// nullopt, for as long as it lives; then put back as they were.
class scoped_environment {
 public:
  using values = std::vector<std::pair<std::string, std::optional<std::string>>>;
  explicit scoped_environment(const values& vars) {
    for (const auto& [name, value] : vars) {
      const char* was = std::getenv(name.c_str());
      saved_.emplace_back(name, was != nullptr ? std::optional<std::string>(was) : std::nullopt);
      put(name, value);
    }
  }
  ~scoped_environment() {
    for (const auto& [name, value] : saved_) put(name, value);
  }
  scoped_environment(const scoped_environment&) = delete;
  scoped_environment& operator=(const scoped_environment&) = delete;

 private:
  static void put(const std::string& name, const std::optional<std::string>& value) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  values saved_;
};
#endif

// A table written with "|" for each CR LF, so that a case reads as a line.
inline std::string crlf(std::string_view text) {
  std::string out;
  for (char c : text) out += c == '|' ? std::string("\r\n") : std::string(1, c);
  return out;
}

inline reference::result run_sorter(std::string_view input, int level) {
  vardeln::sort_result sorted = vardeln::sort_bytes(input, level);
  return {sorted.status, sorted.text};
}

inline std::string random_key(std::mt19937& rng) {
  static const char bytes[] = {'a', 'b', 'A', '0', '\0', '\xe0', '@'};
  std::string key;
  size_t len = 1 + rng() % (rng() % 4 == 0 ? 12 : 3);
  for (size_t i = 0; i < len; i++) key += bytes[rng() % sizeof bytes];
  return key;
}

inline std::string random_table(std::mt19937& rng, size_t elements) {
  std::string t = rng() % 2 ? "; preamble\r\n@TABLE\r\n" : "@table\n";
  for (size_t i = 0; i < elements; i++) {
    switch (rng() % 8) {
      case 0:
        t += "; comment " + std::to_string(i) + "\n";
        break;
      case 1:
        t += rng() % 2 ? "\n" : " \t\n";
        break;
      default:
        break;
    }
    t += (rng() % 4 == 0 ? " " : "") + random_key(rng) + " " + std::to_string(i) +
         (rng() % 3 == 0 ? "\r\n" : "\n");
  }
  if (rng() % 3 == 0) t += "; after the last\n";
  if (rng() % 2) t += "@END\nrest\n";
  return t;
}

// The starts of a text's lines, in order, as a list to compare.
inline std::vector<size_t> starts_of(const vardeln::line_starts& starts) {
  std::vector<size_t> out;
  for (size_t i = 0; i < starts.size(); i++) out.push_back(starts[i]);
  return out;
}
