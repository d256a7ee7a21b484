/*
 * Applies one pseudo-random run of pushes and pops to the ring and a std::deque, comparing size
 * and ends after each step and the full order last.
 */
#include "camera/record_ring.h"

#include <gtest/gtest.h>

#include <deque>

namespace brivo {
namespace {

// The ring keeps a double-ended queue's order through wraps and growth.
TEST(RecordRing, KeepsTheOrderOfADequeThroughWrapsAndGrowth) {
  RecordRing<int> ring;
  std::deque<int> model;
  // Growth doubles from here: 3, 6, 12, so indexes also wrap at sizes that are not powers of two.
  ring.reserve(3);
  unsigned seed = 7;
  for (int i = 0; i < 2000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const unsigned op = (seed >> 16) % 5;
    // Pushes take three of five values, so the ring tends to grow; an empty model forces a push,
    // since a pop would underflow the size.
    if (op <= 1 || model.empty()) {
      ring.push_back(i);
      model.push_back(i);
    } else if (op == 2) {
      ring.push_front(i);
      model.push_front(i);
    } else if (op == 3) {
      ring.pop_front();
      model.pop_front();
    } else {
      ring.pop_back();
      model.pop_back();
    }
    ASSERT_EQ(ring.size(), model.size());
    if (!model.empty()) {
      ASSERT_EQ(ring.front(), model.front());
      ASSERT_EQ(ring.back(), model.back());
    }
  }
  size_t k = 0;
  for (int v : ring) EXPECT_EQ(v, model[k++]);
  const size_t capacity = ring.capacity();
  ring.clear();
  EXPECT_TRUE(ring.empty());
  EXPECT_EQ(ring.capacity(), capacity) << "the storage stays";
}

}  // namespace
}  // namespace brivo
