// What keeps a table file from being in its sorted form, line by line: keys
// out of order, a count line that is missing or wrong, line ends that are not
// CR LF, merge conflict markers, and what sorting would drop.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "table_reading.h"

namespace vardeln {

enum class finding_kind {
  order,     // a key out of order
  form,      // what sorting writes anew: line ends, the count line, the end marker
  dropped,   // bytes of the file that sorting would lose
  conflict,  // a merge conflict marker
  limit,     // more element lines than a table may hold
};

struct finding {
  size_t line;       // of the file, from 1
  std::string what;  // what is wrong there
  finding_kind kind;
  size_t column = 1;  // the byte of the line where it is, from 1
  size_t width = 0;   // the bytes from there that it names: the key, a CR; 0 for the line
};

// What the findings of a kind are called where the rest of them are
// counted: "more keys out of order".
const char* more_of(finding_kind kind);

// Whether a finding keeps a rewrite from being done; the others are what a
// rewrite mends.
inline bool blocks_rewrite(const finding& f) {
  return f.kind == finding_kind::limit || f.kind == finding_kind::dropped ||
         f.kind == finding_kind::conflict;
}

struct table_check {
  bool has_table = false;                // whether the file has a start marker line
  size_t elements = 0;                   // element lines in the body, markers not counted
  std::vector<size_t> conflict_markers;  // the lines that hold one
  std::vector<finding> findings;
};

// Tells what keeps the file's bytes from being the sorted form of the table
// that t read from them: nothing exactly when they are that form. Sorts
// nothing; write_sorted writes that form from the same reading.
table_check check_table(std::string_view bytes, const table_reading& t);

// The same, reading the bytes itself.
table_check check_table(std::string_view bytes);

// Whether sorting would drop bytes of the file.
bool drops_content(const table_check& check);

}  // namespace vardeln
