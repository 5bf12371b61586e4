// Threads for the work that can be shared: how many to use, and the writing
// of output whose chunks are formatted on several threads at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "output.h"

namespace vardeln {

// The threads worth starting on this machine: at most 8, since the work is
// bound by memory long before that.
size_t thread_count();

// Below this many items, one thread does the work faster than several.
constexpr size_t PARALLEL_MIN = 65536;

// Runs work(begin, end) over [0, count) in one slice per thread; the slices
// must not depend on each other.
template <typename Work>
void run_sliced(size_t count, size_t min_slice, Work work) {
  size_t threads = thread_count();
  size_t slices = count / min_slice < threads ? count / min_slice : threads;
  if (slices < 2) {
    work(size_t{0}, count);
    return;
  }
  std::exception_ptr failure;
  std::mutex lock;
  std::vector<std::thread> helpers;
  helpers.reserve(slices - 1);
  auto slice = [&](size_t s) {
    try {
      work(count * s / slices, count * (s + 1) / slices);
    } catch (...) {
      std::lock_guard<std::mutex> hold(lock);
      if (!failure) failure = std::current_exception();
    }
  };
  size_t started = 1;  // slice 0 is this thread's
  for (; started < slices; started++) {
    try {
      helpers.emplace_back(slice, started);
    } catch (...) {
      break;  // no more threads to be had
    }
  }
  slice(0);
  for (size_t s = started; s < slices; s++) slice(s);
  for (std::thread& t : helpers) t.join();
  if (failure) std::rethrow_exception(failure);
}

// Writes items [0, count) to out in order. format(o, begin, end) writes items
// [begin, end) to the output o; chunks of `chunk` items are formatted on
// several threads, a bounded number of them ahead of the one being written.
template <typename Format>
void put_chunks(output& out, size_t count, size_t chunk, Format format) {
  size_t threads = thread_count();
  size_t chunks = (count + chunk - 1) / chunk;
  if (threads < 2 || chunks < 4) {
    format(out, 0, count);
    return;
  }
  const size_t window = threads + 2;
  std::vector<std::string> slots(window);
  std::vector<char> ready(window, 0);
  std::mutex lock;
  std::condition_variable chunk_ready;  // the writer waits for its next chunk
  std::condition_variable room;         // the workers wait for a free slot
  size_t claimed = 0;                   // chunks handed to a worker
  size_t written = 0;                   // chunks written to out
  bool stop = false;
  std::exception_ptr failure;

  auto work = [&] {
    std::string text;
    output o;
    open_output(o, &text);
    try {
      for (;;) {
        size_t c;
        {
          std::unique_lock<std::mutex> hold(lock);
          room.wait(hold, [&] { return stop || claimed >= chunks || claimed < written + window; });
          if (stop || claimed >= chunks) return;
          c = claimed++;
        }
        text.clear();
        format(o, c * chunk, c + 1 == chunks ? count : (c + 1) * chunk);
        flush(o);
        std::lock_guard<std::mutex> hold(lock);
        slots[c % window].swap(text);
        ready[c % window] = 1;
        if (c == written) chunk_ready.notify_one();
      }
    } catch (...) {
      std::lock_guard<std::mutex> hold(lock);
      if (!failure) failure = std::current_exception();
      stop = true;
      chunk_ready.notify_one();
      room.notify_all();
    }
  };

  std::vector<std::thread> workers;
  try {
    while (workers.size() < threads) workers.emplace_back(work);
  } catch (...) {
    // Fewer workers; with none at all, this thread does the work below.
  }
  if (workers.empty()) {
    format(out, 0, count);
    return;
  }
  std::string text;
  try {
    for (size_t c = 0; c < chunks; c++) {
      {
        std::unique_lock<std::mutex> hold(lock);
        chunk_ready.wait(hold, [&] { return stop || ready[c % window]; });
        if (stop) break;
        text.swap(slots[c % window]);
        ready[c % window] = 0;
      }
      put(out, text);
      std::lock_guard<std::mutex> hold(lock);
      written = c + 1;
      if (out.error != 0) stop = true;
      room.notify_one();
    }
  } catch (...) {
    std::lock_guard<std::mutex> hold(lock);
    if (!failure) failure = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
    room.notify_all();
  }
  for (std::thread& t : workers) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vardeln
