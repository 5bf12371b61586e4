// A plain model of the whole program for tests: it reads the table line by
// line and inserts each element line by walking a list from its head, as the
// trace describes it. It shares no code with the program. Slow (quadratic),
// so it is for small tables.
#pragma once

#include <list>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

struct result {
  int status = 0;
  std::string out;
};

inline bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool marker(const std::string& line, const char* word) {
  std::string_view w(word);
  if (line.size() < w.size()) return false;
  for (size_t i = 0; i < w.size(); i++) {
    char c = line[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != w[i]) return false;
  }
  return true;
}

// The lines of DOS text, each without its newline.
inline std::vector<std::string> lines_of(std::string_view input) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : input) {
    if (c == '\x1a') break;
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);  // a last line without a newline
  return lines;
}

inline std::string word_of(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && blank(line[i])) i++;
  size_t j = i;
  while (j < line.size() && !blank(line[j])) j++;
  return line.substr(i, j - i);
}

inline bool greater(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

inline result sort(std::string_view input, int level) {
  struct item {
    std::string key;
    std::vector<std::string> lines;  // its comments, then itself
  };
  result r;
  auto emit = [&](const std::string& s) { r.out += s + "\r\n"; };
  std::vector<std::string> lines = lines_of(input);
  size_t i = 0;
  bool table = false;
  for (; i < lines.size(); i++) {
    emit(lines[i]);
    if (marker(lines[i], "@TABLE")) {
      table = true;
      i++;
      break;
    }
  }
  if (!table) return r;
  std::list<item> list;
  std::vector<std::string> pending;
  std::string current;
  for (; i < lines.size() && !marker(lines[i], "@END"); i++) {
    if (!lines[i].empty() && lines[i][0] == ';') {
      pending.push_back(lines[i]);
      continue;
    }
    std::string w = word_of(lines[i]);
    if (!w.empty()) current = w;
    if (level > 0) emit("SYMBOL=" + current);
    item it{current, pending};
    it.lines.push_back(lines[i]);
    pending.clear();
    if (level == 0) {  // the same order, without the walk's quadratic cost
      list.push_back(it);
      continue;
    }
    if (list.empty()) {
      if (level > 0) emit("First element");
      list.push_back(it);
      continue;
    }
    auto pos = list.begin();
    for (; pos != list.end(); ++pos) {
      if (level > 1) emit("table=" + pos->key + ", new element=" + current);
      if (greater(pos->key, current)) break;
    }
    if (level > 0) {
      if (pos == list.end())
        emit("append new element");
      else if (pos == list.begin())
        emit("insert root of list");
      else
        emit("insert between " + std::prev(pos)->key + " and " + pos->key);
    }
    list.insert(pos, it);
  }
  if (level == 0)
    list.sort([](const item& a, const item& b) { return greater(b.key, a.key); });  // stable
  for (const item& it : list)
    for (const std::string& l : it.lines) emit(l);
  emit("; table " + std::to_string(list.size()) + " lines");
  if (list.size() > 512) {
    emit("table line exceed 512");
    r.status = 1;
  } else {
    emit("@END");
  }
  return r;
}

}  // namespace reference
