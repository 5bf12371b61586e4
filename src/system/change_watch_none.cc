/*
 * Keeps no state: the paths handed in are dropped, and quiet() answers false from the first call
 * on.
 */
#include "system/change_watch.h"

namespace vardeln {

namespace {

class no_watch final : public change_watch {
 public:
  void watch_directory(const std::string&) override {}
  void watch_file(const std::string&) override {}
  bool quiet() override { return false; }
};

}  // namespace

std::unique_ptr<change_watch> system_change_watch() { return std::make_unique<no_watch>(); }

}  // namespace vardeln
