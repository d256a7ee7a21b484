// Raw frames read at another size than the output keep their mosaic when
// fitted: every output site takes a source sample of the same colour, from
// the cell the processed image's geometry puts there.
#include "pipeline/raw_fit.h"

#include <gtest/gtest.h>

#include <vector>

namespace brivo {
namespace {

struct FitCase {
  const char* name;
  int32_t procW, procH, outW, outH;
  int32_t firstColumn, columnStep;  // source column of output cells 0 and the step between cells
  int32_t rowDivisor;               // output cell row / rowDivisor = source cell row
};

TEST(RawFit, CellsKeepTheirColourAndLandWhereTheProcessedImageHasThem) {
  const FitCase cases[] = {
      {"Jv38 binned", 2048, 240, 640, 480, 64, 6, 2},  // width by 3 from 64 in, height doubled
      {"Jv39 binned", 2560, 960, 1280, 960, 0, 4, 1},
      {"Jv40 binned", 2240, 210, 560, 420, 0, 8, 2},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Two passes: the 16-bit samples name their whole column, then their whole row.
    auto fit = [&](bool rows) {
      std::vector<uint16_t> src(static_cast<size_t>(c.procW) * c.procH);
      for (int32_t y = 0; y < c.procH; ++y)
        for (int32_t x = 0; x < c.procW; ++x)
          src[static_cast<size_t>(y) * c.procW + x] = static_cast<uint16_t>(rows ? y : x);
      std::vector<uint16_t> out(static_cast<size_t>(c.outW) * c.outH);
      FitRawOutputSize(reinterpret_cast<const uint8_t*>(src.data()), c.procW, c.procH,
                       reinterpret_cast<uint8_t*>(out.data()), c.outW, c.outH, 2);
      return out;
    };
    const std::vector<uint16_t> columns = fit(false), rows = fit(true);
    bool ok = true;
    for (int32_t y = 0; y < c.outH && ok; ++y)
      for (int32_t x = 0; x < c.outW && ok; ++x) {
        const size_t i = static_cast<size_t>(y) * c.outW + x;
        const int32_t wantX = c.firstColumn + (x / 2) * c.columnStep + (x & 1);
        const int32_t wantY = ((y / 2) / c.rowDivisor) * 2 + (y & 1);
        ok = columns[i] == wantX && rows[i] == wantY;
        EXPECT_TRUE(ok) << "output (" << x << ", " << y << ") took column " << columns[i] << ", row " << rows[i];
      }
  }
}

TEST(RawFit, ANarrowerFrameIsPaddedAndExtraRowsAreCut) {
  const std::vector<uint8_t> src = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 4 x 3
  std::vector<uint8_t> out(6 * 2, 0xEE);
  FitRawOutputSize(src.data(), 4, 3, out.data(), 6, 2, 1);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 5, 6, 7, 8, 0, 0}));
}

}  // namespace
}  // namespace brivo
