/*
 * Checks the image file layer by writing real files into a temporary folder and reading them back.
 * Round trips compare pixels, capture information and measurement data for the library's formats,
 * FITS and SER. Other tests build misleading or oversized files by hand and expect a refusal with
 * a given reason. Where heap measuring is compiled in, a HeapPeakScope opened just before the read
 * also bounds the memory taken, so it has to come after the test's own large buffers.
 */
#include "image/imagefile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <inputguard/budget.h>

#include "image/fits.h"
#include "image/ser.h"
#include "ser_file.h"
#include "testing/heap_peak.h"

namespace {

// Fills the DIB with bytes 3, 10, 17 and so on, modulo 256, so that neighbouring samples differ
// and a swapped channel or row shows. Row padding gets the same treatment, which is why samePixels
// must leave it out.
PackedDib pattern(int w, int h, int bits) {
  PackedDib d = PackedDib::Create(w, h, bits);
  for (size_t i = 0; i < static_cast<size_t>(d.stride()) * static_cast<size_t>(h); ++i) d.bits()[i] = static_cast<uint8_t>(i * 7 + 3);
  // Depth 36 is stored as 16-bit samples with the low byte first, so the odd bytes are the high
  // ones. Clearing their upper four bits keeps each sample below 4096: byte 3 is 24 (0x18) and
  // becomes 0x08.
  if (bits == 36)
    for (size_t i = 1; i < static_cast<size_t>(d.stride()) * static_cast<size_t>(h); i += 2) d.bits()[i] &= 0x0F;  // 12 significant bits
  return d;
}

// The pixels of two DIBs, row by row without the padding.
bool samePixels(const PackedDib& a, const PackedDib& b) {
  if (a.width() != b.width() || a.height() != b.height() || a.bitCount() != b.bitCount()) return false;
  // Depths from 30 bits up occupy 48 bits a pixel in memory whatever their nominal count. A row of
  // 12 pixels therefore compares 72 bytes at 48 bits, 36 at 24 and 12 at 8.
  const size_t used = (static_cast<size_t>(a.width()) * static_cast<size_t>(a.bitCount() >= 30 ? 48 : a.bitCount()) + 7) / 8;
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.bits() + a.stride() * static_cast<size_t>(y), b.bits() + b.stride() * static_cast<size_t>(y), used)) return false;
  return true;
}

// Each test gets a fresh folder, removed with its files when the fixture is destroyed, so tests
// may reuse file names.
class ImageFiles : public ::testing::Test {
 protected:
  WString path(const char* name) { return QtToW(dir.path() + "/" + name); }
  QTemporaryDir dir;
};

TEST_F(ImageFiles, EveryFormatRoundTripsWithItsInformationAndMeasurements) {
  CaptureInfo info;
  info.model = "Jv29";
  info.copyright = "(c) Lab";
  info.dateOriginal = "2024-03-05T14:07:09";
  info.exposureNumerator = 5000;
  info.exposureDenominator = 1000000;
  const std::vector<uint8_t> measure = {9, 8, 7, 6, 5};
  // JPEG is lossy, so its pixels are not compared. The name a.png occurs twice and the second save
  // replaces the first, which is why six cases leave five files for the count after the loop.
  struct Case {
    const char* name;
    int bits;
    bool exact;
  } cases[] = {{"a.tif", 48, true}, {"a.tiff", 8, true}, {"a.png", 24, true}, {"a.png", 48, true},
               {"a.bmp", 24, true}, {"a.jpg", 24, false}};
  for (const Case& c : cases) {
    PackedDib d = pattern(12, 7, c.bits);
    std::string why;
    ASSERT_TRUE(SaveImageFile(path(c.name), d.get(), &info, &measure, 2e6, &why)) << c.name << " " << why;
    ImageFile f;
    ASSERT_TRUE(OpenImageFile(path(c.name), f, &why)) << c.name << " " << why;
    EXPECT_EQ(f.dib.bitCount(), c.bits) << c.name;
    if (c.exact) {
      EXPECT_TRUE(samePixels(f.dib, d)) << c.name;
    }
    EXPECT_EQ(f.measureData, measure) << c.name;
    // The tolerance of one percent, 20,000 pixels a metre here, leaves room for a format that
    // rounds the density to its own units.
    EXPECT_NEAR(f.resolution, 2e6, 2e6 * 0.01) << c.name;
    // For BMP the model text is not checked, though its measurement data and resolution are.
    if (std::strcmp(c.name, "a.bmp") != 0) {
      EXPECT_EQ(f.info.model, "Jv29") << c.name;
    }
  }
  // Nothing half-written stays behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 5);
  // Without measurement data the pixel density is a print density, not a calibration.
  PackedDib d = pattern(12, 7, 24);
  // 3780 pixels a metre is about 96 dots an inch (3780 x 0.0254). With no measurement data saved,
  // the reader must report 0 and not this density.
  ASSERT_TRUE(SaveImageFile(path("dpi.png"), d.get(), nullptr, nullptr, 3780, nullptr));
  ImageFile f;
  ASSERT_TRUE(OpenImageFile(path("dpi.png"), f));
  EXPECT_EQ(f.resolution, 0);
}

