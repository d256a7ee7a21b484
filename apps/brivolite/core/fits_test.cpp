/*
 * Writes small pixel buffers through CFits::io() into a temporary directory and reads them back,
 * comparing size, channel count, bit depth and samples. Some tests open the written file with
 * cfitsio's own calls instead, because an error made the same way in write and read would cancel
 * out in a round trip. Others pin down what write and read refuse, the camera cards, and the
 * mapping between bitpix and cfitsio types.
 */
#include "fits.h"

#include <gtest/gtest.h>

#include <fitsio.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

namespace {

// The buffer that read returns is released with std::free, so unique_ptr's default delete would
// not match it.
struct Freed {
  void operator()(unsigned char* p) const { std::free(p); }
};

// The sum is narrowed to T and so wraps: with uint8_t, start 1 and step 7, index 36 gives 253 and
// index 37 gives 260, stored as 4.
template <typename T>
std::vector<T> pattern(int count, T start, T step) {
  std::vector<T> v(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) v[i] = static_cast<T>(start + step * static_cast<T>(i));
  return v;
}

// GoogleTest builds a new fixture for each test, so each has an empty directory of its own,
// removed with the fixture.
class Fits : public ::testing::Test {
 protected:
  QString path(const char* name) { return dir.filePath(name); }
  QTemporaryDir dir;
};

TEST_F(Fits, EightAndSixteenBitMonoAndRgbReadBack) {
  const struct {
    int width, height, channels, bitpix;
  } cases[] = {{5, 3, 1, 8}, {7, 2, 3, 8}, {3, 3, 4, 8}, {5, 3, 1, 16}, {3, 5, 3, 16}};
  // Numbers the files, since write refuses a path that already exists.
  int n = 0;
  for (const auto& c : cases) {
    const QString file = path(("c" + std::to_string(n++) + ".fits").c_str());
    const int samples = c.width * c.height * c.channels;
    std::vector<uint8_t> bytes = pattern<uint8_t>(samples, 1, 7);
    // Index 2 holds 32662 and index 3 holds 32993, so words on both sides of the signed 16-bit
    // limit make the trip.
    std::vector<uint16_t> words = pattern<uint16_t>(samples, 32000, 331);  // crosses 32767
    const void* data = c.bitpix == 8 ? static_cast<const void*>(bytes.data()) : words.data();
    ASSERT_TRUE(CFits::io().write(file.toUtf8().constData(), c.width, c.height, data, c.channels, c.bitpix));
    // The channel count starts at -1 so that the 0 expected for a mono image can only have come
    // from read.
    int w = 0, h = 0, ch = -1, bp = 0;
    std::unique_ptr<unsigned char, Freed> back(CFits::io().read(file.toUtf8().constData(), &w, &h, &ch, &bp));
    ASSERT_TRUE(back);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    // An image written with one channel is reported as 0 channels; three and four come back as
    // they are.
    EXPECT_EQ(ch, c.channels == 1 ? 0 : c.channels);
    EXPECT_EQ(bp, c.bitpix);
    const size_t size = static_cast<size_t>(samples) * (c.bitpix / 8);
    EXPECT_EQ(0, std::memcmp(back.get(), data, size)) << c.width << "x" << c.height << "x" << c.channels;
  }
}

TEST_F(Fits, PlanesAreChannelsInBufferOrder) {
  // Four interleaved pixels: the tens tell the channel and the units the pixel, so the first plane
  // in the file must be 10, 11, 12, 13.
  const uint8_t rgb[12] = {10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33};
  const QByteArray file = path("rgb.fits").toUtf8();
  ASSERT_TRUE(CFits::io().write(file.constData(), 2, 2, rgb, 3, 8));
  fitsfile* f = nullptr;
  int status = 0, naxis = 0;
  long axes[3] = {};
  // Each cfitsio call does nothing once status is set, so a single check after closing covers the
  // whole sequence, and the file is closed before an assertion can leave the test.
  ffopentest(CFITSIO_SONAME, &f, file.constData(), READONLY, &status);
  ffgidm(f, &naxis, &status);
  ffgisz(f, 3, axes, &status);
  uint8_t plane[4] = {};
  // cfitsio counts pixels from 1 and runs along the first axis fastest, so four samples from (1,
  // 1, 1) are the whole first 2 x 2 plane.
  long first[3] = {1, 1, 1};
  int anynul = 0;
  ffgpxv(f, TBYTE, first, 4, nullptr, plane, &anynul, &status);
  ffclos(f, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(naxis, 3);
  EXPECT_EQ(axes[0], 2);
  EXPECT_EQ(axes[1], 2);
  EXPECT_EQ(axes[2], 3);
  EXPECT_EQ(std::vector<uint8_t>(plane, plane + 4), std::vector<uint8_t>({10, 11, 12, 13}));
}

// 40000 does not fit a signed short. Its bits, 0x9C40, read as -25536, and the cast back gives
// 40000 only if the file holds the word as it is, with no offset applied.
TEST_F(Fits, SixteenBitWordIsStoredUnscaled) {
  const uint16_t v = 40000;
  const QByteArray file = path("w.fits").toUtf8();
  ASSERT_TRUE(CFits::io().write(file.constData(), 1, 1, &v, 1, 16));
  fitsfile* f = nullptr;
  int status = 0;
  ffopentest(CFITSIO_SONAME, &f, file.constData(), READONLY, &status);
  short raw = 0;
  long first[2] = {1, 1};
  int anynul = 0;
  ffgpxv(f, TSHORT, first, 1, nullptr, &raw, &anynul, &status);
  ffclos(f, &status);
  EXPECT_EQ(static_cast<uint16_t>(raw), 0x9C40);
}

TEST_F(Fits, RefusesWhatItCannotWriteAndKeepsExistingFiles) {
  // Eight bytes cover the largest image tried here, 2 x 2 with two channels, so it is the channel
  // count that is refused and not a short buffer.
  const uint8_t px[8] = {};
  const QString existing = path("old.fits");
  {
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
  }
  EXPECT_FALSE(CFits::io().write(existing.toUtf8().constData(), 1, 1, px, 1, 8));
  QFile f(existing);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The refusal must come before the file is opened for writing, or the old contents would be
  // gone.
  EXPECT_EQ(f.readAll(), "keep me");

  EXPECT_FALSE(CFits::io().write(path("null.fits").toUtf8().constData(), 1, 1, nullptr, 1, 8));
  EXPECT_FALSE(CFits::io().write(path("two.fits").toUtf8().constData(), 2, 2, px, 2, 8));
  EXPECT_FALSE(CFits::io().write(path("five.fits").toUtf8().constData(), 1, 1, px, 5, 8));
  EXPECT_FALSE(CFits::io().write(path("nodir/x.fits").toUtf8().constData(), 1, 1, px, 1, 8));
  EXPECT_FALSE(QFile::exists(path("null.fits")));
  int w, h, c, b;
  EXPECT_EQ(CFits::io().read(path("missing.fits").toUtf8().constData(), &w, &h, &c, &b), nullptr);
  // The file exists but holds plain text, so this takes a different path from the missing one
  // above.
  EXPECT_EQ(CFits::io().read(existing.toUtf8().constData(), &w, &h, &c, &b), nullptr);
}

// A camera's frame carries its exposure (seconds) and gain, and every file its row order: the program's rows
// run top-down, FITS readers otherwise assume bottom-up.
TEST_F(Fits, CameraCardsAndTheRowOrderAreWrittenAndReadBack) {
  const QString file = path("cards.fits");
  const std::vector<uint8_t> px = pattern<uint8_t>(4 * 3 * 3, 0, 5);
  FitsCards cards;
  cards.exposureSeconds = 0.0125;
  cards.gain = 2.5;
  ASSERT_TRUE(CFits::io().write(file.toUtf8().constData(), 4, 3, px.data(), 3, 8, cards));
  int status = 0;
  fitsfile* f = nullptr;
  ASSERT_EQ(ffopen(&f, file.toUtf8().constData(), READONLY, &status), 0);
  char order[FLEN_VALUE] = "";
  double exposure = 0, gain = 0;
  ffgkys(f, "ROWORDER", order, nullptr, &status);
  ffgkyd(f, "EXPTIME", &exposure, nullptr, &status);
  ffgkyd(f, "GAIN", &gain, nullptr, &status);
  ffclos(f, &status);
  // A missing card sets status and makes the later reads do nothing, so this one check stands for
  // all three cards.
  EXPECT_EQ(status, 0);
  EXPECT_STREQ(order, "TOP-DOWN");
  EXPECT_DOUBLE_EQ(exposure, 0.0125);
  EXPECT_DOUBLE_EQ(gain, 2.5);
  FitsCards back;
  // Set to the opposite of what is expected, so that false below proves read filled the field.
  back.bottomUp = true;
  int w = 0, h = 0, ch = 0, bp = 0;
  std::unique_ptr<unsigned char, Freed> pixels(CFits::io().read(file.toUtf8().constData(), &w, &h, &ch, &bp, &back));
  ASSERT_TRUE(pixels);
  EXPECT_FALSE(back.bottomUp);
  EXPECT_DOUBLE_EQ(back.exposureSeconds, 0.0125);
  EXPECT_DOUBLE_EQ(back.gain, 2.5);
  // Without the camera's facts only the row order is written.
  const QString plain = path("plain.fits");
  ASSERT_TRUE(CFits::io().write(plain.toUtf8().constData(), 4, 3, px.data(), 3, 8));
  FitsCards none;
  pixels.reset(CFits::io().read(plain.toUtf8().constData(), &w, &h, &ch, &bp, &none));
  // A negative value stands for a card the file does not have, which keeps it apart from a true
  // zero.
  EXPECT_LT(none.exposureSeconds, 0);
  EXPECT_LT(none.gain, 0);
}

// The mapping does not reverse: TUSHORT gives 16, but 16 gives TSHORT. Values without an entry,
// such as bitpix 12 or TSTRING, fall back to the 8-bit case.
TEST(FitsTypes, BitpixAndTypeMapping) {
  EXPECT_EQ(CFits::bitpix2type(16), TSHORT);
  EXPECT_EQ(CFits::bitpix2type(-64), TDOUBLE);
  EXPECT_EQ(CFits::bitpix2type(12), TBYTE);
  EXPECT_EQ(CFits::type2bitpix(TUSHORT), 16);
  EXPECT_EQ(CFits::type2bitpix(TLONGLONG), 64);
  EXPECT_EQ(CFits::type2bitpix(TSTRING), 8);
}

}  // namespace
