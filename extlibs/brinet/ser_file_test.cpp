// SER files read back: truncated files, missing or broken trailers, deeper and
// single-plane data.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "ser_file.h"
#include "test_util.h"

namespace brinet {
namespace {

// An in-memory SER file.
struct MemSer {
  std::vector<uint8_t> bytes;
  bool Open(SerReader* r) const {
    const auto* b = &bytes;
    return r->Open(
        [b](uint64_t off, void* dst, size_t n) -> size_t {
          if (off >= b->size()) return 0;
          const size_t k = std::min<size_t>(n, b->size() - off);
          std::memcpy(dst, b->data() + off, k);
          return k;
        },
        bytes.size());
  }
};

MemSer Make(const SerHeader& h, const std::vector<uint8_t>& frames, const std::vector<int64_t>& stamps) {
  MemSer m;
  m.bytes.resize(kSerHeaderSize);
  EncodeSerHeader(h, m.bytes.data());
  m.bytes.insert(m.bytes.end(), frames.begin(), frames.end());
  for (int64_t s : stamps)
    for (int i = 0; i < 8; ++i) m.bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(s) >> (8 * i)));
  return m;
}

TEST(SerReader, MonoSixteenBitBigAndLittleEndian) {
  for (int little : {0, 1}) {
    SerHeader h;
    h.colorId = kSerMono;
    h.depth = 12;
    h.littleEndian = little;
    h.width = 2;
    h.height = 1;
    h.frameCount = 1;
    const uint16_t v0 = 0x0FF0, v1 = 0x0100;  // 12-bit values: high bytes 0xFF, 0x10
    std::vector<uint8_t> px;
    for (uint16_t v : {v0, v1}) {
      const uint8_t lo = static_cast<uint8_t>(v), hi = static_cast<uint8_t>(v >> 8);
      if (little)
        px.insert(px.end(), {lo, hi});
      else
        px.insert(px.end(), {hi, lo});
    }
    const MemSer m = Make(h, px, {});
    SerReader r;
    ASSERT_TRUE(m.Open(&r));
    Frame f;
    ASSERT_TRUE(r.ReadFrame(0, &f));
    EXPECT_EQ(f.bgr[0], 0xFF);
    EXPECT_EQ(f.bgr[2], 0xFF);
    EXPECT_EQ(f.bgr[3], 0x10);
  }
}

TEST(SerReader, TruncatedFilePlaysItsWholeFramesAndBadTrailerFallsBackToFrameTimes) {
  SerHeader h;
  h.colorId = kSerBgr;
  h.width = 4;
  h.height = 2;
  h.frameCount = 3;
  std::vector<uint8_t> frames(h.FrameBytes() * 3, 7);
  const int64_t t0 = SerTicksFromUnixMs(1'700'000'000'000);
  // Whole file with a good trailer.
  {
    const MemSer m = Make(h, frames, {t0, t0 + 200000, t0 + 500000});
    SerReader r;
    ASSERT_TRUE(m.Open(&r));
    EXPECT_EQ(r.frames(), 3);
    EXPECT_EQ(r.FrameMs(2), 50);
    EXPECT_EQ(r.FrameAt(0), 0);
    EXPECT_EQ(r.FrameAt(49), 1);
    EXPECT_EQ(r.FrameAt(1 << 30), 2);
  }
  // A trailer that lies: frame index x 40 ms, and a duration within 32 bits.
  const struct {
    const char* name;
    std::vector<int64_t> stamps;
  } lies[] = {
      {"running backwards", {t0, t0 - 5, t0 + 1}},
      {"equal", {t0, t0, t0}},
      {"less than a millisecond a frame", {t0, t0 + 1, t0 + 2}},
      {"past 32 bits of milliseconds", {t0, t0 + 10000, t0 + (int64_t{1} << 33) * 10000}},
      {"before the year one", {-1, t0, t0 + 1}},
      {"a stamp so far back that the gap overflows", {t0, INT64_MIN + 5, t0 + 1}},
      // Sound on average, not gap by gap.
      {"two at once, the last an hour later", {t0, t0, t0 + int64_t{3600000} * 10000}},
      {"a gap of more than a day", {t0, t0 + 400000, t0 + int64_t{25} * 3600000 * 10000}},
  };
  for (const auto& lie : lies) {
    SCOPED_TRACE(lie.name);
    const MemSer m = Make(h, frames, lie.stamps);
    SerReader r;
    ASSERT_TRUE(m.Open(&r));
    EXPECT_EQ(r.FrameMs(2), 80);
    EXPECT_EQ(r.DurationMs(), 120);
    EXPECT_EQ(r.FrameAt(79), 1);
  }
  // Cut inside the third frame: two frames, no trailer.
  {
    MemSer m = Make(h, frames, {});
    m.bytes.resize(m.bytes.size() - 5);
    SerReader r;
    ASSERT_TRUE(m.Open(&r));
    EXPECT_EQ(r.frames(), 2);
    Frame f;
    EXPECT_TRUE(r.ReadFrame(1, &f));
    EXPECT_FALSE(r.ReadFrame(2, &f));
  }
}

