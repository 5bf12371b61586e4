/*
 * Turns an argument vector into the options record in two stages. The getopt_long loop in
 * parse_command_line hands every option to take_option, which checks its value alone and notes in
 * given what the record cannot tell. Once all are read, check_options settles the mode and tests
 * the options against it, and check_mode_options tests the rest, so the order of options on the
 * command line does not decide whether they fit together. A failed step prints one reason and the
 * usage through usage_error, and its 2 is passed straight up.
 */
#include "fmt/fmt_command_line.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <system_error>
#include <utility>

#include "merge/table_merge.h"
#include "table/table_grammar.h"

namespace vardeln {

// The header's extern declaration is what gives this const external linkage; without it the name
// would be local to this file. The usage follows every complaint about the command line, so it is
// kept short beside HELP.
const std::string_view USAGE =
    "usage: vardeln-fmt [--check] [--diff | --list] [--force] [-q] [--exclude GLOB]...\n"
    "                   [--exclude-from FILE] [--no-ignore] [--name NAME] [--format FORMAT]\n"
    "                   FILE...\n"
    "       vardeln-fmt --merge BASE OURS THEIRS [--marker-size N] [--diff3 | --zdiff3]\n"
    "                   [-L LABEL]... [--name NAME] [--driver] [--no-fsync]\n"
    "                   [--diff-algorithm ALGO]\n"
    "       vardeln-fmt --textconv FILE\n"
    "       vardeln-fmt --install-git [--local] [--force] [--attributes]\n"
    "       vardeln-fmt --lsp [--stdio]\n";

// Nothing ties this text to LONG_OPTIONS: an option added there has to be described here and in
// USAGE by hand.
const std::string_view HELP =
    "Sorts table files in place, checks them, lists them, shows the diff or merges\n"
    "them, with the sorter of vardeln. FILE may be a directory, for the *.tbl files\n"
    "under it, or - for standard input, sorted to standard output.\n"
    "\n"
    "  --check          change nothing; name what is not in its sorted form, as\n"
    "                   FILE:LINE:COL: error|warning: what\n"
    "  --diff           change nothing; write a diff to the sorted form, for patch -p0\n"
    "  -l, --list       change nothing; write the names of the files not in sorted form\n"
    "  --format FORMAT  --check's findings or --list's names as text, or on standard\n"
    "                   output as github (workflow commands), json (an object a\n"
    "                   line), sarif (a SARIF 2.1.0 log), gitlab (a code quality\n"
    "                   report) or junit (JUnit XML), with no closing count\n"
    "  --force          rewrite even where sorting drops lines; with --install-git,\n"
    "                   replace settings of the user's own\n"
    "  --color WHEN     findings in colour: auto (on a terminal, unless NO_COLOR is\n"
    "                   set), always or never\n"
    "  -q, --quiet      no closing count after --check and --list, no names of the\n"
    "                   files rewritten\n"
    "  --exclude GLOB   leave out the files and directories that GLOB matches, as a\n"
    "                   line of a .gitignore in the current directory would\n"
    "  --exclude-from FILE  lines to leave out, as a .gitignore in FILE's directory\n"
    "  --no-ignore      walk every directory whole: read no .gitignore, .vardelnignore,\n"
    "                   info/exclude or core.excludesFile\n"
    "  --merge          merge OURS and THEIRS from BASE into OURS, as git's merge driver\n"
    "  --textconv       write FILE sorted where sorting only reorders its lines, else\n"
    "                   as it is, for a diff filter that hides changes of order\n"
    "  --marker-size N  conflict markers of N characters (7)\n"
    "  --diff3          conflicts show the base's lines too, as git merge-file --diff3\n"
    "  --zdiff3         the same, what both sides begin and end with alike outside\n"
    "                   them, as --zdiff3; without either, git's merge.conflictStyle\n"
    "  --diff-algorithm ALGO  how --merge and --diff diff the lines: myers, as git\n"
    "                   merge-file and git diff do (the default), or histogram, as\n"
    "                   git's own merge does\n"
    "  --driver         with --merge, merge as git's own merge does, for git's driver\n"
    "                   line: the histogram diff unless --diff-algorithm names one,\n"
    "                   and conflicts joined only across three lines or fewer\n"
    "  -L LABEL         the labels of the markers, up to three: ours, base, theirs\n"
    "  --name NAME      the name of - or of the merged file in messages\n"
    "  --no-fsync       with --merge, OURS is not forced to the disk: git's driver\n"
    "                   line, whose OURS is git's temporary, which it reads back\n"
    "  --install-git    set git up for tables: the merge driver, in the user's git\n"
    "                   config, or with --local in this clone's\n"
    "  --attributes     with --install-git, mark the tables in the work tree's\n"
    "                   .gitattributes, once\n"
    "  --lsp            serve editors as a language server on standard input and\n"
    "                   output: --check's findings as diagnostics, and formatting\n"
    "  --stdio          with --lsp, the channel it serves on, for clients that name it\n"
    "  -h, --help       write this help and exit\n"
    "  --version        write the version and the commit it is built from, and exit\n";

namespace {

// A marker size as git takes one: any number, git's own size for 0 or
// less, and MAX_MARKER_SIZE + 1 for all that are longer than is written;
// 0 for what is no number.
size_t marker_size_of(std::string_view arg) {
  // from_chars takes a leading minus but no plus and no spaces, and stops at the first character
  // that does not fit. So "12" gives 12, "-3" the minimum, and "12x", "+5" and the empty string
  // give 0, which take_option refuses.
  long long n = 0;
  auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), n);
  if (arg.empty() || end != arg.data() + arg.size()) return 0;
  // An overflowing number still has all its digits consumed, so it passes the test of end above. n
  // is left unset by it, which is why the sign is read from the text.
  if (error == std::errc::result_out_of_range)
    return arg[0] == '-' ? MIN_MARKER_SIZE : MAX_MARKER_SIZE + 1;
  if (error != std::errc()) return 0;
  if (n <= 0) return MIN_MARKER_SIZE;
  // The cap is applied while the value is still a long long, so the cast only sees a number from 1
  // to MAX_MARKER_SIZE + 1.
  return static_cast<size_t>(std::min(n, static_cast<long long>(MAX_MARKER_SIZE) + 1));
}

