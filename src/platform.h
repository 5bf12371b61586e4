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

// Closes the descriptor; false with errno set when that reports an error.
bool close_fd(int fd);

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

// What the rewrite of a file in place needs to know of it.
struct file_info {
  bool is_regular = false;
  bool is_directory = false;
  uint64_t size = 0;
  int64_t mtime_ns = 0;  // the time of its last modification
  unsigned mode = 0;     // its permission bits
};

// Reads the whole file; false with errno set when it cannot be opened or
// read, or is a directory (EISDIR).
bool read_file(const std::string& path, std::string* bytes, file_info* info);

// Looks the file up, following links; false with errno set.
bool stat_file(const std::string& path, file_info* info);

// The file that path names, with every symbolic link resolved, so that a
// link is kept and the file it points to is rewritten; path itself when it
// cannot be resolved.
std::string resolve_links(const std::string& path);

// Creates a new, empty file beside target, in its directory, for writing;
// returns its descriptor and sets *temp_path, or -1 with errno set.
int create_temp_beside(const std::string& target, std::string* temp_path);

// Gives the file the permission bits mode and, where it can, the owner of
// the file at like; false with errno set.
bool copy_attributes(int fd, const std::string& like, unsigned mode);

// Flushes the file's data to the disk; false with errno set.
bool flush_to_disk(int fd);

// Moves from over to, replacing it in one step; false with errno set. On
// POSIX the directory is flushed too, so that the move survives a crash.
bool replace_file(const std::string& from, const std::string& to);

void remove_file(const std::string& path);

// Whether the user may write the file; false with errno set.
bool may_write(const std::string& path);

// Sets standard input, output and error to binary mode, so that the program
// writes its CR LF itself and nothing is added on Windows.
void use_binary_stdio();

// The command line as UTF-8 strings: argv itself on POSIX, the wide command
// line converted on Windows, where argv holds only the ANSI code page; the
// converted strings are kept in storage.
std::vector<const char*> utf8_arguments(int argc, char** argv, std::vector<std::string>* storage);

}  // namespace vardeln
