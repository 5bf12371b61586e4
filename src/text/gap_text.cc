#include "text/gap_text.h"

#include <algorithm>
#include <cstring>

namespace vardeln {

std::string_view split_text::piece(size_t from, size_t to) const {
  if (to <= front.size()) return front.substr(from, to - from);
  return back.substr(from - front.size(), to - from);
}

void gap_text::assign(std::string bytes) {
  bytes_ = std::move(bytes);
  gap_ = bytes_.size();
  room_ = 0;
}

split_text gap_text::view() const {
  std::string_view all(bytes_);
  return {all.substr(0, gap_), all.substr(gap_ + room_)};
}

void gap_text::move_gap(size_t at) {
  char* b = bytes_.data();
  if (at < gap_)
    std::memmove(b + at + room_, b + at, gap_ - at);
  else if (at > gap_)
    std::memmove(b + gap_, b + gap_ + room_, at - gap_);
  gap_ = at;
}

void gap_text::replace(size_t from, size_t to, std::string_view with) {
  move_gap(from);
  room_ += to - from;
  if (with.size() > room_) {
    // Room for as much again as the text holds, so that a text grown a
    // keystroke at a time is copied a number of times that grows with the
    // log of its size alone.
    size_t more = with.size() - room_ + size() + 64;
    bytes_.insert(gap_ + room_, more, '\0');
    room_ += more;
  }
  std::memcpy(bytes_.data() + gap_, with.data(), with.size());
  gap_ += with.size();
  room_ -= with.size();
}

std::string split_text::str() const {
  std::string s;
  s.reserve(size());
  s.append(front);
  s.append(back);
  return s;
}

std::string_view gap_text::whole() {
  move_gap(size());
  return std::string_view(bytes_).substr(0, gap_);
}

void line_starts::assign(std::vector<size_t> starts, size_t text_size) {
  starts_ = std::move(starts);
  gap_ = starts_.size();
  room_ = 0;
  text_size_ = text_size;
}

size_t line_starts::line_of(size_t offset) const {
  // The starts in front of the gap rise, and so do those behind it.
  size_t lo = 0, hi = size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if ((*this)[mid] <= offset)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo - 1;
}

void line_starts::move_gap(size_t at) {
  for (; gap_ > at; gap_--) starts_[gap_ - 1 + room_] = text_size_ - starts_[gap_ - 1];
  for (; gap_ < at; gap_++) starts_[gap_] = text_size_ - starts_[gap_ + room_];
}

void line_starts::replace(size_t begin, size_t end, const std::vector<size_t>& fresh,
                          size_t text_size) {
  move_gap(begin);
  room_ += end - begin;
  if (fresh.size() > room_) {
    size_t more = fresh.size() - room_ + size() + 16;
    starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(gap_ + room_), more, 0);
    room_ += more;
  }
  // Those behind the gap keep their distance from the end; those in front
  // of it are where they were.
  text_size_ = text_size;
  std::copy(fresh.begin(), fresh.end(), starts_.begin() + static_cast<std::ptrdiff_t>(gap_));
  gap_ += fresh.size();
  room_ -= fresh.size();
}

}  // namespace vardeln
