/*
 * Compares each side with the base through kept_lines, then walks the three sequences together in
 * merge3, with i, j and k as the positions in base, ours and theirs. Runs that neither side
 * touched go straight into the result. A changed stretch reaches up to the next unit that both
 * sides kept; it is cut out of all three, compared, and either taken from one side or stored as a
 * conflict.
 */
#include "merge3.h"

#include "line_diff.h"

namespace vardeln {

namespace {

using units = std::vector<std::string_view>;

units slice(const units& u, size_t from, size_t to) {
  return units(u.begin() + static_cast<long>(from), u.begin() + static_cast<long>(to));
}

void add_clean(std::vector<merge_part>& parts, units::const_iterator from,
               units::const_iterator to) {
  if (from == to) return;
  if (parts.empty() || parts.back().conflict) parts.emplace_back();
  parts.back().merged.insert(parts.back().merged.end(), from, to);
}

}  // namespace

std::vector<merge_part> merge3(const units& base, const units& ours, const units& theirs) {
  std::vector<long> in_ours = kept_lines(base, ours), in_theirs = kept_lines(base, theirs);
  std::vector<merge_part> parts;
  size_t i = 0, j = 0, k = 0;
  for (;;) {
    // Units that neither side touched.
    size_t i0 = i;
    while (i < base.size() && in_ours[i] == static_cast<long>(j) &&
           in_theirs[i] == static_cast<long>(k))
      i++, j++, k++;
    add_clean(parts, base.begin() + static_cast<long>(i0), base.begin() + static_cast<long>(i));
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
    // With base A B C, ours A X C and theirs A B C, the next unit both kept is C, so b is B, o is
    // X and t is B: only ours changed, and X is taken. A deletion is an empty slice and is merged
    // the same way.
    if (o == b) {
      add_clean(parts, t.begin(), t.end());
    } else if (t == b || o == t) {
      add_clean(parts, o.begin(), o.end());
    } else {
      merge_part conflict;
      conflict.conflict = true;
      conflict.ours = std::move(o);
      conflict.base = std::move(b);
      conflict.theirs = std::move(t);
      parts.push_back(std::move(conflict));
    }
    i = i2, j = j2, k = k2;
  }
  return parts;
}

}  // namespace vardeln
