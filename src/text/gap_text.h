// A text that an editor changes a keystroke at a time, held with a gap at
// the place of the last change: a change there moves no byte behind it, and
// one elsewhere moves only those between the two places. Its line starts
// are held with a gap as well, those behind it as their distance from the
// text's end, so that a change moves none of them either.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vardeln {

// A text's bytes as two runs: those in front of the gap and those behind.
struct split_text {
  split_text(std::string_view whole = {}) : front(whole) {}  // NOLINT: a text in one run is one
  split_text(std::string_view f, std::string_view b) : front(f), back(b) {}
  std::string_view front, back;
  size_t size() const { return front.size() + back.size(); }
  char operator[](size_t i) const { return i < front.size() ? front[i] : back[i - front.size()]; }
  // The bytes from..to, which lie on one side of the gap.
  std::string_view piece(size_t from, size_t to) const;
  std::string str() const;  // the bytes in one string
};

class gap_text {
 public:
  void assign(std::string bytes);
  size_t size() const { return bytes_.size() - room_; }
  bool empty() const { return size() == 0; }
  split_text view() const;
  // Replaces the bytes from..to with `with`; the gap is then behind it.
  void replace(size_t from, size_t to, std::string_view with);
  // Puts the gap in front of the byte at `at`.
  void move_gap(size_t at);
  // The whole text in one run, the gap put at its end.
  std::string_view whole();

 private:
  std::string bytes_;
  size_t gap_ = 0, room_ = 0;  // where the gap is, and its size
};

class line_starts {
 public:
  // The starts of a text of text_size bytes, in order.
  void assign(std::vector<size_t> starts, size_t text_size);
  size_t size() const { return starts_.size() - room_; }
  size_t operator[](size_t i) const {
    return i < gap_ ? starts_[i] : text_size_ - starts_[i + room_];
  }
  // The line that holds the byte at offset, a line start counting as its
  // own: the last whose start is at or before it.
  size_t line_of(size_t offset) const;
  // Has fresh, in order, take the place of the starts begin..end (end not
  // included) in a text that is now text_size bytes long; the bytes from the
  // start at end on are those that were there.
  void replace(size_t begin, size_t end, const std::vector<size_t>& fresh, size_t text_size);

 private:
  void move_gap(size_t at);

  std::vector<size_t> starts_;  // behind the gap: text_size_ less the start
  size_t gap_ = 0, room_ = 0, text_size_ = 0;
};

}  // namespace vardeln
