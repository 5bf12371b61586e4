/*
 * Runs the formatter over the files on a command line. fmt_run parses the options, then gives each
 * operand to format_file, which looks at the file, reads it, checks it and sorts it in memory
 * before the mode decides what happens. Only a rewrite that passes the refusals reaches rewrite,
 * which fills a temporary file and puts it in the file's place. The operands share the list of
 * files seen, so a file named twice is done once, and the highest status of any file becomes the
 * exit status.
 */
#include "fmt.h"

#include <getopt.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "quoted_name.h"
#include "run.h"
#include "table_check.h"
#include "table_grammar.h"
#include "unified_diff.h"

namespace vardeln {

namespace {

constexpr std::string_view USAGE = "usage: vardeln-fmt [--check | --diff] [--force] FILE...\n";

constexpr std::string_view HELP =
    "Sorts table files in place, checks them or shows the diff, with the sorter of vardeln.\n"
    "\n"
    "  --check     change nothing; name what is not in its sorted form\n"
    "  --diff      change nothing; write a diff to the sorted form, for patch -p0\n"
    "  --force     rewrite even where sorting drops lines\n"
    "  -h, --help  write this help and exit\n"
    "  --version   write the version and exit\n";

enum class mode { rewrite, check, diff };

struct options {
  mode how = mode::rewrite;
  bool force = false;
};

// One file's run: its name as given and as messages show it.
struct job {
  // A reference, so the string must outlive the job; fmt_run keeps both in the same turn of its
  // loop.
  const std::string& name;
  std::string shown;
  output& err;
};

// Hands the status back so that a caller can report and return in one statement.
int say(const job& j, std::string_view reason, int status) {
  put(j.err, "vardeln-fmt: ");
  put(j.err, j.shown);
  put(j.err, ": ");
  put(j.err, reason);
  put(j.err, "\n");
  return status;
}

// errno comes in by value, read before the writes to err could change it.
int say_errno(const job& j, const char* what, int e) {
  return say(j, std::string(what) + std::strerror(e), 2);
}

// The line of `from` where it first differs from `to`, from 1.
size_t first_different_line(std::string_view from, std::string_view to) {
  size_t i = 0;
  while (i < from.size() && i < to.size() && from[i] == to[i]) i++;
  size_t line = 1;
  for (size_t j = 0; j < i; j++) line += from[j] == '\n';
  return line;
}

// Reads the first marker unasked, so callers must first see that conflict_markers is not empty.
std::string conflict_message(const table_check& check) {
  return "merge conflict markers, line " + std::to_string(check.conflict_markers[0]) +
         "; resolve them first";
}

// Writes the new table beside the file and renames it over the file, unless
// the file changed since it was read. Returns the status for the file.
int rewrite(const job& j, const std::string& path, const std::string& sorted,
            const file_status& read_as, file_ops& files) {
  // A rename gives only this one name the new file; the other links would go on naming the old
  // one.
  if (read_as.links > 1)
    return say(j, "has " + std::to_string(read_as.links) + " links; a rewrite would part them", 2);
  // On POSIX systems a rename needs leave to write to the directory, not to the file, so the
  // file's own permission is asked for separately.
  if (!files.may_write(path)) return say_errno(j, "cannot write: ", errno);
  temp_file temp;
  if (!files.create_temp(path, &temp)) return say_errno(j, "cannot write: ", errno);
  // From here on each failure must go through abandon, or the temporary file would stay behind.
  auto abandon = [&](int status, std::string_view reason) {
    files.remove(temp);
    return say(j, reason, status);
  };
  // The message is built from errno before abandon runs, since removing the temporary file may set
  // errno anew.
  auto abandon_errno = [&](const char* what) {
    return abandon(2, std::string(what) + std::strerror(errno));
  };
  // The new file takes the owner first, before it holds anything.
  if (!files.own(temp, read_as))
    return errno == EPERM ? abandon(2, "cannot keep its owner") : abandon_errno("cannot write: ");
  if (!files.keep_attributes(path, temp))
    return abandon_errno("cannot keep its ACLs and extended attributes: ");
  // The chain stops at its first failure, so errno still tells of that step. The temporary file is
  // complete and closed before it may take the file's place.
  if (!files.write(temp, sorted) || !files.set_mode(temp, read_as) || !files.flush(temp) ||
      !files.close(temp))
    return abandon_errno("cannot write: ");
  file_status now;
  // This look comes after the writing, just before the replacement, and is compared with the
  // status from the read, so that an edit made in between is not overwritten.
  if (!files.look(path, &now) || !unchanged(read_as, now))
    return abandon(1, "changed while it was being sorted; left as it is");
  if (!files.replace(temp, path)) return abandon_errno("cannot replace it: ");
  return 0;
}

// Checks, diffs or rewrites one file; returns its status.
int format_file(const job& j, const options& opt, file_ops& files, std::vector<file_status>& seen,
                output& out) {
  bool rewriting = opt.how == mode::rewrite;
  file_status looked;
  if (!files.look(j.name, &looked)) return say_errno(j, "", errno);
  if (looked.kind == file_kind::directory) return say(j, "Is a directory", 2);
  // Checks and diffs only read, so they may take something other than a regular file, such as a
  // pipe.
  if (rewriting && looked.kind != file_kind::regular) return say(j, "not a regular file", 2);
  for (const file_status& s : seen)
    if (same_file(s, looked)) return say(j, "named more than once; done once", 0);
  // Recorded before the read, so a file that fails is not tried again under another name.
  seen.push_back(looked);
  // The file is rewritten where it is, whatever links lead to it.
  std::string path = j.name;
  // Renaming over a symbolic link would replace the link and leave the file it leads to unsorted,
  // so path becomes what it resolves to.
  if (rewriting && !files.resolve(j.name, &path)) return say(j, "not a regular file", 2);
  std::string bytes;
  file_status read_as;
  if (!files.read(path, !rewriting, &bytes, &read_as))
    return errno == EISDIR ? say(j, "Is a directory", 2) : say_errno(j, "", errno);
  // The name may have come to mean another file since the first look, so the kind and identity are
  // tested again on what was really read.
  if (rewriting && read_as.kind != file_kind::regular) return say(j, "not a regular file", 2);
  if (rewriting && !same_file(read_as, looked))
    return say(j, "changed while it was being sorted; left as it is", 1);
  table_check check = check_table(bytes);
  if (!check.has_table) {
    // The comparison holds only if three bytes are there, so substr(3) stays in range even for a
    // tiny file.
    if (bytes.compare(0, 3, "\xef\xbb\xbf") == 0 &&
        is_start_marker(std::string_view(bytes).substr(3)))
      return say(j, "begins with a UTF-8 byte order mark; a start marker behind it is not seen", 2);
    return say(j, "no start marker line (@TABLE); not a table", 2);
  }
  // A table of exactly TABLE_LIMIT elements still passes; one more is too long.
  bool too_long = check.elements > static_cast<size_t>(TABLE_LIMIT);
  bool conflicts = !check.conflict_markers.empty();
  sorted_table sorted = sort_bytes(bytes, 0);
  // The sorter's only other failure is running out of memory, which leaves
  // a partial table that must never be written over the file.
  if (sorted.status != 0 && !too_long) return say(j, "out of memory", 2);
  // Equal bytes alone do not settle it: a table that is too long or holds conflict markers goes on
  // to be reported.
  if (sorted.text == bytes && !too_long && !conflicts) return 0;
  // Check and diff return from inside the switch; only a rewrite comes out of it, to the refusals
  // below.
  switch (opt.how) {
    case mode::check:
      if (check.findings.empty())
        check.findings.push_back(
            {first_different_line(bytes, sorted.text), "differs from its sorted form", false});
      for (const finding& f : check.findings)
        put(j.err, j.shown + ":" + std::to_string(f.line) + ": " + f.what + "\n");
      return 1;
    case mode::diff:
      if (too_long)
        return say(
            j, "more than " + std::to_string(TABLE_LIMIT) + " element lines; it has no sorted form",
            1);
      if (conflicts) return say(j, conflict_message(check), 1);
      put(out, unified_diff(bytes, sorted.text, j.name));
      return 1;
    case mode::rewrite:
      break;
  }
  if (too_long)
    return say(j,
               std::to_string(check.elements) + " element lines, more than " +
                   std::to_string(TABLE_LIMIT) + "; left as it is",
               1);
  if (conflicts) return say(j, conflict_message(check), 1);
  // --force lifts this refusal alone; the length and the conflict markers were tested before it
  // and hold regardless.
  if (drops_content(check) && !opt.force)
    return say(j,
               "sorting would drop lines (--check names them); left as it is, --force "
               "rewrites it all the same",
               1);
  return rewrite(j, path, sorted.text, read_as, files);
}

int usage_error(output& err, std::string_view what) {
  put(err, "vardeln-fmt: ");
  put(err, what);
  put(err, "\n");
  put(err, USAGE);
  return 2;
}

// What was wrong with the option that getopt_long refused: a flag given a
// value, or one that does not exist.
std::string bad_option(int code, const char* arg, const struct option* longs) {
  // The long options are searched first because their codes start at 1000 and are no characters.
  // "--check=x" leaves code 1000 and is told that it takes no value, "-x" leaves the letter x, and
  // an unknown long option leaves 0, so its whole word is quoted.
  for (const struct option* o = longs; o->name != nullptr; o++)
    if (code != 0 && code == o->val)
      return "option '--" + std::string(o->name) + "' takes no value";
  if (code != 0) return "unknown option '-" + std::string(1, static_cast<char>(code)) + "'";
  return "unknown option '" + std::string(arg) + "'";
}

}  // namespace

int fmt_run(int argc, const char* const* argv, output& out, output& err, file_ops& files) {
  // Starting at 1000 keeps these codes clear of the characters that stand for short options, such
  // as 'h'.
  enum { CHECK = 1000, DIFF, FORCE, VERSION };
  static const struct option longs[] = {
      {"check", no_argument, nullptr, CHECK},     {"diff", no_argument, nullptr, DIFF},
      {"force", no_argument, nullptr, FORCE},     {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, VERSION}, {nullptr, 0, nullptr, 0}};
  // getopt_long orders the arguments, options first, in an array of its own.
  std::vector<char*> args;
  args.reserve(static_cast<size_t>(argc) + 1);
  for (int i = 0; i < argc; i++) args.push_back(const_cast<char*>(argv[i]));
  args.push_back(nullptr);
  // Keeps getopt_long from writing to stderr itself; bad_option words the message, and it goes to
  // err.
  opterr = 0;
  optind = 0;  // starts getopt afresh, for each run in one process
  bool check = false, diff = false, help = false, version = false;
  options opt;
  int status = 0;
  for (int c; status == 0 && (c = getopt_long(argc, args.data(), "h", longs, nullptr)) != -1;) {
    switch (c) {
      case CHECK:
        check = true;
        break;
      case DIFF:
        diff = true;
        break;
      case FORCE:
        opt.force = true;
        break;
      case 'h':
        help = true;
        break;
      case VERSION:
        version = true;
        break;
      default:
        // The word is needed only for an unknown long option, and getopt_long has by then moved
        // optind just past it.
        status = usage_error(err, bad_option(optopt, args[static_cast<size_t>(optind) - 1], longs));
    }
  }
  // Help comes before version, and both before the tests on flags and operands, so "--check --diff
  // --help" still writes the help and returns 0. A refused option comes before them all.
  if (status == 0) {
    if (help) {
      put(out, USAGE);
      put(out, HELP);
    } else if (version) {
      put(out, "vardeln-fmt 1.10\n");
    } else if (check && diff) {
      status = usage_error(err, "--check and --diff exclude each other");
    } else if (opt.force && (check || diff)) {
      status = usage_error(err, "--force rewrites; --check and --diff change nothing");
    } else if (optind >= argc) {
      status = usage_error(err, "no FILE given");
    } else {
      opt.how = check ? mode::check : diff ? mode::diff : mode::rewrite;
      std::vector<file_status> seen;
      for (int i = optind; i < argc; i++) {
        std::string name = args[static_cast<size_t>(i)];
        job j{name, shown_name(name), err};
        // Running out of memory on one file costs that file a status of 2, and the loop goes on to
        // the next.
        int s;
        try {
          s = format_file(j, opt, files, seen, out);
        } catch (const std::bad_alloc&) {
          s = say(j, "out of memory", 2);
        }
        if (s > status) status = s;
        flush(err);
      }
    }
  }
  // The results of put are not looked at, so lost output shows up here and turns even a successful
  // run into status 2.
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