// A writer that never reached its close (a crash, a killed process, a full
// disk) leaves the frames with a count of 0: they play all the same.
TEST(SerReader, AFileWhoseCountWasNeverWrittenPlaysTheFramesThatFit) {
  SerHeader h;
  h.colorId = kSerRgb;
  h.width = 3;
  h.height = 2;
  h.frameCount = 0;
  std::vector<uint8_t> frames(h.FrameBytes() * 4);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<uint8_t>(i / h.FrameBytes() * 50);
  MemSer m = Make(h, frames, {});
  m.bytes.resize(m.bytes.size() - 3);  // the last frame cut short
  SerReader r;
  ASSERT_TRUE(m.Open(&r));
  ASSERT_EQ(r.frames(), 3);
  Frame f;
  ASSERT_TRUE(r.ReadFrame(2, &f));
  EXPECT_EQ(f.bgr[0], 100);
  EXPECT_EQ(r.FrameMs(2), 80);

  // As the writer leaves it when it is never closed.
  const std::string dir = test::MakeScratch("ser");
  {
    SerWriter w;
    ASSERT_TRUE(w.Open(dir + "/killed.ser", 8, 4));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(w.Write(test::Pattern(8, 4, i, true).data(), 40u * i));
  }
  SerReader k;
  ASSERT_TRUE(k.OpenFile(dir + "/killed.ser"));
  EXPECT_EQ(k.header().frameCount, 0);
  EXPECT_EQ(k.frames(), 5);
  test::RemoveTree(dir);
}

// Stamps as a program's millisecond clock gives them: repeated, running
// back, wrapping past 32 bits. Each frame is written a millisecond at least
// after the one before, so the reader takes the file's times.
TEST(SerWriter, EachFrameIsStampedAfterTheOneBeforeThroughRepeatsAndTheClockWrap) {
  const std::string dir = test::MakeScratch("ser");
  const uint32_t written[] = {4294967200u, 4294967200u, 4294967290u, 4294967280u, 40u, 80u};
  const int64_t want[] = {0, 1, 90, 91, 136, 176};
  {
    SerWriter w;
    ASSERT_TRUE(w.Open(dir + "/clock.ser", 8, 4));
    for (uint32_t ms : written) ASSERT_TRUE(w.Write(test::Pattern(8, 4, 0, true).data(), ms));
    ASSERT_TRUE(w.Close());
  }
  SerReader r;
  ASSERT_TRUE(r.OpenFile(dir + "/clock.ser"));
  ASSERT_EQ(r.frames(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.FrameMs(i), want[i]) << i;
  test::RemoveTree(dir);
}

TEST(SerReader, RefusesHeadersNoFrameCouldComeFrom) {
  const struct {
    int32_t colour, w, h, depth, count;
  } bad[] = {{100, 0, 4, 8, 1}, {100, 4, -1, 8, 1}, {100, 4, 4, 0, 1},     {100, 4, 4, 17, 1},
             {55, 4, 4, 8, 1},  {100, 4, 4, 8, -3}, {100, 100000, 4, 8, 1},
             // 6.4 GB a frame: past the ceiling, refused before any allocation.
             {100, 32768, 32768, 16, 1}};
  for (const auto& b : bad) {
    SerHeader h;
    h.colorId = b.colour;
    h.width = b.w;
    h.height = b.h;
    h.depth = b.depth;
    h.frameCount = b.count;
    const MemSer m = Make(h, std::vector<uint8_t>(64), {});
    SerReader r;
    EXPECT_FALSE(m.Open(&r));
  }
  const MemSer tiny{std::vector<uint8_t>(100)};
  SerReader r;
  EXPECT_FALSE(tiny.Open(&r));
}

}  // namespace
}  // namespace brinet