// Matches the whole word, case included. *format is written only on a match, so a refused name
// leaves the earlier choice standing.
bool format_of(std::string_view arg, report_format* format) {
  static const std::pair<std::string_view, report_format> FORMATS[] = {
      {"text", report_format::text},     {"github", report_format::github},
      {"json", report_format::json},     {"sarif", report_format::sarif},
      {"gitlab", report_format::gitlab}, {"junit", report_format::junit}};
  for (const auto& f : FORMATS)
    if (arg == f.first) {
      *format = f.second;
      return true;
    }
  return false;
}

// The returned 2 lets a caller report and leave in one statement.
int usage_error(output& err, std::string_view what) {
  put(err, "vardeln-fmt: ");
  put(err, what);
  put(err, "\n");
  put(err, USAGE);
  return 2;
}

// What was wrong with the option that getopt_long refused: a flag given a
// value, one without its value, or one that does not exist.
std::string bad_option(int code, const char* arg, const struct option* longs) {
  // code is getopt's optopt: the val of a known option that was misused, the letter of an unknown
  // short one, or 0 for an unknown long one. So "--check=x" finds CHECK and says it takes no
  // value, a bare "-L" is reported as '--label', "-x" is named by its letter, and only "--bogus"
  // needs arg, the word as typed.
  for (const struct option* o = longs; o->name != nullptr; o++)
    if (code != 0 && code == o->val)
      return "option '--" + std::string(o->name) +
             (o->has_arg ? "' needs a value" : "' takes no value");
  if (code != 0) return "unknown option '-" + std::string(1, static_cast<char>(code)) + "'";
  return "unknown option '" + std::string(arg) + "'";
}

// What the options say beyond the options record: the modes asked for, and
// options that only some modes take.
struct given {
  // Kept in the order given and with repeats, since check_options judges by their number.
  std::vector<mode> modes;
  // These flags record that an option appeared at all. The options record cannot show it: a marker
  // size of 7 or the myers algorithm may be the default or may have been asked for.
  bool merge_option = false, local = false, format = false, stdio = false, algorithm = false;
};

