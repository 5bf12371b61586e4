// What differs between POSIX and Windows: opening files by their UTF-8
// names in binary mode, 64-bit file sizes, raw reads and writes, and telling
// whether two descriptors are one file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vardeln {

// Opens a file for reading, in binary mode; -1 when it cannot be opened or
// is a directory. *size is its size when it is a regular file, else 0.
int open_input(const char* path, uint64_t* size);

void close_fd(int fd);

// read(2) and write(2), retried on EINTR: the bytes moved, or -1 with errno.
long read_fd(int fd, char* dst, size_t n);
long write_fd(int fd, const char* src, size_t n);

// Asks for the memory at p ahead of its use, where the walk through memory
// in key order would otherwise wait at every step.
inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

// Whether the two descriptors are open on the same regular file.
bool same_file(int a, int b);

// Sets standard input, output and error to binary mode, so that the program
// writes its CR LF itself and nothing is added on Windows.
void use_binary_stdio();

// The command line as UTF-8 strings: argv itself on POSIX, the wide command
// line converted on Windows, where argv holds only the ANSI code page.
std::vector<std::string> utf8_arguments(int argc, char** argv);

}  // namespace vardeln
