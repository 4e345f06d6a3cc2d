// CSmallVector<T, N>: a vector that keeps up to N elements inside itself and moves to a block
// on the heap when more are added, so that the common short case allocates nothing. The
// evaluator keeps a command's words and an evaluation's argument words in one each.
//
// The elements are contiguous and in the order they were added: Data() points at Size() of
// them, ready for a C interface that takes an array. Growing past the capacity moves them, in
// order, into a block twice as large (or as large as Reserve asks); pointers into the old
// storage are then invalid. Elements must move without throwing (pointers and handles do). The
// vector is neither copied nor moved, so its inline storage never changes hands.
//
// Failure modes: growing throws std::bad_alloc when the block cannot be had, and
// std::length_error past 2^32 - 1 elements; in both cases the vector is left as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace NHexmorHost {

template <class T, std::size_t N>
class CSmallVector {
  static_assert(N > 0, "a small vector keeps at least one element in place");
  static_assert(std::is_nothrow_move_constructible_v<T>,
                "growing moves the elements and must not fail halfway");

 public:
  CSmallVector() {}
  CSmallVector(const CSmallVector&) = delete;
  CSmallVector& operator=(const CSmallVector&) = delete;
  // Destroys every element (as Clear) and frees the heap block, if any.
  ~CSmallVector() {
    Clear();
    if (!IsInline()) {
      std::allocator<T>().deallocate(m_pData, m_Capacity);
    }
  }

  std::size_t Size() const { return m_Size; }
  bool IsEmpty() const { return m_Size == 0; }
  // How many elements fit before the next one moves them: N until the vector first grows.
  std::size_t Capacity() const { return m_Capacity; }
  // Whether the elements are the ones kept inside the vector (no heap block in use).
  bool IsInline() const { return m_pData == m_Inline; }

  T* Data() { return m_pData; }
  const T* Data() const { return m_pData; }
  T& operator[](std::size_t index) { return m_pData[index]; }
  const T& operator[](std::size_t index) const { return m_pData[index]; }
  T* begin() { return m_pData; }
  T* end() { return m_pData + m_Size; }
  const T* begin() const { return m_pData; }
  const T* end() const { return m_pData + m_Size; }

  // Appends `value`. Taken by value, so an element of this vector may be passed: it is copied
  // before the elements move.
  void PushBack(T value) {
    if (m_Size == m_Capacity) {
      Grow(static_cast<std::size_t>(m_Capacity) * 2);
    }
    ::new (static_cast<void*>(m_pData + m_Size)) T(std::move(value));
    ++m_Size;
  }

  // Makes room for `capacity` elements in all, so that adding up to that many moves nothing.
  // A capacity not above the present one does nothing.
  void Reserve(std::size_t capacity) {
    if (capacity > m_Capacity) {
      Grow(capacity);
    }
  }

  // The last element. The vector must not be empty.
  T& Back() { return m_pData[m_Size - 1]; }
  // Destroys the last element. The vector must not be empty.
  void PopBack() {
    --m_Size;
    std::destroy_at(m_pData + m_Size);
  }

  // Destroys every element, first to last, and keeps the storage. The vector reads as empty
  // before the first element's destructor runs, so whatever a destructor reaches never finds
  // an element already destroyed.
  void Clear() {
    const std::size_t count = m_Size;
    m_Size = 0;
    std::destroy(m_pData, m_pData + count);
  }

 private:
  static constexpr std::size_t kMaxSize = std::numeric_limits<std::uint32_t>::max();

  // Moves the elements into a heap block of `capacity` elements.
  void Grow(std::size_t capacity) {
    if (capacity > kMaxSize) {
      if (m_Size == kMaxSize) {
        throw std::length_error("CSmallVector: too many elements");
      }
      capacity = kMaxSize;
    }
    T* block = std::allocator<T>().allocate(capacity);
    std::uninitialized_move(m_pData, m_pData + m_Size, block);
    std::destroy(m_pData, m_pData + m_Size);
    if (!IsInline()) {
      std::allocator<T>().deallocate(m_pData, m_Capacity);
    }
    m_pData = block;
    m_Capacity = static_cast<std::uint32_t>(capacity);
  }

  T* m_pData = m_Inline;
  std::uint32_t m_Size = 0;
  std::uint32_t m_Capacity = N;
  // Storage for the first N elements; an element's lifetime starts when it is added.
  union {
    T m_Inline[N];
  };
};

}  // namespace NHexmorHost
