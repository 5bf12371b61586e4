#include "merge/merge3.h"

#include <algorithm>

#include "diff/line_diff.h"

namespace vardeln {

namespace {

line_list slice(const line_list& u, unit_run r) {
  return line_list(u.begin() + static_cast<long>(r.from), u.begin() + static_cast<long>(r.to));
}

bool same(const line_list& a, unit_run ra, const line_list& b, unit_run rb) {
  return ra.size() == rb.size() &&
         std::equal(a.begin() + static_cast<long>(ra.from), a.begin() + static_cast<long>(ra.to),
                    b.begin() + static_cast<long>(rb.from));
}

// A clean part, of a kind but a conflict, which lies at the runs given in
// both.
void add_clean(std::vector<merge_part>& parts, part_kind kind, unit_run ours, unit_run theirs) {
  // A side's change that drops units is a part all the same: it parts the
  // conflicts around it.
  bool changed = kind != part_kind::kept;
  if (ours.size() == 0 && !changed) return;
  if (changed || parts.empty() || parts.back().kind != part_kind::kept) {
    merge_part p;
    p.kind = kind;
    p.ours = ours;
    p.theirs = theirs;
    parts.push_back(p);
    return;
  }
  // Unchanged units follow the part before them in both.
  parts.back().ours.to = ours.to;
  parts.back().theirs.to = theirs.to;
}

void add_conflict(std::vector<merge_part>& parts, unit_run ours, unit_run base, unit_run theirs) {
  merge_part conflict;
  conflict.kind = part_kind::conflict;
  conflict.ours = ours;
  conflict.base = base;
  conflict.theirs = theirs;
  parts.push_back(conflict);
}

// Whether the units hold a letter or a digit.
bool has_alnum(const line_list& u, unit_run r) {
  for (size_t x = r.from; x < r.to; x++)
    for (char c : u[x])
      if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return false;
}

// A conflict split where its sides agree.
void add_narrowed(std::vector<merge_part>& parts, const merge_part& conflict,
                  const merge_inputs& in) {
  unit_run o = conflict.ours, t = conflict.theirs;
  if (same(in.ours, o, in.theirs, t)) {
    add_clean(parts, part_kind::ours, o, t);
    return;
  }
  if (o.size() == 0 || t.size() == 0) {
    parts.push_back(conflict);
    return;
  }
  std::vector<long> kept = kept_lines(slice(in.ours, o), slice(in.theirs, t), in.algorithm);
  size_t on = o.size(), tn = t.size();
  for (size_t i = 0, j = 0; i < on || j < tn;) {
    size_t i0 = i, j0 = j;
    while (i < on && kept[i] == static_cast<long>(j)) i++, j++;
    add_clean(parts, part_kind::kept, {o.from + i0, o.from + i}, {t.from + j0, t.from + j});
    size_t i1 = i;
    while (i1 < on && kept[i1] < 0) i1++;
    size_t j1 = i1 < on ? static_cast<size_t>(kept[i1]) : tn;
    if (i1 == i && j1 == j) continue;
    add_conflict(parts, {o.from + i, o.from + i1}, {}, {t.from + j, t.from + j1});
    i = i1, j = j1;
  }
}

}  // namespace

std::vector<merge_part> merge3(const merge_inputs& in) {
  const line_list &base = in.base, &ours = in.ours, &theirs = in.theirs;
  std::vector<long> in_ours = kept_lines(base, ours, in.algorithm);
  std::vector<long> in_theirs = kept_lines(base, theirs, in.algorithm);
  std::vector<merge_part> parts;
  size_t i = 0, j = 0, k = 0;
  for (;;) {
    // Units that neither side touched.
    size_t j0 = j, k0 = k;
    while (i < base.size() && in_ours[i] == static_cast<long>(j) &&
           in_theirs[i] == static_cast<long>(k))
      i++, j++, k++;
    add_clean(parts, part_kind::kept, {j0, j}, {k0, k});
    // Up to the next unit that both sides kept, or the end.
    size_t i2 = i;
    while (i2 < base.size() && (in_ours[i2] < 0 || in_theirs[i2] < 0)) i2++;
    size_t j2 = i2 < base.size() ? static_cast<size_t>(in_ours[i2]) : ours.size();
    size_t k2 = i2 < base.size() ? static_cast<size_t>(in_theirs[i2]) : theirs.size();
    if (i2 == i && j2 == j && k2 == k) {
      if (i2 == base.size()) break;
      continue;
    }
    unit_run b{i, i2}, o{j, j2}, t{k, k2};
    if (same(ours, o, base, b)) {
      add_clean(parts, part_kind::theirs, o, t);
    } else if (same(theirs, t, base, b)) {
      add_clean(parts, part_kind::ours, o, t);
    } else if (same(ours, o, theirs, t)) {
      // Both sides made the same change. Made the same way, unit for unit,
      // it is as good as no change; made another way, git's merge calls it
      // a conflict whose sides agree, which only its diff3 form shows.
      bool same_way = true;
      for (size_t x = i; x < i2 && same_way; x++)
        same_way = in_ours[x] < 0 ? in_theirs[x] < 0
                                  : in_theirs[x] >= 0 && static_cast<size_t>(in_ours[x]) - j ==
                                                             static_cast<size_t>(in_theirs[x]) - k;
      if (same_way) {
        add_clean(parts, part_kind::kept, o, t);
      } else {
        add_conflict(parts, o, b, t);
      }
    } else {
      add_conflict(parts, o, b, t);
    }
    i = i2, j = j2, k = k2;
  }
  return parts;
}

namespace {

// Conflicts joined as they come: the last part is held, for a conflict to
// reach on over what follows it, and an unchanged part behind a conflict
// is held until the part behind it tells whether it parts two conflicts.
struct joiner {
  joiner(const merge_inputs& of, conflict_joining how, const part_sink& to)
      : in(of), joining(how), sink(to) {}
  const merge_inputs& in;
  conflict_joining joining;
  const part_sink& sink;
  bool has_last = false, has_between = false;
  merge_part last, between;

