// A growable array of plain records that grows with realloc, so that a large
// array is moved by the system's page mapping instead of being copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

namespace vardeln {

template <typename T>
struct pod_array {
  static_assert(std::is_trivially_copyable_v<T>);
  T* data = nullptr;
  size_t size = 0;
  size_t cap = 0;
  pod_array() = default;
  pod_array(const pod_array&) = delete;
  pod_array& operator=(const pod_array&) = delete;
  ~pod_array() { std::free(data); }
  T& operator[](size_t i) { return data[i]; }
  const T& operator[](size_t i) const { return data[i]; }
};

// Appends one record; throws std::bad_alloc when memory runs out.
template <typename T>
void push(pod_array<T>& a, const T& value) {
  if (a.size == a.cap) {
    size_t cap = a.cap < 1024 ? 1024 : a.cap * 2;
    if (cap > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    T* data = static_cast<T*>(std::realloc(a.data, cap * sizeof(T)));
    if (data == nullptr) throw std::bad_alloc();
    a.data = data;
    a.cap = cap;
  }
  a.data[a.size++] = value;
}

}  // namespace vardeln
