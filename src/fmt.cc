#include "fmt.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <new>
#include <set>
#include <string_view>
#include <vector>

#include "dos_text.h"
#include "platform.h"
#include "run.h"
#include "table_check.h"
#include "table_grammar.h"
#include "unified_diff.h"

namespace vardeln {

namespace {

enum class mode { rewrite, check, diff };

struct options {
  mode how = mode::rewrite;
  bool force = false;
};

void say(output& err, std::string_view name, std::string_view reason) {
  put(err, "vardeln-fmt: ");
  put(err, name);
  put(err, ": ");
  put(err, reason);
  put(err, "\n");
}

// The bytes that vardeln writes for the table.
int sorted_form(const std::string& bytes, std::string_view name, std::string* sorted) {
  output out;
  open_output(out, sorted);
  input_source source;
  source.text = bytes;
  int status = sort_table(source, bytes.size(), name, 0, out);
  flush(out);
  return status;
}

// The line of `from` where it first differs from `to`, from 1.
size_t first_different_line(std::string_view from, std::string_view to) {
  size_t i = 0;
  while (i < from.size() && i < to.size() && from[i] == to[i]) i++;
  size_t line = 1;
  for (size_t j = 0; j < i; j++) line += from[j] == '\n';
  return line;
}

// Writes the new table beside the file and moves it over the file, unless
// the file changed since it was read. Returns the status for the file.
int rewrite(const std::string& target, std::string_view name, const std::string& sorted,
            const file_info& read_as, const rewrite_ops& ops, output& err) {
  auto fail = [&](const char* what, int e) {
    say(err, name, std::string(what) + ": " + std::strerror(e));
    return 2;
  };
  if (!may_write(target)) return fail("cannot write", errno);
  std::string temp;
  int fd = create_temp_beside(target, &temp);
  if (fd < 0) return fail("cannot write", errno);
  auto abandon = [&](const char* what, int e) {
    if (fd >= 0) close_fd(fd);
    remove_file(temp);
    return fail(what, e);
  };
  for (size_t done = 0; done < sorted.size();) {
    long n = ops.write(fd, sorted.data() + done, sorted.size() - done);
    if (n <= 0) return abandon("cannot write", n < 0 ? errno : EIO);
    done += static_cast<size_t>(n);
  }
  if (!copy_attributes(fd, target, read_as.mode)) return abandon("cannot write", errno);
  if (!ops.flush(fd)) return abandon("cannot write", errno);
  bool closed = close_fd(fd);
  fd = -1;
  if (!closed) return abandon("cannot write", errno);
  file_info now;
  if (!stat_file(target, &now)) return abandon("cannot write", errno);
  if (now.size != read_as.size || now.mtime_ns != read_as.mtime_ns) {
    remove_file(temp);
    say(err, name, "changed while it was being sorted; left as it is");
    return 1;
  }
  if (!ops.replace(temp, target)) return abandon("cannot replace it", errno);
  return 0;
}

// Checks, diffs or rewrites one file; returns its status.
int format_file(const std::string& name, const options& opt, const rewrite_ops& ops,
                std::set<std::string>& seen, output& out, output& err) {
  std::string target = resolve_links(name);
  if (!seen.insert(target).second) {
    say(err, name, "named more than once; done once");
    return 0;
  }
  std::string bytes;
  file_info info;
  if (!read_file(target, &bytes, &info)) {
    // Windows refuses to open a directory as "Permission denied".
    file_info what;
    bool directory = errno == EISDIR || (stat_file(target, &what) && what.is_directory);
    say(err, name, directory ? "Is a directory" : std::strerror(errno));
    return 2;
  }
  table_check check = check_table(bytes);
  if (!check.has_table) {
    say(err, name, "no start marker line (@TABLE); not a table");
    return 2;
  }
  std::string sorted;
  bool too_long = check.elements > static_cast<size_t>(TABLE_LIMIT);
  // The sorter's only other failure is running out of memory, which leaves
  // a partial table that must never be written over the file.
  if (sorted_form(bytes, name, &sorted) != 0 && !too_long) {
    say(err, name, "out of memory");
    return 2;
  }
  if (sorted == bytes && !too_long) return 0;
  switch (opt.how) {
    case mode::check:
      if (check.findings.empty())
        check.findings.push_back(
            {first_different_line(bytes, sorted), "differs from its sorted form", false});
      for (const finding& f : check.findings)
        put(err, name + ":" + std::to_string(f.line) + ": " + f.what + "\n");
      return 1;
    case mode::diff:
      if (too_long) {
        say(err, name,
            "more than " + std::to_string(TABLE_LIMIT) + " element lines; it has no sorted form");
        return 1;
      }
      put(out, unified_diff(bytes, sorted, name));
      return 1;
    case mode::rewrite:
      break;
  }
  if (too_long) {
    say(err, name,
        std::to_string(check.elements) + " element lines, more than " +
            std::to_string(TABLE_LIMIT) + "; left as it is");
    return 1;
  }
  if (drops_content(check) && !opt.force) {
    say(err, name,
        "sorting would drop lines (--check names them); left as it is, --force "
        "rewrites it all the same");
    return 1;
  }
  return rewrite(target, name, sorted, info, ops, err);
}

long system_write(int fd, const char* p, size_t n) { return write_fd(fd, p, n); }

}  // namespace

rewrite_ops system_rewrite_ops() { return {system_write, flush_to_disk, replace_file}; }

int fmt_run(int argc, const char* const* argv, output& out, output& err, const rewrite_ops& ops) {
  CLI::App app{
      "Sorts table files in place, checks them or shows the diff, with the sorter of vardeln.",
      "vardeln-fmt"};
  app.set_help_flag("-h,--help", "Write this help and exit");
  options opt;
  bool check = false, diff = false, version = false;
  std::vector<std::string> files;
  auto* check_flag =
      app.add_flag("--check", check, "Change nothing; name what is not in its sorted form");
  auto* diff_flag = app.add_flag("--diff", diff,
                                 "Change nothing; write a diff to the sorted form, for patch -p0");
  app.add_flag("--force", opt.force, "Rewrite even where sorting drops lines")
      ->excludes(check_flag)
      ->excludes(diff_flag);
  check_flag->excludes(diff_flag);
  app.add_flag("--version", version, "Write the version and exit");
  app.add_option("FILE", files, "Table files");
  int status = 0;
  try {
    app.parse(argc, argv);
    if (version) {
      put(out, "vardeln-fmt 1.10\n");
    } else if (files.empty()) {
      put(err,
          "vardeln-fmt: no FILE given\nusage: vardeln-fmt [--check | --diff] [--force] "
          "FILE...\n");
      status = 2;
    } else {
      opt.how = check ? mode::check : diff ? mode::diff : mode::rewrite;
      std::set<std::string> seen;
      for (const std::string& f : files) {
        int s;
        try {
          s = format_file(f, opt, ops, seen, out, err);
        } catch (const std::bad_alloc&) {
          say(err, f, "out of memory");
          s = 2;
        }
        if (s > status) status = s;
        flush(err);
      }
    }
  } catch (const CLI::CallForHelp&) {
    put(out, app.help());
  } catch (const CLI::ParseError& e) {
    put(err, std::string("vardeln-fmt: ") + e.what() +
                 "\nusage: vardeln-fmt [--check | --diff] "
                 "[--force] FILE...\n");
    status = 2;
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
