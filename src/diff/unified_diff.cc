#include "diff/unified_diff.h"

#include <vector>

#include "diff/line_diff.h"
#include "diff/quoted_name.h"

namespace vardeln {

namespace {

void put_diff_line(std::string& out, char mark, std::string_view line) {
  out += mark;
  out += line;
  if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

// "start,count" of a hunk's range; an empty range names the line before it.
std::string range(long long start, long long count) {
  if (count == 0 && start > 0) start--;
  return std::to_string(start) + "," + std::to_string(count);
}

// The name as a header gives it, so that patch -p0 and git apply read it
// back: a tab ends a name with a space in it, as diff(1) writes it; patch
// drops a blank at the end of a name unless the name is quoted.
std::string header_name(std::string_view name) {
  if (needs_quotes(name) || (!name.empty() && name.back() == ' ')) return c_quoted(name);
  if (name.find(' ') != std::string_view::npos) return std::string(name) + "\t";
  return std::string(name);
}

}  // namespace

std::string unified_diff(std::string_view from, std::string_view to, std::string_view name,
                         diff_algorithm algorithm) {
  if (from == to) return {};
  line_list a = lines_of(from), b = lines_of(to);
  std::vector<long> kept = kept_lines(a, b, algorithm);
  // Where each line of a stands in b, and b's lines: a line of a either is
  // kept, or is dropped; the lines of b between two kept ones are added.
  std::string header = header_name(name);
  std::string out = "--- " + header + "\n+++ " + header + "\n";
  size_t n = a.size(), m = b.size();
  // The stretches of change: [i0, i1) of a stands where [j0, j1) of b does.
  struct change {
    size_t i0, i1, j0, j1;
  };
  std::vector<change> changes;
  for (size_t i = 0, j = 0; i < n || j < m;) {
    if (i < n && kept[i] == static_cast<long>(j)) {
      i++, j++;
      continue;
    }
    change c{i, i, j, j};
    while (c.i1 < n && kept[c.i1] < 0) c.i1++;
    c.j1 = c.i1 < n ? static_cast<size_t>(kept[c.i1]) : m;
    changes.push_back(c);
    i = c.i1, j = c.j1;
  }
  // A hunk holds the changes that stand within twice the context of each
  // other, with the context around them.
  const size_t CONTEXT = 3;
  for (size_t h = 0; h < changes.size();) {
    size_t last = h;
    while (last + 1 < changes.size() && changes[last + 1].i0 - changes[last].i1 <= 2 * CONTEXT)
      last++;
    size_t i0 = changes[h].i0 - std::min(CONTEXT, changes[h].i0);
    size_t j0 = changes[h].j0 - (changes[h].i0 - i0);
    size_t i1 = std::min(n, changes[last].i1 + CONTEXT);
    size_t j1 = changes[last].j1 + (i1 - changes[last].i1);
    out += "@@ -" + range(static_cast<long long>(i0) + 1, static_cast<long long>(i1 - i0)) + " +" +
           range(static_cast<long long>(j0) + 1, static_cast<long long>(j1 - j0)) + " @@\n";
    size_t i = i0;
    for (size_t c = h; c <= last; c++) {
      for (; i < changes[c].i0; i++) put_diff_line(out, ' ', a[i]);
      for (; i < changes[c].i1; i++) put_diff_line(out, '-', a[i]);
      for (size_t j = changes[c].j0; j < changes[c].j1; j++) put_diff_line(out, '+', b[j]);
    }
    for (; i < i1; i++) put_diff_line(out, ' ', a[i]);
    h = last + 1;
  }
  return out;
}

}  // namespace vardeln
