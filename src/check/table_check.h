// What keeps a table file from being in its sorted form, line by line: keys
// out of order, a count line that is missing or wrong, line ends that are not
// CR LF, merge conflict markers, and what sorting would drop.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "table/table_reading.h"
#include "text/gap_text.h"

namespace vardeln {

enum class finding_kind {
  order,     // a key out of order
  form,      // what sorting writes anew: line ends, the count line, the end marker
  dropped,   // bytes of the file that sorting would lose
  conflict,  // a merge conflict marker
  limit,     // more element lines than a table may hold
  kinds      // how many there are; no kind
};

// What is known of a kind of finding, in one place: its code for the
// language server and the machine-readable reports, whether it keeps a
// rewrite from being done (an error) or is what a rewrite mends (a
// warning), what the rest of the kind are called where they are counted
// ("more keys out of order"), and what the kind is, for a report's rules.
struct kind_facts {
  const char* code;
  const char* more;
  finding_kind kind;
  bool blocks_rewrite;
  const char* about;
};

inline constexpr kind_facts FINDING_KINDS[] = {
    {"order", "more keys out of order", finding_kind::order, false,
     "A key that sorts before the key above it; a rewrite sorts the table."},
    {"form", "more lines whose form a rewrite mends", finding_kind::form, false,
     "Line ends that are not CR LF, a count line or end marker line missing or wrong; a rewrite "
     "writes them anew."},
    {"dropped", "more lines that sorting would drop", finding_kind::dropped, true,
     "Bytes of the file that sorting would lose; a rewrite refuses, unless forced."},
    {"conflict", "more merge conflict markers", finding_kind::conflict, true,
     "A merge conflict marker; a rewrite refuses until the conflict is resolved."},
    {"limit", "more lines past the limit", finding_kind::limit, true,
     "An element line past the 512 that a table may hold; a rewrite refuses."},
};
inline constexpr size_t KIND_COUNT = static_cast<size_t>(finding_kind::kinds);

// A kind added without its facts, or out of their order, does not build.
constexpr bool kinds_in_order() {
  for (size_t k = 0; k < KIND_COUNT; k++)
    if (static_cast<size_t>(FINDING_KINDS[k].kind) != k) return false;
  return true;
}
static_assert(sizeof FINDING_KINDS / sizeof FINDING_KINDS[0] == KIND_COUNT && kinds_in_order(),
              "each finding kind has its facts, in the order of the kinds");

inline const kind_facts& facts_of(finding_kind kind) {
  return FINDING_KINDS[static_cast<size_t>(kind)];
}

struct finding {
  size_t line;       // of the file, from 1
  std::string what;  // what is wrong there
  finding_kind kind;
  size_t column = 1;  // the byte of the line where it is, from 1
  size_t width = 0;   // the bytes from there that it names: the key, a CR; 0 for the line
};

// Whether a finding keeps a rewrite from being done; the others are what a
// rewrite mends.
inline bool blocks_rewrite(const finding& f) { return facts_of(f.kind).blocks_rewrite; }

// The findings as a reader is shown them, in their order, each kind cut
// short after per_kind; and for each kind cut short, the first finding not
// shown with how many are not: where the count is shown.
struct capped_findings {
  struct rest {
    const finding* first;
    size_t count;
  };
  std::vector<const finding*> shown;
  std::vector<rest> rests;
};
capped_findings cap_findings(const std::vector<finding>& findings, size_t per_kind);

// "579 more keys out of order".
std::string rest_message(const capped_findings::rest& r);

struct check_result {
  bool has_table = false;                // whether the file has a start marker line
  size_t elements = 0;                   // element lines in the body, markers not counted
  size_t start_line = 0;                 // the start marker's line, where there is one
  size_t last_element_line = 0;          // the body's last line that is no comment, or start_line
  size_t file_lines = 0;                 // that hold bytes the reading meets
  size_t miscounted_line = 0;            // the count line, where it says another count
  std::vector<size_t> conflict_markers;  // the lines that hold one
  std::vector<finding> findings;
};

// Tells what keeps the file's bytes from being the sorted form of the table
// that t read from them: nothing exactly when they are that form. Sorts
// nothing; write_sorted writes that form from the same reading.
check_result check_table(std::string_view bytes, const table_reading& t);

// The same, reading the bytes itself.
check_result check_table(std::string_view bytes);

// Whether sorting would drop bytes of the file.
bool drops_content(const check_result& check);

// A text's lines, as the offsets at which they begin; each line is read
// with its line end.
struct text_lines {
  split_text text;  // no line split between its runs
  const line_starts& starts;
  size_t count() const { return starts.size(); }
  std::string_view line(size_t l) const {
    size_t end = l + 1 < starts.size() ? starts[l + 1] : text.size();
    return text.piece(starts[l], end);
  }
};

// Where the lines of a change lie, as the check numbers them.
enum class table_part { preamble, body, closing, other };

// A change to a text whose check is known, as found before it is made: the
// lines first..old_last (from 0) that it replaces, where they lie and what
// they hold.
struct check_change {
  table_part where = table_part::other;
  size_t first = 0, old_last = 0;
  size_t elements = 0, markers = 0;
};

// Whether a change of the lines first..old_last of t, whose check is check,
// may be checked alone, as most keystrokes may: inside one part of a table
// whose every CR stands before a LF, with no Ctrl-Z, and among lines that
// the reading takes as they are. Fills *change.
bool may_check_alone(const check_result& check, const text_lines& t, size_t first, size_t old_last,
                     check_change* change);

// Brings check up to date with t, the text after the change, whose lines
// first..new_last took the place of the old ones; false where it must be
// made anew.
bool check_again(check_result& check, const text_lines& t, const check_change& change,
                 size_t new_last);

}  // namespace vardeln