TEST_F(ImageFiles, FitsWithItsKeywordsInEveryDepthAndCompression) {
  FitsKeywords k;
  k.exposureSeconds = 0.25;
  k.gain = 150;
  k.model = "Jv29";
  k.object = "M31";
  k.pixelSizeX = k.pixelSizeY = 3.75;
  k.binning = 2;
  k.sensorTemperature = "-10.0";
  k.imageType = "Light Frame";
  k.frameNumber = 42;
  // Together the cases cover all four compression settings, colour and mono, and each source
  // depth. Sources of 8 and 24 bits come back as 24-bit DIBs, the deeper ones as 48-bit.
  struct Case {
    int bits;
    int compression;
    bool mono;
  } cases[] = {{24, 0, false}, {48, 1, false}, {36, 2, false}, {8, 3, true}, {48, 0, true}};
  for (const Case& c : cases) {
    PackedDib d = pattern(16, 9, c.bits);
    k.compression = c.compression;
    k.mono = c.mono;
    const WString p = path("a.fits");
    ASSERT_EQ(WriteFitsImage(p, d.get(), k), 0) << c.bits;
    FitsKeywords back;
    ASSERT_TRUE(ReadFitsKeywords(p, back));
    EXPECT_DOUBLE_EQ(back.exposureSeconds, 0.25);
    EXPECT_EQ(back.model, "Jv29");
    EXPECT_EQ(back.object, "M31");
    EXPECT_EQ(back.binning, 2);
    EXPECT_EQ(back.sensorTemperature, "-10.0");
    EXPECT_EQ(back.frameNumber, 42u);
    EXPECT_EQ(back.mono, c.mono);
    ImageFile f;
    std::string why;
    ASSERT_TRUE(OpenImageFile(p, f, &why)) << why;
    EXPECT_EQ(f.dib.bitCount(), c.bits == 24 || c.bits == 8 ? 24 : 48) << c.bits;
    EXPECT_EQ(f.info.object, "M31");
    // Only colour sources of 24 or 48 bits can match byte for byte. A mono file holds one plane,
    // so the other two samples of a coloured pixel are gone, and the 8- and 36-bit sources return
    // at another bit count.
    if (c.bits == 24 || (c.bits == 48 && !c.mono)) {
      EXPECT_TRUE(samePixels(f.dib, d)) << c.bits << " " << c.compression;
    }
    if (c.bits == 36) {
      // Without stretching, 12-bit samples come back as they were, as 16-bit values.
      uint16_t a, b;
      // Byte 2 starts the second sample of the first stored pixel. The pattern puts 0x11 and 0x08
      // there, 0x0811 or 2065; stretching to 16 bits would have changed it.
      std::memcpy(&a, d.bits() + 2, 2);
      std::memcpy(&b, f.dib.bits() + 2, 2);
      EXPECT_EQ(a, b);
    }
  }
  // Any nonzero status, of either sign, is folded to -1, so the check passes for whatever error
  // the missing folder causes.
  EXPECT_LT(WriteFitsImage(path("no/such/folder/a.fits"), pattern(2, 2, 24).get(), k) == 0 ? 0 : -1, 0);
  std::string why;
  ImageFile f;
  QFile bad(WToQt(path("bad.fits")));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  // Far shorter than the 2880-byte block that a FITS header fills at the least.
  bad.write("SIMPLE  =                    T / short and lying");
  bad.close();
  EXPECT_FALSE(OpenImageFile(path("bad.fits"), f, &why));
}

