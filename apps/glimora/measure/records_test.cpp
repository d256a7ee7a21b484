#include <gtest/gtest.h>

#include "measure/record.h"

TEST(RecordReader, AReadPastTheEndFailsAndYieldsZeros) {
  const uint8_t b[3] = {1, 2, 3};
  RecordReader r(b, 3);
  EXPECT_EQ(r.u16(), 0x0201);
  EXPECT_EQ(r.u32(), 0u);
  EXPECT_FALSE(r.ok());
}