// Whether the options go together; 0, or 2 when they do not. --check
// goes with --diff and --list, and then shows its findings beside theirs.
int check_options(given g, options* opt, output& err) {
  // g is a copy, so folding two modes into one here does not reach the caller's record.
  std::vector<mode>& modes = g.modes;
  // "--check --diff" and "--diff --check" both become diff with findings set. "--check --check" is
  // not folded, as the other mode is then check itself, and it fails the count below, as do three
  // modes.
  if (modes.size() == 2 && (modes[0] == mode::check || modes[1] == mode::check)) {
    mode other = modes[0] == mode::check ? modes[1] : modes[0];
    if (other == mode::diff || other == mode::list) {
      modes = {other};
      opt->findings = true;
    }
  }
  // With no mode option, how keeps its default, rewrite. It is set before the early return and all
  // tests below, which read it.
  if (!modes.empty()) opt->how = modes[0];
  if (opt->how == mode::check) opt->findings = true;
  // Help and version need no FILE and win over clashing modes, so they leave before those tests. A
  // bad value or an unknown option has already ended the run by then.
  if (opt->help || opt->version) return 0;
  if (modes.size() > 1)
    return usage_error(
        err,
        "--diff, --list, --merge, --textconv, --install-git and --lsp exclude each other; "
        "--check goes with --diff or --list");
  // With --check and --list together, how is list by now, so the test on how alone covers the
  // folded pairs too.
  if (opt->force && opt->how != mode::rewrite && opt->how != mode::install_git)
    return usage_error(err,
                       "--force rewrites; --check, --diff, --list, --merge and --textconv do not");
  if (g.merge_option && opt->how != mode::merge)
    return usage_error(err, "--marker-size, --diff3, --zdiff3 and -L are for --merge");
  if (opt->labels.size() > 3) return usage_error(err, "-L is given at most three times");
  if (g.local && opt->how != mode::install_git)
    return usage_error(err, "--local is for --install-git");
  if (opt->attributes && opt->how != mode::install_git)
    return usage_error(err, "--attributes is for --install-git");
  if (opt->no_fsync && opt->how != mode::merge)
    return usage_error(err, "--no-fsync is for --merge");
  if (opt->driver && opt->how != mode::merge) return usage_error(err, "--driver is for --merge");
  // Decided after all options are read, so "--diff-algorithm myers" holds whether it stands before
  // or after --driver.
  if (opt->driver && !g.algorithm) opt->algorithm = diff_algorithm::histogram;
  // This mode and --lsp return here because the tests below demand operands, which these two
  // refuse.
  if (opt->how == mode::install_git)
    return opt->operands.empty() ? 0 : usage_error(err, "--install-git takes no FILE");
  if (opt->how == mode::lsp)
    return opt->operands.empty() && !opt->quiet && opt->name.empty() && opt->excludes.empty() &&
                   opt->exclude_files.empty() && !opt->no_ignore
               ? 0
               : usage_error(err, "--lsp takes no FILE and no other option");
  if (opt->how == mode::merge && opt->operands.size() != 3)
    return usage_error(err, "--merge takes BASE, OURS and THEIRS");
  if (opt->how == mode::textconv && opt->operands.size() != 1)
    return usage_error(err, "--textconv takes one FILE");
  // Reached by rewrite, check, diff and list with any number of operands; merge and textconv have
  // had their exact counts tested above.
  if (opt->operands.empty()) return usage_error(err, "no FILE given");
  // For a merge, the name stands for the merged file, whatever the operands are. In other modes
  // one operand besides "-" is enough to refuse it. An empty name counts as none given.
  if (!opt->name.empty() && opt->how != mode::merge)
    for (const std::string& operand : opt->operands)
      if (operand != "-")
        return usage_error(err, "--name names the standard input, -; a FILE has its own name");
  return 0;
}

// Values for options without a short letter. Starting at 1000 keeps them clear of the letters and
// of the '?' that getopt_long returns, which share the same int.
enum {
  CHECK = 1000,
  DIFF,
  FORCE,
  MERGE,
  MARKER_SIZE,
  DIFF3,
  ZDIFF3,
  NAME,
  TEXTCONV,
  VERSION,
  EXCLUDE,
  EXCLUDE_FROM,
  INSTALL_GIT,
  LOCAL,
  LSP,
  FORMAT,
  NO_IGNORE,
  COLOR,
  STDIO,
  ATTRIBUTES,
  NO_FSYNC,
  DIFF_ALGORITHM,
  DRIVER
};

