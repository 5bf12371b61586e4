/*
 * Builds the record of one file's run and words the messages about it, with say as the single way
 * out.
 */
#include "fmt/fmt_job.h"

#include <cstring>

#include "diff/quoted_name.h"

namespace vardeln {

// The job keeps references to name and err, so both must outlive it.
job job_for(const std::string& name, const std::string& label, output& err) {
  return {name, label, err, nullptr};
}

std::string shown(const job& j) { return shown_name(j.label); }

int say(const job& j, std::string_view reason, int status) {
  put(j.err, "vardeln-fmt: ");
  put(j.err, shown(j));
  put(j.err, ": ");
  put(j.err, reason);
  put(j.err, "\n");
  // Only trouble is kept for reports.
  if (status == 2 && j.failures != nullptr)
    j.failures->push_back({j.label, "vardeln-fmt: " + shown(j) + ": " + std::string(reason)});
  return status;
}

int say_errno(const job& j, const char* what, int e) {
  return say(j, std::string(what) + std::strerror(e), 2);
}

}  // namespace vardeln
