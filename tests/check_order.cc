// Checks the sorted output of a table written by the benchmark's generator:
//   check_order FILE N
// The element lines must be in key order, equal keys in the order of their
// numbers, each of the N numbers once, each comment in front of the line it
// names, then the count line and the limit message. Reads the output once,
// so that it serves for tables of any size. Prints what is wrong; exits 1.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

int wrong(const std::string& what, unsigned long long line) {
  std::cerr << "line " << line << ": " << what << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: check_order FILE N\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  unsigned long long n = std::strtoull(argv[2], nullptr, 10);
  std::vector<bool> seen(n, false);
  std::string line, last_key;
  unsigned long long last_number = 0, count = 0, lineno = 0, note = ~0ull;
  bool body = false, counted = false, limited = false;
  while (std::getline(in, line)) {
    lineno++;
    if (line.empty() || line.back() != '\r') return wrong("no CR LF", lineno);
    line.pop_back();
    if (!body) {
      body = line == "@TABLE";
      continue;
    }
    if (counted) {
      if (limited || line != (n > 512 ? "table line exceed 512" : "@END"))
        return wrong("wrong end: " + line, lineno);
      limited = true;
      continue;
    }
    if (line.rfind("; table ", 0) == 0) {
      if (line != "; table " + std::to_string(n) + " lines") return wrong("wrong count", lineno);
      counted = true;
      continue;
    }
    if (line.rfind("; note on line ", 0) == 0) {
      note = std::strtoull(line.c_str() + 15, nullptr, 10);
      continue;
    }
    size_t tab = line.find('\t');
    size_t last_tab = line.rfind('\t');
    if (tab == std::string::npos) return wrong("not an element line", lineno);
    std::string key = line.substr(0, tab);
    unsigned long long number = std::strtoull(line.c_str() + last_tab + 1, nullptr, 10);
    if (number >= n || seen[number]) return wrong("a number twice or out of range", lineno);
    seen[number] = true;
    if (note != ~0ull && note != number) return wrong("a comment before another line", lineno);
    note = ~0ull;
    if (count > 0 && (key < last_key || (key == last_key && number < last_number)))
      return wrong("out of order", lineno);
    last_key = key;
    last_number = number;
    count++;
  }
  if (!limited) return wrong("the output ends early", lineno);
  if (count != n) return wrong("lines missing", lineno);
  return 0;
}
