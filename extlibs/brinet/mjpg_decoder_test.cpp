// The Motion-JPEG decoder on good, truncated, corrupt and wrongly sized samples.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include "brinet/strelnet.h"
#include "jpeg_frame.h"
#include "test_util.h"

namespace brinet {
namespace {

// A baseline JPEG of the test pattern (BGR padded rows in).
std::vector<uint8_t> Encode(const std::vector<uint8_t>& bgr, int w, int h, int subsamp) {
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(tj, bgr.data(), w, static_cast<int>(Stride24(w)), h, TJPF_BGR, &out, &size, subsamp, 95,
                             TJFLAG_ACCURATEDCT);
  std::vector<uint8_t> jpeg;
  if (rc == 0) jpeg.assign(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

struct Guarded {
  // The decoder's output with a guard zone behind it.
  explicit Guarded(size_t n) : bytes(n + 4096, 0xA5), size(n) {}
  bool GuardIntact() const {
    for (size_t i = size; i < bytes.size(); ++i)
      if (bytes[i] != 0xA5) return false;
    return true;
  }
  std::vector<uint8_t> bytes;
  size_t size;
};

TEST(MjpgDecoder, DecodesIntoPaddedBgrRowsAtEveryWidth) {
  for (int w : {64, 61, 33}) {  // padding of 0, 1 and 3 bytes a row
    SCOPED_TRACE(w);
    const int h = 40;
    auto src = test::Pattern(w, h, 1, false);
    for (int sub : {TJSAMP_444, TJSAMP_422, TJSAMP_420}) {
      auto jpeg = Encode(src, w, h, sub);
      ASSERT_FALSE(jpeg.empty());
      HMJPGDecoder d = MJPGDecoderOpen(w, h);
      ASSERT_NE(d, nullptr);
      Guarded out(Image24(w, h));
      ASSERT_EQ(MJPGDecoderDecode(d, jpeg.data(), static_cast<int>(jpeg.size()), out.bytes.data()), 0);
      EXPECT_TRUE(out.GuardIntact());
      // Padding bytes are not part of the picture.
      std::vector<uint8_t> got(out.bytes.begin(), out.bytes.begin() + static_cast<long>(out.size));
      for (int y = 0; y < h; ++y)
        for (size_t x = static_cast<size_t>(w) * 3; x < Stride24(w); ++x) got[Stride24(w) * y + x] = 0;
      EXPECT_LT(test::MeanDiff(got, src), sub == TJSAMP_444 ? 2.0 : 6.0);
      MJPGDecoderClose(d);
    }
  }
}

TEST(MjpgDecoder, TruncatedCorruptAndForeignSamplesFailWithinTheBuffer) {
  const int w = 96, h = 64;
  auto jpeg = Encode(test::Pattern(w, h, 2, false), w, h, TJSAMP_420);
  HMJPGDecoder d = MJPGDecoderOpen(w, h);
  ASSERT_NE(d, nullptr);
  Guarded out(Image24(w, h));
  auto decode = [&](const std::vector<uint8_t>& s) {
    return MJPGDecoderDecode(d, s.data(), static_cast<int>(s.size()), out.bytes.data());
  };
  // Cut in the header, and in the entropy-coded data.
  EXPECT_LT(decode(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 100)), 0);
  EXPECT_LT(decode(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() * 2 / 3))), 0);
  // Not a JPEG at all.
  EXPECT_LT(decode(std::vector<uint8_t>(500, 0x42)), 0);
  // A frame of a larger size would overrun the caller's buffer.
  auto big = Encode(test::Pattern(w * 2, h, 0, false), w * 2, h, TJSAMP_420);
  EXPECT_LT(decode(big), 0);
  // Bytes flipped all over the scan data.
  for (unsigned seed = 1; seed <= 20; ++seed) {
    auto bad = jpeg;
    srand(seed);
    for (int k = 0; k < 40; ++k) bad[300 + static_cast<size_t>(rand()) % (bad.size() - 300)] ^= 0xFF;
    decode(bad);  // may decode to garbage or fail; must stay in bounds
  }
  EXPECT_TRUE(out.GuardIntact());
  EXPECT_LT(MJPGDecoderDecode(d, nullptr, 10, out.bytes.data()), 0);
  EXPECT_LT(MJPGDecoderDecode(nullptr, jpeg.data(), 10, out.bytes.data()), 0);
  MJPGDecoderClose(d);
  MJPGDecoderClose(nullptr);
  EXPECT_EQ(MJPGDecoderOpen(0, 10), nullptr);
  EXPECT_EQ(MJPGDecoderOpen(10, -1), nullptr);
}

// Flat pictures take the fewest bytes a picture of their size can have: the
// measure of what a scan holds refuses none, whatever the coding.
TEST(JpegFrameDecoder, FlatPicturesOfEveryCodingPassTheMeasureOfTheirScan) {
  const int w = 1024, h = 768;
  const std::vector<uint8_t> flat(Image24(w, h), 128);
  JpegFrameDecoder d;
  for (int sub : {TJSAMP_GRAY, TJSAMP_420, TJSAMP_444, TJSAMP_411})
    for (int flags : {0, TJFLAG_PROGRESSIVE}) {
      SCOPED_TRACE(std::to_string(sub) + (flags ? " progressive" : " baseline"));
      tjhandle tj = tjInitCompress();  // one each: a handle that made a progressive picture spoils the next
      unsigned char* out = nullptr;
      unsigned long size = 0;
      ASSERT_EQ(tjCompress2(tj, flat.data(), w, static_cast<int>(Stride24(w)), h, TJPF_BGR, &out, &size, sub, 10, flags), 0);
      Frame f;
      EXPECT_TRUE(JpegScanHolds(out, size)) << size << " bytes";
      EXPECT_TRUE(d.Decode(out, size, 0, 0, &f));
      tjFree(out);
      tjDestroy(tj);
    }
}

// A camera's frames that become smaller, and a picture refused: the frame
// gives back the larger buffer it no longer needs.
TEST(JpegFrameDecoder, AFrameGivesBackTheBufferOfARefusedOrLargerPicture) {
  const auto big = Encode(test::Pattern(2048, 1536, 0, false), 2048, 1536, TJSAMP_420);
  const auto small = Encode(test::Pattern(64, 48, 0, false), 64, 48, TJSAMP_420);
  const std::vector<uint8_t> cut(big.begin(), big.begin() + static_cast<long>(big.size() / 2));
  JpegFrameDecoder d;
  Frame f;
  ASSERT_TRUE(d.Decode(big.data(), big.size(), 0, 0, &f));
  EXPECT_GE(f.bgr.capacity(), Image24(2048, 1536));
  ASSERT_TRUE(d.Decode(small.data(), small.size(), 0, 0, &f));
  EXPECT_EQ(f.width, 64);
  EXPECT_LT(f.bgr.capacity(), size_t{1} << 20);
  ASSERT_TRUE(d.Decode(big.data(), big.size(), 0, 0, &f));
  EXPECT_FALSE(d.Decode(cut.data(), cut.size(), 0, 0, &f));
  EXPECT_LT(f.bgr.capacity(), size_t{1} << 20);
}

}  // namespace
}  // namespace brinet