// An option with a short form has its letter as val, so "-q" and "--quiet" arrive at the same
// case. The null flag field makes getopt_long return val, and the zero entry at the end stops both
// getopt_long and the loop in bad_option.
const struct option LONG_OPTIONS[] = {
    {"check", no_argument, nullptr, CHECK},
    {"diff", no_argument, nullptr, DIFF},
    {"list", no_argument, nullptr, 'l'},
    {"force", no_argument, nullptr, FORCE},
    {"merge", no_argument, nullptr, MERGE},
    {"textconv", no_argument, nullptr, TEXTCONV},
    {"install-git", no_argument, nullptr, INSTALL_GIT},
    {"local", no_argument, nullptr, LOCAL},
    {"attributes", no_argument, nullptr, ATTRIBUTES},
    {"no-fsync", no_argument, nullptr, NO_FSYNC},
    {"driver", no_argument, nullptr, DRIVER},
    {"lsp", no_argument, nullptr, LSP},
    {"stdio", no_argument, nullptr, STDIO},
    {"quiet", no_argument, nullptr, 'q'},
    {"exclude", required_argument, nullptr, EXCLUDE},
    {"exclude-from", required_argument, nullptr, EXCLUDE_FROM},
    {"marker-size", required_argument, nullptr, MARKER_SIZE},
    {"diff3", no_argument, nullptr, DIFF3},
    {"zdiff3", no_argument, nullptr, ZDIFF3},
    {"diff-algorithm", required_argument, nullptr, DIFF_ALGORITHM},
    {"label", required_argument, nullptr, 'L'},
    {"name", required_argument, nullptr, NAME},
    {"format", required_argument, nullptr, FORMAT},
    {"no-ignore", no_argument, nullptr, NO_IGNORE},
    {"color", required_argument, nullptr, COLOR},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, VERSION},
    {nullptr, 0, nullptr, 0}};

// The modes, each an option of its own.
const std::pair<int, mode> MODE_OPTIONS[] = {
    {CHECK, mode::check}, {DIFF, mode::diff},         {'l', mode::list},
    {MERGE, mode::merge}, {TEXTCONV, mode::textconv}, {INSTALL_GIT, mode::install_git},
    {LSP, mode::lsp}};

// Takes in the option that getopt_long gave as c, with its value; 0, or
// 2 where its value is wrong. An option that getopt_long refused is none
// of these, and returns -1.
int take_option(int c, const char* value, options* opt, given* g, output& err) {
  // Modes are only collected here; which of them go together is not known until the last option is
  // read.
  for (const auto& [code, m] : MODE_OPTIONS)
    if (c == code) {
      g->modes.push_back(m);
      return 0;
    }
  // A flag comes with a null value, from which a string_view must not be built.
  std::string_view v = value != nullptr ? value : "";
  switch (c) {
    case LOCAL:
      // Stored twice: in given for the test against --install-git, in the options for the run
      // itself.
      g->local = opt->local = true;
      break;
    case 'q':
      opt->quiet = true;
      break;
    case EXCLUDE:
      opt->excludes.emplace_back(v);
      break;
    case EXCLUDE_FROM:
      opt->exclude_files.emplace_back(v);
      break;
    case FORCE:
      opt->force = true;
      break;
    case MARKER_SIZE:
      opt->marker_size = marker_size_of(v);
      if (opt->marker_size == 0) return usage_error(err, "--marker-size takes a number");
      g->merge_option = true;
      break;
    case ZDIFF3:
      opt->zdiff3 = true;
      // zdiff3 implies diff3, so code that asks only whether the base is shown need test one flag.
      // Giving both options, in either order, leaves both flags set.
      [[fallthrough]];
    case DIFF3:
      opt->diff3 = true;
      opt->style_given = true;
      g->merge_option = true;
      break;
    case DIFF_ALGORITHM:
      if (v == "myers")
        opt->algorithm = diff_algorithm::myers;
      else if (v == "histogram")
        opt->algorithm = diff_algorithm::histogram;
      else
        return usage_error(err, "--diff-algorithm takes myers or histogram");
      g->algorithm = true;
      break;
    case DRIVER:
      opt->driver = true;
      break;
    case 'L':
      opt->labels.emplace_back(v);
      g->merge_option = true;
      break;
    case NAME:
      opt->name = v;
      break;
    case COLOR:
      if (v == "auto")
        opt->colour = options::colour::automatic;
      else if (v == "always")
        opt->colour = options::colour::always;
      else if (v == "never")
        opt->colour = options::colour::never;
      else
        return usage_error(err, "--color takes auto, always or never");
      break;
    case NO_IGNORE:
      opt->no_ignore = true;
      break;
    case ATTRIBUTES:
      opt->attributes = true;
      break;
    case NO_FSYNC:
      opt->no_fsync = true;
      break;
    case STDIO:
      g->stdio = true;
      break;
    case FORMAT:
      if (!format_of(v, &opt->format))
        return usage_error(err, "--format takes text, github, json, sarif, gitlab or junit");
      g->format = true;
      break;
    case 'h':
      opt->help = true;
      break;
    case VERSION:
      opt->version = true;
      break;
    // getopt_long's '?' ends up here, and the caller words the message, since it has the argument
    // array.
    default:
      return -1;
  }
  return 0;
}

