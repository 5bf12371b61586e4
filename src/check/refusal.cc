/*
 * Words the reasons for leaving a file alone from a finished check. why_unsortable picks the
 * reason and refusal words it, while not_a_table covers a text without a table and alone looks at
 * the bytes.
 */
#include "check/refusal.h"

#include "table/table_grammar.h"

namespace vardeln {

namespace {

bool begins_with_bom(std::string_view bytes) {
  // The comparison comes first: substr(3) throws on fewer than 3 bytes, and such a text has
  // already failed it.
  return bytes.substr(0, 3) == "\xef\xbb\xbf" && is_start_marker(bytes.substr(3));
}

}  // namespace

const char* not_a_table(std::string_view bytes, const check_result& check) {
  if (check.has_table) return nullptr;
  if (begins_with_bom(bytes))
    return "begins with a UTF-8 byte order mark; a start marker behind it is not seen";
  return "no start marker line (@TABLE); not a table";
}

unsortable why_unsortable(const check_result& check, bool force) {
  if (!check.has_table) return unsortable::no_table;
  // Exactly TABLE_LIMIT elements still pass.
  if (check.elements > static_cast<size_t>(TABLE_LIMIT)) return unsortable::too_long;
  if (!check.conflict_markers.empty()) return unsortable::conflict_markers;
  if (drops_content(check) && !force) return unsortable::drops_lines;
  return unsortable::none;
}

std::string refusal(const check_result& check, bool force) {
  switch (why_unsortable(check, force)) {
    case unsortable::too_long:
      return std::to_string(check.elements) + " element lines, more than " +
             std::to_string(TABLE_LIMIT) + "; left as it is";
    case unsortable::conflict_markers:
      // The list has a first entry here, since why_unsortable gives this reason only when it is
      // not empty.
      return "merge conflict markers, line " + std::to_string(check.conflict_markers[0]) +
             "; resolve them first";
    case unsortable::drops_lines:
      return "sorting would drop lines (--check names them); left as it is, --force rewrites it "
             "all the same";
    case unsortable::none:
    // An empty result therefore also comes back for no table, so it alone does not mean the text
    // can be sorted.
    case unsortable::no_table:  // which not_a_table words
      break;
  }
  return {};
}

}  // namespace vardeln
