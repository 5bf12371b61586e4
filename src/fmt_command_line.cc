/*
 * Turns the arguments of vardeln-fmt into options, or into a message with the usage text on err
 * and status 2. parse_command_line runs getopt_long over a copy of the arguments and gathers the
 * mode flags as they come; check_options then judges the combination once all of them are known.
 * The parse goes through getopt's global variables (optind, optarg, optopt, opterr), so two parses
 * must not run at the same time.
 */
#include "fmt_command_line.h"

#include <getopt.h>

namespace vardeln {

const std::string_view USAGE =
    "usage: vardeln-fmt [--check | --diff | --list] [--force] [--name NAME] FILE...\n"
    "       vardeln-fmt --merge BASE OURS THEIRS [--marker-size N] [--diff3] [-L LABEL]...\n"
    "                   [--name NAME]\n"
    "       vardeln-fmt --textconv FILE\n";

const std::string_view HELP =
    "Sorts table files in place, checks them, lists them, shows the diff or merges\n"
    "them, with the sorter of vardeln. FILE may be a directory, for the *.tbl files\n"
    "under it, or - for standard input, sorted to standard output.\n"
    "\n"
    "  --check          change nothing; name what is not in its sorted form\n"
    "  --diff           change nothing; write a diff to the sorted form, for patch -p0\n"
    "  -l, --list       change nothing; write the names of the files not in sorted form\n"
    "  --force          rewrite even where sorting drops lines\n"
    "  --merge          merge OURS and THEIRS from BASE into OURS, as git's merge driver\n"
    "  --textconv       write FILE sorted where sorting only reorders its lines, else\n"
    "                   as it is, for git's diff\n"
    "  --marker-size N  conflict markers of N characters (7)\n"
    "  --diff3          conflicts show the base's lines too, as git merge-file --diff3\n"
    "  -L LABEL         the labels of the markers, up to three: ours, base, theirs\n"
    "  --name NAME      the name of - or of the merged file in messages\n"
    "  -h, --help       write this help and exit\n"
    "  --version        write the version and exit\n";

namespace {

// A marker size from 1 to 9999; 0 for anything else.
size_t marker_size_of(std::string_view arg) {
  // Four digits at most keep the result at 9999 or below, so the sum cannot overflow. The length
  // counts leading zeros: "0007" gives 7, "00007" gives 0.
  if (arg.empty() || arg.size() > 4) return 0;
  size_t n = 0;
  for (char c : arg) {
    if (c < '0' || c > '9') return 0;
    // "12" goes 0, 1, then 1 * 10 + 2 = 12.
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  return n;
}

// Returns 2 so that a caller can report and leave in one return statement.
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
  // code is what getopt left in optopt: the val of a known long option that was misused, the
  // letter of a refused short one, or 0 for a long option it does not know. Short letters that are
  // also a val here are named by their long form, so a bare -L at the end reads "option '--label'
  // needs a value".
  for (const struct option* o = longs; o->name != nullptr; o++)
    if (code != 0 && code == o->val)
      return "option '--" + std::string(o->name) +
             (o->has_arg ? "' needs a value" : "' takes no value");
  if (code != 0) return "unknown option '-" + std::string(1, static_cast<char>(code)) + "'";
  // Only an unknown long option gets here, and it is shown as it was typed, with any =value.
  return "unknown option '" + std::string(arg) + "'";
}

// Whether the options go together; 0, or 2 when they do not.
int check_options(const std::vector<mode>& modes, bool merge_option, options* opt, output& err) {
  // With no mode flag, how keeps the value that the caller's options came with. Taking the first
  // of several does no harm, as more than one is refused below.
  if (!modes.empty()) opt->how = modes[0];
  // Help and version come before the other checks, so --help passes without a FILE or beside modes
  // that conflict. An option refused during the parse still ends the run with 2, even after
  // --help.
  if (opt->help || opt->version) return 0;
  if (modes.size() > 1)
    return usage_error(err, "--check, --diff, --list, --merge and --textconv exclude each other");
  if (opt->force && opt->how != mode::rewrite)
    return usage_error(err,
                       "--force rewrites; --check, --diff, --list, --merge and --textconv do not");
  if (merge_option && opt->how != mode::merge)
    return usage_error(err, "--marker-size, --diff3 and -L are for --merge");
  if (opt->labels.size() > 3) return usage_error(err, "-L is given at most three times");
  if (opt->how == mode::merge && opt->operands.size() != 3)
    return usage_error(err, "--merge takes BASE, OURS and THEIRS");
  if (opt->how == mode::textconv && opt->operands.size() != 1)
    return usage_error(err, "--textconv takes one FILE");
  // Merge and textconv have had their operands counted above; this is for the other modes, which
  // take one or more.
  if (opt->operands.empty()) return usage_error(err, "no FILE given");
  return 0;
}

}  // namespace

int parse_command_line(int argc, const char* const* argv, options* opt, output& err) {
  // Values from 1000 up lie clear of the character codes, so a long option without a short form is
  // never mistaken for a letter. list, label and help use their letter as val and share its case
  // below.
  enum { CHECK = 1000, DIFF, FORCE, MERGE, MARKER_SIZE, DIFF3, NAME, TEXTCONV, VERSION };
  static const struct option longs[] = {{"check", no_argument, nullptr, CHECK},
                                        {"diff", no_argument, nullptr, DIFF},
                                        {"list", no_argument, nullptr, 'l'},
                                        {"force", no_argument, nullptr, FORCE},
                                        {"merge", no_argument, nullptr, MERGE},
                                        {"textconv", no_argument, nullptr, TEXTCONV},
                                        {"marker-size", required_argument, nullptr, MARKER_SIZE},
                                        {"diff3", no_argument, nullptr, DIFF3},
                                        {"label", required_argument, nullptr, 'L'},
                                        {"name", required_argument, nullptr, NAME},
                                        {"help", no_argument, nullptr, 'h'},
                                        {"version", no_argument, nullptr, VERSION},
                                        {nullptr, 0, nullptr, 0}};
  // getopt_long orders the arguments, options first, in an array of its own.
  std::vector<char*> args;
  // Only the pointers are copied: getopt_long reorders this array, and the caller's argv keeps its
  // order. The extra slot is for the null pointer that ends an argument vector.
  args.reserve(static_cast<size_t>(argc) + 1);
  for (int i = 0; i < argc; i++) args.push_back(const_cast<char*>(argv[i]));
  args.push_back(nullptr);
  // Silences getopt's own messages on stderr; usage_error writes them to err instead.
  opterr = 0;
  optind = 0;  // starts getopt afresh, for each run in one process
  std::vector<mode> modes;
  bool merge_option = false;
  for (int c; (c = getopt_long(argc, args.data(), "hlL:", longs, nullptr)) != -1;) {
    switch (c) {
      case CHECK:
        // Each mode flag is kept, not just the last, so that check_options can see a conflict. The
        // same flag given twice counts as two and is refused as well.
        modes.push_back(mode::check);
        break;
      case DIFF:
        modes.push_back(mode::diff);
        break;
      case 'l':
        modes.push_back(mode::list);
        break;
      case MERGE:
        modes.push_back(mode::merge);
        break;
      case TEXTCONV:
        modes.push_back(mode::textconv);
        break;
      case FORCE:
        opt->force = true;
        break;
      case MARKER_SIZE:
        opt->marker_size = marker_size_of(optarg);
        if (opt->marker_size == 0)
          return usage_error(err, "--marker-size takes a number from 1 to 9999");
        // Only noted here, since --merge may come later on the command line; check_options
        // compares the two at the end.
        merge_option = true;
        break;
      case DIFF3:
        opt->diff3 = true;
        merge_option = true;
        break;
      case 'L':
        opt->labels.emplace_back(optarg);
        merge_option = true;
        break;
      case NAME:
        opt->name = optarg;
        break;
      case 'h':
        opt->help = true;
        break;
      case VERSION:
        opt->version = true;
        break;
      default:
        // getopt has already stepped past an unknown long option, so it stands just before optind.
        // For other errors optopt is not 0 and bad_option leaves this argument unused.
        return usage_error(err, bad_option(optopt, args[static_cast<size_t>(optind) - 1], longs));
    }
  }
  // getopt_long has moved the operands behind the options, so they run from optind up to argc,
  // without the closing null. A lone - is an operand too.
  opt->operands.assign(args.begin() + optind, args.begin() + argc);
  return check_options(modes, merge_option, opt, err);
}

}  // namespace vardeln
