// The tests' main: each test runs under a limit of memory, as under one of
// time, so that a fault that makes a test grow fails that test, not the
// machine. The limit is on the address space, MEMORY_PER_TEST unless the
// test is named below with what it needs and why. The sanitizers reserve
// terabytes of shadow memory, so their builds set none; nor does Windows,
// which has no such limit for a process of its own.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
#include <sys/resource.h>
#define VARDELN_LIMIT_MEMORY 1
#endif

namespace {

constexpr size_t MiB = size_t{1} << 20;
constexpr size_t MEMORY_PER_TEST = 512 * MiB;

struct need {
  const char* test;  // suite.name, or a suite with every test in it
  size_t bytes;
};

const need NEEDS[] = {
    // A message of 64 MiB, held as input, body and frame at once.
    {"LspFraming.TheLongestMessage", 1024 * MiB},
};

#ifdef VARDELN_LIMIT_MEMORY
size_t limit_for(const testing::TestInfo& t) {
  std::string full = std::string(t.test_suite_name()) + "." + t.name();
  for (const need& n : NEEDS)
    if (full == n.test || std::strcmp(t.test_suite_name(), n.test) == 0) return n.bytes;
  return MEMORY_PER_TEST;
}

class memory_limit : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& t) override {
    struct rlimit now {};
    if (getrlimit(RLIMIT_AS, &now) != 0) return;
    rlim_t want = static_cast<rlim_t>(limit_for(t));
    // Never above a limit the test was started under.
    if (now.rlim_max != RLIM_INFINITY && want > now.rlim_max) want = now.rlim_max;
    struct rlimit limit = now;
    limit.rlim_cur = want;
    setrlimit(RLIMIT_AS, &limit);
  }
};
#endif

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The git that tests run, and that the merge asks for its conflict style,
  // reads none of the user's or the system's settings.
#ifdef _WIN32
  _putenv_s("GIT_CONFIG_GLOBAL", "NUL");
  _putenv_s("GIT_CONFIG_NOSYSTEM", "1");
#else
  setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
  setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
#endif
#ifdef VARDELN_LIMIT_MEMORY
  testing::UnitTest::GetInstance()->listeners().Append(new memory_limit);
#endif
  return RUN_ALL_TESTS();
}
