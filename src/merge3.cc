#include "merge3.h"

#include <dtl/dtl.hpp>

namespace vardeln {

namespace {

using units = std::vector<std::string_view>;

// For each unit of base, where the longest common subsequence puts it in
// other, or -1 where other dropped or changed it.
std::vector<long> matches(const units& base, const units& other) {
  std::vector<long> at(base.size(), -1);
  if (base.empty() || other.empty()) return at;
  dtl::Diff<std::string_view, units> diff(base, other);
  diff.compose();
  for (const auto& e : diff.getSes().getSequence())
    if (e.second.type == dtl::SES_COMMON)
      at[static_cast<size_t>(e.second.beforeIdx - 1)] = e.second.afterIdx - 1;
  return at;
}

units slice(const units& u, size_t from, size_t to) {
  return units(u.begin() + static_cast<long>(from), u.begin() + static_cast<long>(to));
}

void add_clean(std::vector<merge_part>& parts, const units& merged) {
  if (merged.empty()) return;
  if (parts.empty() || parts.back().conflict) parts.emplace_back();
  parts.back().merged.insert(parts.back().merged.end(), merged.begin(), merged.end());
}

}  // namespace

std::vector<merge_part> merge3(const units& base, const units& ours, const units& theirs) {
  std::vector<long> in_ours = matches(base, ours), in_theirs = matches(base, theirs);
  std::vector<merge_part> parts;
  size_t i = 0, j = 0, k = 0;
  for (;;) {
    // Units that neither side touched.
    while (i < base.size() && in_ours[i] == static_cast<long>(j) &&
           in_theirs[i] == static_cast<long>(k)) {
      add_clean(parts, {base[i]});
      i++, j++, k++;
    }
    // Up to the next unit that both sides kept, or the end.
    size_t i2 = i;
    while (i2 < base.size() && (in_ours[i2] < 0 || in_theirs[i2] < 0)) i2++;
    size_t j2 = i2 < base.size() ? static_cast<size_t>(in_ours[i2]) : ours.size();
    size_t k2 = i2 < base.size() ? static_cast<size_t>(in_theirs[i2]) : theirs.size();
    if (i2 == i && j2 == j && k2 == k) {
      if (i2 == base.size()) break;
      continue;
    }
    units b = slice(base, i, i2), o = slice(ours, j, j2), t = slice(theirs, k, k2);
    if (o == b) {
      add_clean(parts, t);
    } else if (t == b || o == t) {
      add_clean(parts, o);
    } else {
      merge_part conflict;
      conflict.conflict = true;
      conflict.ours = o;
      conflict.theirs = t;
      parts.push_back(conflict);
    }
    i = i2, j = j2, k = k2;
  }
  return parts;
}

}  // namespace vardeln