// The options that go with one mode alone, checked once the mode is known.
int check_mode_options(const given& g, const options* opt, output& err) {
  // Repeated from check_options, whose 0 for help or version does not end the parse.
  if (opt->help || opt->version) return 0;
  if (g.stdio && opt->how != mode::lsp) return usage_error(err, "--stdio is for --lsp");
  if (g.algorithm && opt->how != mode::merge && opt->how != mode::diff)
    return usage_error(err, "--diff-algorithm is for --merge and --diff");
  if (g.format && opt->how != mode::check && opt->how != mode::list)
    return usage_error(err, "--format is for --check and --list");
  // findings with mode list means that --check was given too. The text format passes, as it is the
  // one used without --format; "--check --list --format json" is refused.
  if (g.format && opt->how == mode::list && opt->findings && opt->format != report_format::text)
    return usage_error(err, "--format gives --check's findings or --list's names, not both");
  return 0;
}

}  // namespace

int parse_command_line(int argc, const char* const* argv, options* opt, output& err) {
  // getopt_long orders the arguments, options first, in an array of its own.
  std::vector<char*> args;
  // One more than argc, for the null pointer that ends an argv. Only the pointers are copied and
  // reordered, so the caller's array keeps its order.
  args.reserve(static_cast<size_t>(argc) + 1);
  for (int i = 0; i < argc; i++) args.push_back(const_cast<char*>(argv[i]));
  args.push_back(nullptr);
  // Keeps getopt from printing messages of its own on stderr; bad_option's wording goes to err
  // instead.
  opterr = 0;
  optind = 0;  // starts getopt afresh, for each run in one process
  given g;
  // The values given apart from their options: getopt has just stepped
  // over each.
  std::vector<const char*> values;
  // The short options have no leading colon, so a missing value also comes back as '?' and takes
  // the same path as an unknown option.
  for (int c; (c = getopt_long(argc, args.data(), "hlqL:", LONG_OPTIONS, nullptr)) != -1;) {
    // Pointers are compared, not text. For "--name x" optarg is the very word before optind, while
    // for "--name=x" or "-Lx" it points inside the option's own word, which must stay among the
    // option words.
    if (optarg != nullptr && optarg == args[static_cast<size_t>(optind) - 1])
      values.push_back(optarg);
    int status = take_option(c, optarg, opt, &g, err);
    if (status < 0)
      return usage_error(err,
                         bad_option(optopt, args[static_cast<size_t>(optind) - 1], LONG_OPTIONS));
    if (status > 0) return status;
  }
  // Ends at argc rather than at the end of args, which would take in the closing null pointer.
  opt->operands.assign(args.begin() + optind, args.begin() + argc);
  // The options are in front now, each with its value, and then the "--"
  // that ended them, if one did. A command line that holds "--" says
  // where its names begin, so no word in front of it is doubted: a file
  // named like an option in the work tree must not stop git's driver line.
  size_t options_end = static_cast<size_t>(optind);
  // In "--name -- f" the "--" is the value of --name and does not end the options; its pointer is
  // in values, so dashes stays false. In "-q -- f" it is true, and no option words are kept.
  bool dashes = options_end > 1 && std::string_view(args[options_end - 1]) == "--" &&
                std::find(values.begin(), values.end(), args[options_end - 1]) == values.end();
  // Starts at 1 to pass over the program's name. For "-q --name x -" this keeps "-q" and "--name",
  // and leaves out "x" as a value.
  for (size_t i = 1; i < options_end && !dashes; i++)
    if (std::find(values.begin(), values.end(), args[i]) == values.end())
      opt->option_words.emplace_back(args[i]);
  // Has to come first: it sets how and findings, which check_mode_options reads.
  int status = check_options(g, opt, err);
  return status != 0 ? status : check_mode_options(g, opt, err);
}

}  // namespace vardeln
