#include "merge/merge3.h"

#include "diff/line_diff.h"

namespace vardeln {

namespace {

using units = std::vector<std::string_view>;

units slice(const units& u, size_t from, size_t to) {
  return units(u.begin() + static_cast<long>(from), u.begin() + static_cast<long>(to));
}

void add_clean(std::vector<merge_part>& parts, units::const_iterator from, units::const_iterator to,
               bool changed, size_t ours_at, size_t theirs_at) {
  // A side's change that drops units is a part all the same: it parts the
  // conflicts around it.
  if (from == to && !changed) return;
  if (changed || parts.empty() || parts.back().conflict || parts.back().changed) {
    parts.emplace_back();
    parts.back().ours_at = ours_at;
    parts.back().theirs_at = theirs_at;
  }
  parts.back().changed = changed;
  parts.back().merged.insert(parts.back().merged.end(), from, to);
}

void add_conflict(std::vector<merge_part>& parts, units ours, units base, units theirs,
                  size_t ours_at, size_t theirs_at) {
  merge_part conflict;
  conflict.conflict = true;
  conflict.ours_at = ours_at;
  conflict.theirs_at = theirs_at;
  conflict.ours = std::move(ours);
  conflict.base = std::move(base);
  conflict.theirs = std::move(theirs);
  parts.push_back(std::move(conflict));
}

// Whether the units hold a letter or a digit.
bool has_alnum(const units& u) {
  for (std::string_view s : u)
    for (char c : s)
      if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return false;
}

// A conflict split where its sides agree.
void add_narrowed(std::vector<merge_part>& parts, const merge_part& conflict) {
  const units &o = conflict.ours, &t = conflict.theirs;
  size_t o_at = conflict.ours_at, t_at = conflict.theirs_at;
  if (o == t) {
    add_clean(parts, o.begin(), o.end(), true, o_at, t_at);
    return;
  }
  if (o.empty() || t.empty()) {
    parts.push_back(conflict);
    return;
  }
  std::vector<long> kept = kept_lines(o, t);
  for (size_t i = 0, j = 0; i < o.size() || j < t.size();) {
    size_t i0 = i;
    while (i < o.size() && kept[i] == static_cast<long>(j)) i++, j++;
    add_clean(parts, o.begin() + static_cast<long>(i0), o.begin() + static_cast<long>(i), false,
              o_at + i0, t_at + j - (i - i0));
    size_t i1 = i;
    while (i1 < o.size() && kept[i1] < 0) i1++;
    size_t j1 = i1 < o.size() ? static_cast<size_t>(kept[i1]) : t.size();
    if (i1 == i && j1 == j) continue;
    add_conflict(parts, slice(o, i, i1), {}, slice(t, j, j1), o_at + i, t_at + j);
    i = i1, j = j1;
  }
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
    add_clean(parts, base.begin() + static_cast<long>(i0), base.begin() + static_cast<long>(i),
              false, j - (i - i0), k - (i - i0));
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
      add_clean(parts, t.begin(), t.end(), true, j, k);
    } else if (t == b) {
      add_clean(parts, o.begin(), o.end(), true, j, k);
    } else if (o == t) {
      // Both sides made the same change. Made the same way, unit for unit,
      // it is as good as no change; made another way, git's merge calls it
      // a conflict whose sides agree, which only its diff3 form shows.
      bool same_way = true;
      for (size_t x = i; x < i2 && same_way; x++)
        same_way = in_ours[x] < 0 ? in_theirs[x] < 0
                                  : in_theirs[x] >= 0 && static_cast<size_t>(in_ours[x]) - j ==
                                                             static_cast<size_t>(in_theirs[x]) - k;
      if (same_way) {
        add_clean(parts, o.begin(), o.end(), false, j, k);
      } else {
        add_conflict(parts, std::move(o), std::move(b), std::move(t), j, k);
      }
    } else {
      add_conflict(parts, std::move(o), std::move(b), std::move(t), j, k);
    }
    i = i2, j = j2, k = k2;
  }
  return parts;
}

std::vector<merge_part> narrow_conflicts(const std::vector<merge_part>& parts) {
  std::vector<merge_part> narrowed;
  for (const merge_part& p : parts) {
    if (p.conflict) {
      add_narrowed(narrowed, p);
    } else {
      add_clean(narrowed, p.merged.begin(), p.merged.end(), p.changed, p.ours_at, p.theirs_at);
    }
  }
  // Conflicts that at most three unchanged units part, or units without a
  // letter or digit, become one.
  std::vector<merge_part> joined;
  for (size_t k = 0; k < narrowed.size(); k++) {
    const merge_part& p = narrowed[k];
    if (p.conflict && !joined.empty() && joined.back().conflict) {
      joined.back().ours.insert(joined.back().ours.end(), p.ours.begin(), p.ours.end());
      joined.back().theirs.insert(joined.back().theirs.end(), p.theirs.begin(), p.theirs.end());
      continue;
    }
    bool between = !p.conflict && !p.changed && !joined.empty() && joined.back().conflict &&
                   k + 1 < narrowed.size() && narrowed[k + 1].conflict &&
                   (p.merged.size() <= 3 || !has_alnum(p.merged));
    if (between) {
      merge_part& c = joined.back();
      c.ours.insert(c.ours.end(), p.merged.begin(), p.merged.end());
      c.theirs.insert(c.theirs.end(), p.merged.begin(), p.merged.end());
      const merge_part& next = narrowed[++k];
      c.ours.insert(c.ours.end(), next.ours.begin(), next.ours.end());
      c.theirs.insert(c.theirs.end(), next.theirs.begin(), next.theirs.end());
      continue;
    }
    joined.push_back(p);
  }
  return joined;
}

std::vector<merge_part> trim_conflicts(const std::vector<merge_part>& parts) {
  std::vector<merge_part> trimmed;
  for (const merge_part& p : parts) {
    if (!p.conflict) {
      trimmed.push_back(p);
      continue;
    }
    const units &o = p.ours, &t = p.theirs;
    size_t head = 0, tail = 0;
    while (head < o.size() && head < t.size() && o[head] == t[head]) head++;
    while (tail < o.size() - head && tail < t.size() - head &&
           o[o.size() - 1 - tail] == t[t.size() - 1 - tail])
      tail++;
    add_clean(trimmed, o.begin(), o.begin() + static_cast<long>(head), false, p.ours_at,
              p.theirs_at);
    merge_part c = p;
    c.ours.assign(o.begin() + static_cast<long>(head), o.end() - static_cast<long>(tail));
    c.theirs.assign(t.begin() + static_cast<long>(head), t.end() - static_cast<long>(tail));
    c.ours_at += head;
    c.theirs_at += head;
    trimmed.push_back(std::move(c));
    add_clean(trimmed, o.end() - static_cast<long>(tail), o.end(), false,
              p.ours_at + o.size() - tail, p.theirs_at + t.size() - tail);
  }
  return trimmed;
}

}  // namespace vardeln
