/*
 * Carries out the platform calls with POSIX ones, mostly as thin wrappers that keep no state of
 * their own between calls. Descriptors from open_input go to read_fd, write_fd and close_fd, which
 * report failure through their result and errno. The calls that prepare streams and tune memory
 * change the whole process.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "system/platform.h"

namespace vardeln {

int open_input(const char* path, uint64_t* size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return -1;
  }
  *size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  return fd;
}

bool close_fd(int fd) { return close(fd) == 0; }

long read_fd(int fd, char* dst, size_t n) {
  for (;;) {
    long got = static_cast<long>(read(fd, dst, n));
    // Only an interrupted call is repeated; a short count goes back as it is, so a caller that
    // needs all n bytes must loop.
    if (got >= 0 || errno != EINTR) return got;
  }
}

long write_fd(int fd, const char* src, size_t n) {
  for (;;) {
    long done = static_cast<long>(write(fd, src, n));
    if (done >= 0 || errno != EINTR) return done;
  }
}

bool same_regular_file(int a, int b) {
  struct stat sa, sb;
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  // Testing one mode is enough, since an equal device and inode mean the same file.
  return S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void prepare_standard_streams() {
  // Going upwards matters: with 0 and 2 closed, 0 is filled first, so the next open gets 2.
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open takes the lowest free descriptor, which is this one.
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0 && null != fd) close(null);
  }
  signal(SIGXFSZ, SIG_IGN);
}

std::vector<const char*> utf8_arguments(int argc, char** argv, std::vector<std::string>*) {
  return std::vector<const char*>(argv, argv + argc);
}

bool is_terminal(int fd) { return isatty(fd) == 1; }

void keep_freed_memory(size_t largest) {
#ifdef __GLIBC__
  // Past the threshold, at most 32 MiB in glibc, a block is mapped on its
  // own and handed back when freed; below it, up to 64 MiB of freed memory
  // stays.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(std::min<size_t>(largest, 32 << 20)));
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#else
  (void)largest;
#endif
}

uint32_t current_user() { return static_cast<uint32_t>(geteuid()); }

std::string current_directory() {
  std::vector<char> path(256);
  // A path of 300 bytes fails with ERANGE at 256 and fits at 512.
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return "";
    path.resize(path.size() * 2);
  }
  return path.data();
}

}  // namespace vardeln