// A FITS header of these cards and nothing after it, as a hostile file may be.
QByteArray fitsHeaderOnly(std::initializer_list<std::pair<const char*, const char*>> cards) {
  // Each card is 80 characters: the key padded to 8, "= ", then the value right-aligned in 20
  // columns.
  QByteArray h;
  for (const auto& [key, value] : cards)
    h += (QByteArray(key).leftJustified(8, ' ') + "= " + QByteArray(value).rightJustified(20, ' '))
             .leftJustified(80, ' ');
  h += QByteArray("END").leftJustified(80, ' ');
  // Rounds up to whole 2880-byte blocks: six cards and END make 560 bytes, and (560 + 2879) / 2880
  // gives one block.
  return h.leftJustified((h.size() + 2879) / 2880 * 2880, ' ');
}

// A header alone may claim any image: nothing is made for data the file does not hold.
TEST_F(ImageFiles, AFitsHeaderWithoutItsDataIsRefusedBeforeTheImageIsMade) {
  QFile f(WToQt(path("header.fits")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The claim is 8000 x 8000 x 3 samples of 2 bytes, 384,000,000 bytes, in a file of 2880. The
  // heap bound of 4 MB below shows that no such buffer was tried.
  f.write(fitsHeaderOnly(
      {{"SIMPLE", "T"}, {"BITPIX", "16"}, {"NAXIS", "3"}, {"NAXIS1", "8000"}, {"NAXIS2", "8000"}, {"NAXIS3", "3"}}));
  f.close();
  ImageFile image;
  std::string why;
  brivo::testing::HeapPeakScope heap;
  EXPECT_FALSE(OpenImageFile(path("header.fits"), image, &why));
  EXPECT_EQ(why, "the FITS file's data are too few for the image size it claims");
  if (BRIVO_HEAP_PEAK) {
    EXPECT_LT(heap.Peak(), 4 << 20);
  }
}

// Headers cfitsio trusts, read by us first: 500 and 999 axes made it write past its table of axis lengths
// inside its open call, in the view and in the browser alike.
TEST_F(ImageFiles, FitsHeadersTheLibraryWouldTrustAreRefusedFirst) {
  // 4 is the smallest count above the accepted three; 999 is the largest whose axis keys still fit
  // the 8-character key field.
  for (const char* naxis : {"500", "999", "4"}) {
    QByteArray cards;
    std::vector<std::pair<QByteArray, QByteArray>> list = {{"SIMPLE", "T"}, {"BITPIX", "8"}, {"NAXIS", naxis}};
    // Every axis has length 1, so the image would be a single byte, and the block of zeros after
    // the header holds it. Neither size nor missing data can then be the cause of the refusal,
    // only the number of axes.
    for (int k = 1; k <= std::atoi(naxis); ++k) list.push_back({"NAXIS" + QByteArray::number(k), "1"});
    for (const auto& [key, value] : list)
      cards += (key.leftJustified(8, ' ') + "= " + value.rightJustified(20, ' ')).leftJustified(80, ' ');
    cards += QByteArray("END").leftJustified(80, ' ');
    cards = cards.leftJustified((cards.size() + 2879) / 2880 * 2880, ' ') + QByteArray(2880, '\0');
    QFile f(WToQt(path("axes.fits")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cards);
    f.close();
    ImageFile image;
    std::string why;
    EXPECT_FALSE(OpenImageFile(path("axes.fits"), image, &why)) << naxis;
    EXPECT_EQ(why, "the FITS image has more than three axes") << naxis;
    // The keyword reader is a separate way into the file, so it has to refuse the same headers
    // itself.
    FitsKeywords k;
    EXPECT_FALSE(ReadFitsKeywords(path("axes.fits"), k)) << naxis;
  }
}

// A gzip-compressed FITS file of a 64 x 48 image and 200 MB of padding (200 KB on disk): the library unpacked
// it whole before any check; now only the image is unpacked.
TEST_F(ImageFiles, AGzipCompressedFitsFileIsUnpackedOnlyAsFarAsItsImage) {
  PackedDib d = pattern(64, 48, 24);
  // Makes every pixel grey by copying its first byte to the other two. Stepping by 3 through the
  // whole buffer works because a row of 64 pixels is 192 bytes, already a multiple of 4, and so
  // has no padding.
  for (size_t i = 0; i < static_cast<size_t>(d.stride()) * 48; i += 3) d.bits()[i + 1] = d.bits()[i + 2] = d.bits()[i];
  FitsKeywords k;
  k.mono = true;
  k.object = "M42";
  ASSERT_EQ(WriteFitsImage(path("plain.fits"), d.get(), k), 0);
  QFile plain(WToQt(path("plain.fits")));
  ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
  const QByteArray bytes = plain.readAll();
  const std::string packed = WToUtf8(path("packed.fits"));
  gzFile g = gzopen(packed.c_str(), "wb1");
  gzwrite(g, bytes.constData(), static_cast<unsigned>(bytes.size()));
  const std::vector<char> zeros(1 << 20, 0);
  // The zeros follow the complete image in the same gzip stream. Unpacking all of it would take
  // 200 MB, far beyond the 8 MB allowed below.
  for (int m = 0; m < 200; ++m) gzwrite(g, zeros.data(), static_cast<unsigned>(zeros.size()));
  gzclose(g);
  ImageFile image;
  std::string why;
  brivo::testing::HeapPeakScope heap;
  ASSERT_TRUE(OpenImageFile(path("packed.fits"), image, &why)) << why;
  if (BRIVO_HEAP_PEAK) {
    EXPECT_LT(heap.Peak(), 8 << 20);
  }
  EXPECT_EQ(image.info.object, "M42");
  ImageFile back;
  ASSERT_TRUE(OpenImageFile(path("plain.fits"), back, &why)) << why;
  EXPECT_TRUE(samePixels(image.dib, back.dib));
}

// Opening an image takes its DIB and the view's pictures; what does not fit the budget is refused, with the
// sizes, before the library makes anything, in every format.
TEST_F(ImageFiles, AnImageBeyondTheMemoryBudgetIsRefusedWithItsSize) {
  PackedDib d = pattern(2000, 1000, 24);
  ASSERT_TRUE(SaveImageFile(path("big.png"), d.get(), nullptr, nullptr, 0, nullptr));
  ASSERT_TRUE(SaveImageFile(path("big.jpg"), d.get(), nullptr, nullptr, 0, nullptr));
  ASSERT_EQ(WriteFitsImage(path("big.fits"), d.get(), FitsKeywords{}), 0);
  // 6,000,000 bytes of DIB plus 2,000,000 pixels x (3 + 4) bytes for the two pictures make
  // 20,000,000.
  EXPECT_EQ(ImageOpenBytes(2000, 1000, 24), 2000u * 1000u * 10u);
  // 16 MB is 16,777,216 bytes, less than the 20,000,000 needed. The files are written before the
  // budget is lowered, so only reading is put to the test.
  inputguard::SetMemoryBudgetForTesting(uint64_t{16} << 20);
  for (const char* name : {"big.png", "big.jpg", "big.fits"}) {
    ImageFile f;
    std::string why;
    brivo::testing::HeapPeakScope heap;
    EXPECT_FALSE(OpenImageFile(path(name), f, &why)) << name;
    EXPECT_NE(why.find("the image of 2000 x 1000 pixels needs"), std::string::npos) << name << ": " << why;
    EXPECT_NE(why.find("more than the 16 MB allowed"), std::string::npos) << name << ": " << why;
    if (BRIVO_HEAP_PEAK) {
      EXPECT_LT(heap.Peak(), 4 << 20) << name;
    }
  }
  // 33,554,432 bytes are enough, so the same files now open; the refusals above came from the
  // budget and not from the files.
  inputguard::SetMemoryBudgetForTesting(uint64_t{32} << 20);
  for (const char* name : {"big.png", "big.jpg", "big.fits"}) {
    ImageFile f;
    std::string why;
    EXPECT_TRUE(OpenImageFile(path(name), f, &why)) << name << ": " << why;
  }
  inputguard::SetMemoryBudgetForTesting(0);
}

// The planes go straight into the picture: no copy of the samples as numbers, none of a plane.
TEST_F(ImageFiles, AFitsImageIsReadWithoutCopiesOfItsPlanes) {
  PackedDib d = pattern(1000, 800, 48);
  ASSERT_EQ(WriteFitsImage(path("big.fits"), d.get(), FitsKeywords{}), 0);
  // The picture is 6000 x 800 = 4,800,000 bytes. With the 4 MB allowance the limit is 8,994,304,
  // which a second full copy (9,600,000 in all) would pass.
  const int64_t picture = static_cast<int64_t>(d.stride()) * 800;
  brivo::testing::HeapPeakScope heap;
  std::string why;
  PackedDib back = ReadFitsImage(path("big.fits"), &why);
  ASSERT_TRUE(back) << why;
  EXPECT_TRUE(samePixels(back, d));
  if (BRIVO_HEAP_PEAK) {
    EXPECT_LT(heap.Peak(), picture + (4 << 20));
  }
}

TEST_F(ImageFiles, SerFramesThroughTheVideoLibrarysReader) {
  const WString p = path("a.ser");
  brinet::SerWriter w;
  ASSERT_TRUE(w.Open(WToUtf8(p), 4, 3));
  std::vector<uint8_t> rgb(brinet::Stride24(4) * 3);
  for (int frame = 0; frame < 3; ++frame) {
    // In frame 0 each byte equals its index, so the first pixel is red 0, green 1, blue 2. The top
    // row of three lies at row 2 of the bottom-up DIB, where those values are looked up.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(frame * 50 + static_cast<int>(i));
    ASSERT_TRUE(w.Write(rgb.data(), static_cast<uint32_t>(frame * 40)));
  }
  ASSERT_TRUE(w.Close());
  SerFile s;
  ASSERT_TRUE(s.Open(p));
  EXPECT_EQ(s.FrameCount(), 3);
  PackedDib f0 = s.ReadFrame(0);
  ASSERT_TRUE(f0);
  EXPECT_EQ(f0.width(), 4);
  // The top-left pixel: the writer's first RGB triple (red first), the DIB's blue first.
  const uint8_t* topLeft = f0.bits() + f0.stride() * 2;
  EXPECT_EQ(topLeft[2], 0);
  EXPECT_EQ(topLeft[0], 2);
  // The argument is a step, not a frame number: 1 moves on from frame 0. A negative value such as
  // ~2 names frame 2 directly.
  EXPECT_TRUE(s.ReadFrame(1));
  EXPECT_EQ(s.Index(), 1);
  EXPECT_TRUE(s.ReadFrame(SerFile::kPrevious));
  EXPECT_EQ(s.Index(), 0);
  EXPECT_FALSE(s.ReadFrame(SerFile::kPrevious));  // before the first
  EXPECT_TRUE(s.ReadFrame(~2));
  EXPECT_EQ(s.Index(), 2);
  EXPECT_FALSE(s.ReadFrame(1));  // after the last
  EXPECT_TRUE(LoadSerThumbnail(p));
  // A SER header takes 178 bytes. The 10 left after it are fewer than the 36 of one 4 x 3 RGB
  // frame, so not even the first can be read.
  QFile::resize(WToQt(p), 178 + 10);  // the header now lies about its frames
  EXPECT_FALSE(LoadSerThumbnail(p));
}

TEST(ImageFileFilters, EveryTypeOnceAndAllTogether) {
  const WString open = ImageFileFilter(false), save = ImageFileFilter(true);
  EXPECT_EQ(open.rfind(u"Image Files|", 0), 0u);
  const WString german = ImageFileFilter(false, u"Bilddateien", u"Alle Dateien");
  EXPECT_EQ(german.rfind(u"Bilddateien|", 0), 0u);
  // The expected ending is exactly 25 characters long, hence the number.
  EXPECT_EQ(german.substr(german.size() - 25), u"|Alle Dateien (*.*)|*.*||");
  EXPECT_NE(open.find(u"*.tif;*.tiff"), WString::npos);
  EXPECT_NE(open.find(u"SER (*.ser)"), WString::npos);
  EXPECT_EQ(save.find(u"SER"), WString::npos);
  EXPECT_EQ(save.find(u"DNG"), WString::npos);
  EXPECT_EQ(KindOfPath(u"x.FITS"), ImageFileKind::Fits);
  EXPECT_EQ(KindOfPath(u"x.ser"), ImageFileKind::Ser);
  EXPECT_EQ(KindOfPath(u"x.png"), ImageFileKind::Picture);
}

}  // namespace
