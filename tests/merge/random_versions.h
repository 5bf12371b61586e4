// Random versions of a file for the merge's peer tests, and what they share.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace vardeln_test {

struct versions {
  std::string base, ours, theirs;
};

// A file of n lines, most of them unique, some repeated (blank lines,
// separators, the end marker) so that changes can slide; and both sides
// changed from it at about the given rate: lines replaced, dropped and
// added, runs of lines rewritten, some changes made alike on both sides.
// With mixed line ends, each line ends in LF or CR LF at random, and some
// hold a CR alone.
// With repeats, most base lines come from a few that repeat, so that
// changes can slide along runs of them.
inline versions random_versions(std::mt19937& rng, size_t n, double rate, bool mixed = false,
                                bool repeats = false) {
  std::string file_eol = rng() % 4 == 0 ? "\n" : "\r\n";
  auto eol = [&]() -> std::string {
    if (!mixed) return file_eol;
    switch (rng() % 8) {
      case 0:
        return "\rx\n";
      case 1:
      case 2:
      case 3:
        return "\n";
      default:
        return "\r\n";
    }
  };
  size_t fresh = 0;
  auto new_line = [&](const char* tag) {
    switch (rng() % 20) {
      case 0:
        return eol();
      case 1:
        return "; --" + eol();
      default:
        return std::string(tag) + std::to_string(fresh++) + " " + std::to_string(rng() % 1000) +
               eol();
    }
  };
  std::vector<std::string> base;
  for (size_t i = 0; i < n; i++) {
    if (repeats && rng() % 10 < 7) {
      const char* few[] = {"", "x", "; --"};
      base.push_back(few[rng() % 3] + eol());
      continue;
    }
    switch (rng() % 25) {
      case 0:
        base.push_back(eol());
        break;
      case 1:
        base.push_back("; --" + eol());
        break;
      case 2:
        base.push_back("@END" + eol());
        break;
      default:
        base.push_back("k" + std::to_string(i) + " " + std::to_string(rng() % 1000) + eol());
    }
  }
  versions v;
  std::uniform_real_distribution<double> chance(0, 1);
  auto edit = [&](size_t i, std::string& out, const char* tag) {
    switch (rng() % 5) {
      case 0:  // replaced
        out += new_line(tag);
        return i + 1;
      case 1:  // dropped
        return i + 1 + rng() % 3;
      case 2:  // added in front
        for (size_t k = 1 + rng() % 3; k > 0; k--) out += new_line(tag);
        out += base[i];
        return i + 1;
      case 3:  // a run rewritten
        for (size_t k = 1 + rng() % 4; k > 0; k--) out += new_line(tag);
        return i + 2 + rng() % 4;
      default:  // a copy of a nearby line added
        out += base[i] + base[(i + 1 + rng() % 3) % base.size()];
        return i + 1;
    }
  };
  // j and k: the next base line that ours and theirs copy or edit; an
  // edit may take several.
  for (size_t i = 0, j = 0, k = 0; i < n; i++) {
    v.base += base[i];
    if (j == i && k == i && chance(rng) < rate / 4) {
      std::string both;
      j = k = std::min(n, edit(i, both, "both"));
      v.ours += both;
      v.theirs += both;
      continue;
    }
    for (auto [at, out, tag] : {std::tuple<size_t*, std::string*, const char*>{&j, &v.ours, "ours"},
                                {&k, &v.theirs, "theirs"}}) {
      if (*at != i) continue;
      if (chance(rng) < rate) {
        *at = std::min(n, edit(i, *out, tag));
      } else {
        *out += base[i];
        *at = i + 1;
      }
    }
  }
  // With mixed line ends, a side may also have turned all its line ends to
  // LF, or to CR LF, as an editor does.
  auto convert = [](std::string& s, const std::string& from, const std::string& to) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
      if (s.compare(i, from.size(), from) == 0 && !(from == "\n" && i > 0 && s[i - 1] == '\r')) {
        out += to;
        i += from.size();
      } else {
        out += s[i++];
      }
    }
    s = std::move(out);
  };
  if (mixed)
    for (std::string* side : {&v.ours, &v.theirs}) switch (rng() % 3) {
        case 0:
          convert(*side, "\r\n", "\n");
          break;
        case 1:
          convert(*side, "\n", "\r\n");
          break;
        default:
          break;
      }
  // A last line without a newline, now and then.
  if (rng() % 5 == 0) {
    for (std::string* s : {&v.base, &v.ours, &v.theirs})
      if (!s->empty() && rng() % 2 == 0) {
        s->pop_back();
        if (!s->empty() && s->back() == '\r') s->pop_back();
      }
  }
  return v;
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// The line and its number where two texts first differ.
inline std::string first_difference(const std::string& a, const std::string& b) {
  size_t i = 0, line = 1;
  while (i < a.size() && i < b.size() && a[i] == b[i]) line += a[i++] == '\n';
  auto line_at = [&](const std::string& s) {
    size_t from = s.rfind('\n', i == 0 ? 0 : i - 1);
    from = from == std::string::npos || i == 0 ? 0 : from + 1;
    return s.substr(from, s.find('\n', i) - from);
  };
  return "line " + std::to_string(line) + ": ours '" + line_at(a) + "', git's '" + line_at(b) + "'";
}

// Whether the peer tests draw CI's versions: bounds of how many merge
// clean hold for them, and may not for another VARDELN_PEER_SEED.
inline bool ci_seed() { return std::getenv("VARDELN_PEER_SEED") == nullptr; }

}  // namespace vardeln_test
