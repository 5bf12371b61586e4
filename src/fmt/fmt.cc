#include "fmt/fmt.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "check/refusal.h"
#include "check/table_check.h"
#include "commit.h"
#include "diff/line_diff.h"
#include "diff/quoted_name.h"
#include "diff/unified_diff.h"
#include "fmt/file_list.h"
#include "fmt/fmt_command_line.h"
#include "fmt/fmt_job.h"
#include "fmt/fmt_merge.h"
#include "fmt/git_setup.h"
#include "fmt/ignore_rules.h"
#include "fmt/report.h"
#include "fmt/rewrite.h"
#include "fmt/workspace_walk.h"
#include "lsp/lsp_server.h"
#include "system/platform.h"
#include "table/dos_text.h"
#include "table/sort_table.h"
#include "table/table_grammar.h"

namespace vardeln {

namespace {

// What is said of a file named twice, and of a directory that yields no
// table, wherever that is found.
constexpr const char* NAMED_AGAIN = "named more than once; done once";
constexpr const char* NO_TABLE_IN_IT = "no *.tbl file in it that is not excluded";

constexpr const char* VERSION_LINE = "vardeln-fmt " VARDELN_VERSION " (" VARDELN_COMMIT ")\n";

// After this many findings of a kind, --check says how many more there are.
constexpr size_t FINDINGS_SHOWN = 20;

// The files done so far, each once, told apart by device and inode.
struct seen_files {
  struct hash {
    size_t operator()(const std::pair<uint64_t, uint64_t>& id) const {
      return std::hash<uint64_t>()(id.first * 0x9e3779b97f4a7c15u ^ id.second);
    }
  };
  std::unordered_set<std::pair<uint64_t, uint64_t>, hash> files;
  bool standard_input = false;
};

// What a run over the operands shares: its options and streams, the files
// done so far, and how many tables it looked at and found not sorted.
struct run {
  run(const options& o, input_source& i, file_ops& f, output& stdout_, output& stderr_)
      : opt(o), in(i), files(f), out(stdout_), err(stderr_) {}
  const options& opt;
  input_source& in;
  file_ops& files;
  output& out;
  output& err;
  ignore_rules excludes;
  std::string cwd;  // where the excludes' paths begin
  seen_files seen;
  size_t tables = 0, unsorted = 0;
  // Of the tables not sorted: those that a rewrite would refuse, and of
  // them those that --force would sort; those rewritten.
  size_t refused = 0, forced = 0, rewritten = 0;
  std::vector<report_entry> kept;        // of a report written whole at the end
  std::vector<std::string> table_names;  // the files found to be tables
  std::vector<std::string> read_names;   // the files read, tables or not, in turn
  std::vector<report_failure> failures;  // what kept the run from a file
  named_file_rules named_rules;          // the ignore files of named files' directories
  bool colour = false;                   // findings in gcc's colours
};

// A finding's line in the compilers' form, in gcc's colours where asked:
// the place bold, an error bold red, a warning bold magenta.
std::string finding_line(const run& r, const std::string& place, bool error,
                         const std::string& what) {
  if (!r.colour) return place + (error ? ": error: " : ": warning: ") + what + "\n";
  return "\33[01m\33[K" + place + ":\33[m\33[K " +
         (error ? "\33[01;31m\33[Kerror: " : "\33[01;35m\33[Kwarning: ") + "\33[m\33[K" + what +
         "\n";
}

// A finding as the machine-readable formats give it: written at once, or
// kept for the log.
void report(run& r, report_entry e) {
  if (written_whole(r.opt.format))
    r.kept.push_back(std::move(e));
  else
    put_report_line(r.out, r.opt.format, e);
}

report_entry entry_of(const job& j, std::string_view bytes, const finding& f, std::string what) {
  report_entry e;
  e.file = j.label;
  e.line = f.line;
  e.column = f.column;
  e.end_column = f.column + f.width;
  e.char_column = char_column(bytes, f.line, e.column);
  e.char_end_column = char_column(bytes, f.line, e.end_column);
  e.error = blocks_rewrite(f);
  e.code = facts_of(f.kind).code;
  e.message = std::move(what);
  return e;
}

// --check's findings, as compilers write theirs, FILE:LINE:COL: error or
// warning (or in the format asked for): first the errors, what keeps a
// rewrite from being done, then the warnings, what a rewrite mends, each
// kind cut short after a few. The count of the rest of a kind is a finding
// too, on the first of them, so that problem matchers read it.
void put_findings(run& r, const job& j, std::string_view bytes, std::vector<finding> findings) {
  std::stable_partition(findings.begin(), findings.end(), blocks_rewrite);
  auto put_finding = [&](const finding& f, const std::string& what) {
    if (r.opt.format != report_format::text) return report(r, entry_of(j, bytes, f, what));
    put(j.err,
        finding_line(r, shown(j) + ":" + std::to_string(f.line) + ":" + std::to_string(f.column),
                     blocks_rewrite(f), what));
  };
  capped_findings capped = cap_findings(findings, FINDINGS_SHOWN);
  for (const finding* f : capped.shown) put_finding(*f, f->what);
  for (const capped_findings::rest& rest : capped.rests)
    put_finding(*rest.first, rest_message(rest));
}

// What is said of a whole file among findings, on its first line.
void put_file_finding(run& r, const job& j, const char* code, bool error, std::string what) {
  if (r.opt.format == report_format::text) {
    put(j.err, finding_line(r, shown(j) + ":1:1", error, what));
    return;
  }
  report_entry e;
  e.file = j.label;
  e.error = error;
  e.code = code;
  e.message = std::move(what);
  report(r, std::move(e));
}

// Whether the sorted form holds the file's lines, byte for byte, and no
// others: then a diff of sorted forms hides nothing but their order.
bool only_reordered(std::string_view bytes, std::string_view sorted, const check_result& check) {
  if (check.findings.empty() || !check.has_table || !check.conflict_markers.empty()) return false;
  if (bytes.size() != sorted.size()) return false;
  line_list a = lines_of(bytes), b = lines_of(sorted);
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

// Reads the file that a job names, standard input for "-", a file named
// twice only once; one that is to be rewritten as read_to_rewrite reads it.
file_read read_file(const job& j, bool rewriting, run& r, const file_status* looked_at) {
  seen_files& seen = r.seen;
  file_read f;
  f.path = j.name;
  if (j.name == "-") {
    if (seen.standard_input) return not_read(say(j, NAMED_AGAIN, 0));
    seen.standard_input = true;
    f.read = read_rest(r.in, &f.bytes);
    return f.read ? f : not_read(say_errno(j, "", errno));
  }
  file_status looked;
  if (looked_at != nullptr)
    looked = *looked_at;
  else if (!r.files.look(j.name, &looked))
    return not_read(say_errno(j, "", errno));
  if (looked.kind == file_kind::directory) return not_read(say(j, "Is a directory", 2));
  if (!seen.files.insert({looked.device, looked.inode}).second)
    return not_read(say(j, NAMED_AGAIN, 0));
  if (rewriting) return read_to_rewrite(j, r.files, looked);
  f.read = r.files.read(j.name, true, &f.bytes, &f.as_read);
  return f.read ? f : not_read(say_errno(j, "", errno));
}

// A table as read, with its check and its sorted form, made once for
// every mode.
struct checked_table {
  explicit checked_table(const std::string& read) : bytes(read) {}
  const std::string& bytes;
  check_result check;
  std::string sorted;  // where it has findings
  std::string why;     // why a rewrite is refused; empty where it is not
  // A table without findings is in its sorted form, byte for byte: the
  // fuzzer holds the check to the sorter there, and a table that CI passes
  // is not sorted again.
  bool in_sorted_form() const { return check.findings.empty(); }
};

// Why a rewrite is refused, forced or not. One with findings that sorting
// leaves as they are is refused, not rewritten again and again to the same
// bytes.
std::string why_refused(const checked_table& t, bool force) {
  std::string why = refusal(t.check, force);
  if (why.empty() && t.sorted == t.bytes && !t.in_sorted_form())
    why = "sorting leaves it as it is; what --check names must be mended by hand";
  return why;
}

// --check and --list: the findings, or the name, of a table that is not in
// its sorted form.
int put_unsorted(const job& j, run& r, const checked_table& t) {
  const options& opt = r.opt;
  if (t.in_sorted_form()) return 0;
  if (opt.findings) put_findings(r, j, t.bytes, t.check.findings);
  if (opt.how == mode::list && opt.format == report_format::text) put(r.out, shown(j) + "\n");
  if (opt.how == mode::list && opt.format != report_format::text)
    put_file_finding(r, j, "unsorted", false, "not in sorted form");
  return 1;
}

// --diff: the diff to the sorted form, which drops what sorting drops; it
// says which lines, as --check would.
int put_diff(const job& j, run& r, const checked_table& t) {
  if (t.in_sorted_form()) return 0;
  if (r.opt.findings) {
    put_findings(r, j, t.bytes, t.check.findings);
  } else {
    std::vector<finding> dropped;
    for (const finding& f : t.check.findings)
      if (f.kind == finding_kind::dropped) dropped.push_back(f);
    put_findings(r, j, t.bytes, dropped);
  }
  if (t.check.elements > static_cast<size_t>(TABLE_LIMIT))
    return say(
        j, "more than " + std::to_string(TABLE_LIMIT) + " element lines; it has no sorted form", 1);
  if (!t.check.conflict_markers.empty()) return say(j, t.why, 1);
  put(r.out, unified_diff(t.bytes, t.sorted, j.label, r.opt.algorithm));
  return 1;
}

// Standard input sorted to standard output: whole wherever it is not sorted,
// so that an editor's buffer is never cut.
int sort_input(const job& j, run& r, const checked_table& t) {
  bool refused = !t.why.empty();
  put(r.out, refused || t.in_sorted_form() ? t.bytes : t.sorted);
  return refused ? say(j, t.why, 1) : 0;
}

int rewrite_table(const job& j, run& r, const checked_table& t, const file_read& file) {
  if (t.in_sorted_form()) return 0;
  if (!t.why.empty()) return say(j, t.why, 1);
  int status = rewrite(j, file.path, t.bytes, t.sorted, file.as_read, r.files);
  if (status == 0) r.rewritten++;
  if (status == 0 && !r.opt.quiet) say(j, "sorted in place", 0);
  return status;
}

// Checks, diffs, lists or rewrites one file, or standard input for "-";
// returns its status. The file is read and checked once, then goes to its
// mode's step.
int format_file(const job& j, run& r, const file_status* looked_at) {
  const options& opt = r.opt;
  bool from_input = j.name == "-";
  file_read file = read_file(j, opt.how == mode::rewrite && !from_input, r, looked_at);
  if (!file.read) return file.status;
  r.read_names.push_back(j.name);
  // An empty buffer, a new file, is none of vardeln-fmt's business.
  bool sorts_input = from_input && opt.how == mode::rewrite;
  if (sorts_input && file.bytes.empty()) return 0;
  // One reading, for the check and the sorted form both; a table that is
  // in its sorted form is not sorted again.
  checked_table t(file.bytes);
  table_reading reading;
  read_table(t.bytes, reading);
  t.check = check_table(t.bytes, reading);
  if (t.check.has_table && !t.in_sorted_form()) t.sorted = sort_reading(reading).text;
  if (opt.how == mode::textconv) {
    put(r.out, only_reordered(t.bytes, t.sorted, t.check) ? t.sorted : t.bytes);
    return 0;
  }
  if (const char* why = not_a_table(t.bytes, t.check)) {
    if (sorts_input) put(r.out, t.bytes);
    // Among findings, it reads as one.
    if (opt.findings) {
      put_file_finding(r, j, "not-a-table", true, why);
      return 2;
    }
    return say(j, why, 2);
  }
  r.tables++;
  if (!from_input) r.table_names.push_back(j.name);
  t.why = why_refused(t, opt.force);
  if (!t.in_sorted_form()) {
    r.unsorted++;
    if (!t.why.empty()) r.refused++;
    if (!t.why.empty() && why_refused(t, true).empty()) r.forced++;
  }
  switch (opt.how) {
    case mode::check:
    case mode::list:
      return put_unsorted(j, r, t);
    case mode::diff:
      return put_diff(j, r, t);
    default:  // the rewrite: the other modes never read a table here
      return sorts_input ? sort_input(j, r, t) : rewrite_table(j, r, t, file);
  }
}

// The excludes' rules: the lines of the --exclude-from files, each as a
// .gitignore in the file's directory, and then each --exclude as one in the
// current directory, which take precedence as git's command line does.
// Returns 0, or 2 where a file cannot be read.
int read_excludes(run& r) {
  // As git's core.ignoreCase has it on each system.
  r.excludes.fold_case = NAMES_FOLD_CASE;
  r.cwd = current_directory();
  if (r.opt.excludes.empty() && r.opt.exclude_files.empty()) return 0;
  for (const std::string& name : r.opt.exclude_files) {
    std::string bytes;
    file_status st;
    if (!r.files.read(name, true, &bytes, &st)) {
      job j = job_for(name, name, r.err);
      j.failures = &r.failures;
      return say(j, std::strerror(errno), 2);
    }
    std::string base = whole_path(name + "/..", r.cwd);
    for (std::string_view line : lines_of(bytes)) add_ignore_line(r.excludes, line, base);
  }
  std::string here = whole_path("", r.cwd);
  for (const std::string& glob : r.opt.excludes) add_ignore_line(r.excludes, glob, here);
  return 0;
}

// After a check, how many tables are not sorted, and what sorts them: a
// rewrite, a rewrite with --force, or a hand that mends what the errors name.
std::string closing_line(const run& r) {
  std::string line = std::to_string(r.unsorted) + " of " + std::to_string(r.tables) +
                     (r.tables == 1 ? " table" : " tables") + " not in sorted form; ";
  if (r.refused == 0) return line + "vardeln-fmt FILE... sorts them\n";
  size_t sortable = r.unsorted - r.refused, by_hand = r.refused - r.forced;
  std::vector<std::string> parts;
  if (sortable > 0) parts.push_back("vardeln-fmt FILE... sorts " + std::to_string(sortable));
  if (r.forced > 0)
    parts.push_back("vardeln-fmt --force FILE... sorts " + std::to_string(r.forced) +
                    ", dropping what the errors name");
  if (by_hand > 0)
    parts.push_back(std::to_string(by_hand) + (by_hand == 1 ? " needs" : " need") +
                    " a hand first, as the errors say");
  for (size_t i = 0; i < parts.size(); i++) line += (i > 0 ? "; " : "") + parts[i];
  return line + "\n";
}

// A machine-readable report ends with what kept the run from its files, so
// that a CI that reads only the report sees the run fail; a SARIF log is
// written whole here.
void put_failures(run& r) {
  report_format format = r.opt.format;
  if (format == report_format::github || format == report_format::json)
    for (const report_failure& f : r.failures) put_failure_line(r.out, format, f);
  if (format == report_format::sarif) put_sarif(r.out, r.kept, r.failures, VARDELN_VERSION);
  if (format == report_format::gitlab) put_gitlab(r.out, r.kept, r.failures);
  if (format == report_format::junit) put_junit(r.out, r.read_names, r.kept, r.failures);
}

// Checks, diffs, lists or rewrites each file that the operands name: each
// as it is, a directory as the tables under it, and on Windows a wildcard as
// the files it matches. Returns the highest status.
int format_files(run& r) {
  const options& opt = r.opt;
  output& err = r.err;
  int status = 0;
  // Every job of the run keeps its failures for the report.
  auto job_of = [&](const std::string& name, const std::string& label) {
    job j = job_for(name, label, err);
    j.failures = &r.failures;
    return j;
  };
  auto format = [&](const std::string& name, const file_status* looked) {
    job j = job_of(name, name != "-" ? name : opt.name.empty() ? "<stdin>" : opt.name);
    int s;
    try {
      s = format_file(j, r, looked);
    } catch (const std::bad_alloc&) {
      s = say(j, "out of memory", 2);
    }
    status = std::max(status, s);
    flush(err);
  };
  const ignore_rules& rules = r.excludes;
  // A named file is left out as a walk would leave it out by the command
  // line and the .vardelnignore files, so that --check . and the hooks,
  // which name every file, agree; git's rules leave out no named file.
  auto left_out = [&](const std::string& name, bool is_directory) {
    std::string whole = whole_path(name, r.cwd);
    if (!is_directory && !opt.no_ignore)
      return named_file_left_out(r.files, whole, rules, &r.named_rules);
    return !rules.patterns.empty() && ignored(rules, whole, is_directory);
  };
  for (const std::string& operand : opt.operands) {
    job j = job_of(operand, operand);
    std::vector<std::string> names;
#ifdef _WIN32
    if (has_wildcard(operand)) {
      if (!expand_wildcard(r.files, operand, &names))
        status = std::max(status, say(j, "no file matches", 2));
      for (const std::string& name : names)
        if (!left_out(name, false)) format(name, nullptr);
      continue;
    }
#endif
    file_status looked;
    if (operand == "-") {
      format(operand, nullptr);
      continue;
    }
    if (!r.files.look(operand, &looked)) {
      status = std::max(status, say_errno(j, "", errno));
      continue;
    }
    bool directory = looked.kind == file_kind::directory;
    // A named file that is left out is passed over, as pre-commit names
    // every file; a directory left out yields no table, which is said.
    if (left_out(operand, directory)) {
      if (directory) status = std::max(status, say(j, NO_TABLE_IN_IT, 2));
      continue;
    }
    if (!directory) {
      format(operand, &looked);
      continue;
    }
    std::vector<walk_error> errors;
    std::string whole = whole_path(operand, r.cwd);
    tables_under(r.files, operand, rules_for_walk(r.files, whole, rules, opt.no_ignore), whole,
                 &names, &errors);
    for (const walk_error& e : errors)
      status = std::max(status, say(job_of(e.path, e.path), e.reason, 2));
    // A run that checks nothing must not pass as one that checked.
    if (names.empty() && errors.empty()) status = std::max(status, say(j, NO_TABLE_IN_IT, 2));
    for (const std::string& name : names) format(name, nullptr);
  }
  bool checked = opt.how == mode::check || opt.how == mode::list || opt.findings;
  // A machine-readable report is the whole output: no count after it.
  put_failures(r);
  if (!opt.quiet && checked && r.unsorted > 0 && opt.format == report_format::text)
    put(err, closing_line(r));
  // A check in a clone that would merge its tables as text says so once.
  if (!opt.quiet && opt.how == mode::check && lacks_merge_driver(r.table_names))
    put(err, NO_DRIVER);
  // A rewrite of several tables ends with a count of its own.
  if (!opt.quiet && opt.how == mode::rewrite && r.tables > 1)
    put(err, "vardeln-fmt: " + std::to_string(r.rewritten) + " of " + std::to_string(r.tables) +
                 " tables sorted in place" +
                 (r.refused > 0 ? ", " + std::to_string(r.refused) + " refused" : "") + "\n");
  return status;
}

// Whether findings are coloured: where asked, or on a terminal unless
// NO_COLOR is set (to anything but nothing) or the terminal is dumb.
bool colour_wanted(const options& opt, const output& err) {
  if (opt.colour != options::colour::automatic) return opt.colour == options::colour::always;
  const char* no_colour = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  return err.fd >= 0 && is_terminal(err.fd) && (no_colour == nullptr || *no_colour == '\0') &&
         (term == nullptr || std::string_view(term) != "dumb");
}

// Refuses a command line where a word read as an option is also the name of
// a file: a name that reads as an option (pre-commit hands names over after
// the user's options) must come after "--". Returns 0, or 2 where it said so.
int options_not_names(const options& opt, file_ops& files, output& err) {
  for (const std::string& word : opt.option_words) {
    file_status st;
    if (!files.look(word, &st)) continue;
    put(err, "vardeln-fmt: " + shown_name(word) +
                 ": read as an option, and it is the name of a file too; put -- before the "
                 "names of files\n");
    return 2;
  }
  return 0;
}

}  // namespace

int fmt_run(int argc, const char* const* argv, input_source& in, output& out, output& err,
            file_ops& files) {
  // The server's workspace: its folders walked as --check walks them, what
  // git and the ignore files leave out left out.
  std::unique_ptr<change_watch> watch = system_change_watch();
  workspace_memory kept;
  kept.watch = watch.get();
  workspace_files workspace = workspace_of(files, kept);
  options opt;  // --exclude-from adds to its globs
  int status = parse_command_line(argc, argv, &opt, err);
  if (status == 0) status = options_not_names(opt, files, err);
  if (status != 0) {
    // The usage is said.
  } else if (opt.help) {
    put(out, USAGE);
    put(out, HELP);
  } else if (opt.version) {
    put(out, VERSION_LINE);
  } else if (opt.how == mode::merge) {
    try {
      status = merge_files(opt.operands, opt, files, err);
    } catch (const std::bad_alloc&) {
      put(err, "vardeln-fmt: out of memory\n");
      status = 2;
    }
  } else if (opt.how == mode::install_git) {
    status = install_git({opt.local, opt.force, opt.attributes}, files, out, err);
  } else if (opt.how == mode::lsp) {
    status = lsp_run(in, out, err, &workspace);
  } else {
    run r(opt, in, files, out, err);
    r.colour = colour_wanted(opt, err);
    if ((status = read_excludes(r)) == 0)
      status = format_files(r);
    else
      put_failures(r);
    // A hook that fails says which build ran it, so that a team sees
    // whether all of them sort with one.
    const char* hook = std::getenv("PRE_COMMIT");
    if (status != 0 && hook != nullptr && std::string_view(hook) == "1") put(err, VERSION_LINE);
  }
  if (!flush(out)) {
    put(err, "vardeln-fmt: write error: ");
    put(err, std::strerror(out.error));
    put(err, "\n");
    status = 2;
  }
  flush(err);
  return status;
}

}  // namespace vardeln
