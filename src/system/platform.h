// The few calls that differ between POSIX and Windows and that both programs
// need: opening a file by its UTF-8 name in binary mode, raw reads and
// writes, telling whether two descriptors are one file, and standard streams
// that behave the same on both systems.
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

// Whether the two descriptors are open on the same regular file.
bool same_regular_file(int a, int b);

// Makes the standard streams safe to use: binary mode, so that the program
// writes its CR LF itself and nothing is added on Windows; a stream that was
// closed is opened read-only on the null device, so that no file the program
// opens takes its place and a write to it fails as a write to a closed one
// does; and a file size limit makes a write fail instead of killing the
// process.
void prepare_standard_streams();

// Whether the descriptor is a terminal, a console on Windows.
bool is_terminal(int fd);

// Has memory that is freed kept for what is allocated next, in blocks of up
// to `largest` bytes (at most 32 MiB), rather than handed back to the system
// at once: a server that makes the same large allocations for each request,
// or a merge that frees one side's diff before it makes the other, then
// finds them ready, with no pages to be mapped and cleared again. Larger
// blocks are mapped on their own, so that a freed one leaves no hole that
// the next, a little larger, cannot use.
void keep_freed_memory(size_t largest);

// This process's effective user, whom files' owners are compared with;
// UINT32_MAX on Windows, where files have no such owner.
uint32_t current_user();

// The current directory's path, in UTF-8; "" where it cannot be told.
std::string current_directory();

// The command line as UTF-8 strings: argv itself on POSIX, the wide command
// line converted on Windows, where argv holds only the ANSI code page; the
// converted strings are kept in storage.
std::vector<const char*> utf8_arguments(int argc, char** argv, std::vector<std::string>* storage);

}  // namespace vardeln
