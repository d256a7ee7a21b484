// Which allocations the counting operator new (counting_new.h) counts: the
// emulator's own work (its queues and logs, run on the library's threads
// inside the transport calls) is the test's, not the library's, and is left
// out while an UncountedScope is open on the thread. Callbacks into the
// library from there are counted again inside a CountedScope.
#pragma once

namespace brivo::testing {

inline thread_local int t_uncountedDepth = 0;

class UncountedScope {
 public:
  UncountedScope() { ++t_uncountedDepth; }
  ~UncountedScope() { --t_uncountedDepth; }
  UncountedScope(const UncountedScope&) = delete;
  UncountedScope& operator=(const UncountedScope&) = delete;
};

class CountedScope {
 public:
  CountedScope() : saved_(t_uncountedDepth) { t_uncountedDepth = 0; }
  ~CountedScope() { t_uncountedDepth = saved_; }
  CountedScope(const CountedScope&) = delete;
  CountedScope& operator=(const CountedScope&) = delete;

 private:
  int saved_;
};

}  // namespace brivo::testing
