// The output queues' records in a ring that keeps its storage: records are
// copied in and out by value, and a queue that moves first-in first-out
// frees and makes nothing as frames pass. It grows only when full (the queue
// length was raised), so in steady state no record operation allocates.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace brivo {

template <class T>
class RecordRing {
 public:
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  size_t capacity() const { return slots_.size(); }
  T& front() { return slots_[head_]; }
  const T& front() const { return slots_[head_]; }
  T& back() { return slots_[Index(size_ - 1)]; }
  const T& back() const { return slots_[Index(size_ - 1)]; }
  T& operator[](size_t i) { return slots_[Index(i)]; }
  const T& operator[](size_t i) const { return slots_[Index(i)]; }

  // Room for n records without growing.
  void reserve(size_t n) {
    if (n <= slots_.size()) return;
    std::vector<T> grown(n);
    for (size_t i = 0; i < size_; ++i) grown[i] = std::move(slots_[Index(i)]);
    slots_.swap(grown);
    head_ = 0;
  }
  void push_back(const T& r) {
    if (size_ == slots_.size()) reserve(slots_.empty() ? 4 : slots_.size() * 2);
    slots_[Index(size_)] = r;
    ++size_;
  }
  void push_front(const T& r) {
    if (size_ == slots_.size()) reserve(slots_.empty() ? 4 : slots_.size() * 2);
    head_ = head_ == 0 ? slots_.size() - 1 : head_ - 1;
    slots_[head_] = r;
    ++size_;
  }
  void pop_front() {
    slots_[head_] = T{};
    head_ = Index(1);
    --size_;
  }
  void pop_back() {
    slots_[Index(size_ - 1)] = T{};
    --size_;
  }
  // Empty, the storage kept.
  void clear() {
    while (size_) pop_back();
    head_ = 0;
  }

  template <class R>
  class Iterator {
   public:
    Iterator(R* ring, size_t i) : ring_(ring), i_(i) {}
    auto& operator*() const { return (*ring_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator!=(const Iterator& o) const { return i_ != o.i_; }

   private:
    R* ring_;
    size_t i_;
  };
  Iterator<RecordRing> begin() { return {this, 0}; }
  Iterator<RecordRing> end() { return {this, size_}; }
  Iterator<const RecordRing> begin() const { return {this, 0}; }
  Iterator<const RecordRing> end() const { return {this, size_}; }

 private:
  size_t Index(size_t i) const { return (head_ + i) % slots_.size(); }

  std::vector<T> slots_;
  size_t head_ = 0;
  size_t size_ = 0;
};

}  // namespace brivo