  void push(const merge_part& p) {
    if (has_last) sink(last);
    last = p;
    has_last = true;
  }

  void add(const merge_part& p) {
    if (has_between) {
      has_between = false;
      if (p.conflict()) {
        last.ours.to = p.ours.to;
        last.theirs.to = p.theirs.to;
        return;
      }
      push(between);
    }
    bool after_conflict = has_last && last.conflict();
    if (p.conflict() && after_conflict) {
      last.ours.to = p.ours.to;
      last.theirs.to = p.theirs.to;
      return;
    }
    if (!p.conflict() && !p.changed() && after_conflict &&
        (p.ours.size() <= 3 ||
         (joining == conflict_joining::short_or_bare_runs && !has_alnum(in.ours, p.ours)))) {
      between = p;
      has_between = true;
      return;
    }
    push(p);
  }

  void finish() {
    if (has_between) push(between);
    if (has_last) sink(last);
  }
};

}  // namespace

void narrow_conflicts(const std::vector<merge_part>& parts, const merge_inputs& in,
                      conflict_joining joining, const part_sink& sink) {
  joiner join(in, joining, sink);
  // Each part narrowed; the last piece may still take in the unchanged
  // units behind it, the others go on to be joined.
  std::vector<merge_part> pieces;
  for (const merge_part& p : parts) {
    if (p.conflict()) {
      add_narrowed(pieces, p, in);
    } else {
      add_clean(pieces, p.kind, p.ours, p.theirs);
    }
    if (pieces.size() > 1) {
      for (size_t k = 0; k + 1 < pieces.size(); k++) join.add(pieces[k]);
      pieces.erase(pieces.begin(), pieces.end() - 1);
    }
  }
  for (const merge_part& p : pieces) join.add(p);
  join.finish();
}

void trim_conflicts(const std::vector<merge_part>& parts, const merge_inputs& in,
                    const part_sink& sink) {
  for (const merge_part& p : parts) {
    if (!p.conflict()) {
      sink(p);
      continue;
    }
    unit_run o = p.ours, t = p.theirs;
    size_t head = 0, tail = 0;
    while (head < o.size() && head < t.size() && in.ours[o.from + head] == in.theirs[t.from + head])
      head++;
    while (tail < o.size() - head && tail < t.size() - head &&
           in.ours[o.to - 1 - tail] == in.theirs[t.to - 1 - tail])
      tail++;
    std::vector<merge_part> trimmed;
    add_clean(trimmed, part_kind::kept, {o.from, o.from + head}, {t.from, t.from + head});
    merge_part c = p;
    c.ours = {o.from + head, o.to - tail};
    c.theirs = {t.from + head, t.to - tail};
    trimmed.push_back(c);
    add_clean(trimmed, part_kind::kept, {o.to - tail, o.to}, {t.to - tail, t.to});
    for (const merge_part& q : trimmed) sink(q);
  }
}

}  // namespace vardeln
