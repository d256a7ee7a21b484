#include "image_files.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <fitsio.h>
#include <inputguard/budget.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fits.h"
#include "map_loader.h"
#include "testing/heap_peak.h"

namespace {

// Every way a file can fail to open gives a reason; the program's FITS files open, and a bottom-up FITS file
// (the convention of other programs) is turned upright.
TEST(ImageFiles, UnreadableFilesSayWhyAndFitsFilesOpenUpright) {
  MapLoader ml;
  ml.insert("ids_filemissing", "missing", false);
  ml.insert("ids_fitsreadfail", "not our FITS", false);
  QTemporaryDir dir;
  QImage picture(8, 6, QImage::Format_RGB888);
  picture.fill(Qt::blue);
  for (int x = 0; x < 8; ++x) picture.setPixelColor(x, 0, Qt::red);  // the top row
  ASSERT_TRUE(picture.save(dir.filePath("whole.png")));
  QFile whole(dir.filePath("whole.png"));
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  const QByteArray bytes = whole.readAll();
  const auto write = [&dir](const char* name, const QByteArray& data) {
    QFile f(dir.filePath(name));
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
  };
  ASSERT_TRUE(write("cut.png", bytes.left(bytes.size() / 2)));
  ASSERT_TRUE(write("notes.jpg", "not an image at all"));
  ASSERT_TRUE(write("bad.fits", "SIMPLE  =                    T"));
  struct Case {
    const char* name;
    QString why;  // empty: any reason
  } failing[] = {{"gone.png", "missing"}, {"cut.png", {}}, {"notes.jpg", {}}, {"bad.fits", "not our FITS"}};
  for (const Case& c : failing) {
    QString why;
    EXPECT_TRUE(readImageFile(dir.filePath(c.name), &why).isNull()) << c.name;
    EXPECT_FALSE(why.isEmpty()) << c.name;
    if (!c.why.isEmpty()) {
      EXPECT_EQ(why.toStdString(), c.why.toStdString()) << c.name;
    }
  }

  // The program's own FITS file: rows top-down.
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  QByteArray packed;
  for (int y = 0; y < rgb.height(); ++y) packed.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), 8 * 3);
  const QString ours = dir.filePath("ours.fits");
  ASSERT_TRUE(CFits::io().write(ours.toUtf8().constData(), 8, 6, packed.constData(), 3, 8));
  QString why;
  const QImage opened = readImageFile(ours, &why);
  ASSERT_FALSE(opened.isNull()) << why.toStdString();
  EXPECT_EQ(opened.convertToFormat(QImage::Format_RGB888), rgb);

  // The same rows marked bottom-up: the first row written is the bottom one.
  const QString theirs = dir.filePath("theirs.fits");
  ASSERT_TRUE(CFits::io().write(theirs.toUtf8().constData(), 8, 6, packed.constData(), 3, 8));
  int status = 0;
  fitsfile* f = nullptr;
  ffopen(&f, theirs.toUtf8().constData(), READWRITE, &status);
  char bottomUp[] = "BOTTOM-UP";
  ffukys(f, "ROWORDER", bottomUp, nullptr, &status);
  ffclos(f, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(readImageFile(theirs, &why).convertToFormat(QImage::Format_RGB888), rgb.mirrored(false, true));
}

// Files whose headers claim images they cannot hold: refused from the header, before the image is made.
TEST(ImageFiles, HugeImagesClaimedByTinyFilesAreRefusedFromTheirHeaders) {
  MapLoader ml;
  ml.insert("ids_imagetoolarge", "too large", false);
  ml.insert("ids_fitsreadfail", "not our FITS", false);
  QTemporaryDir dir;
  const auto write = [&dir](const char* name, const QByteArray& data) {
    QFile f(dir.filePath(name));
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
  };
  // A PNG of 30000 × 30000 grey pixels, and one of 23000 × 23000 whose data are a few bytes.
  const auto be32 = [](uint32_t v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
  };
  const auto png = [&be32](uint32_t side, int idatBytes) {
    QByteArray f("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&f, &be32](const char* type, const QByteArray& body) {
      QByteArray c(type, 4);
      c += body;
      uint32_t crc = 0xFFFFFFFFu;  // PNG's CRC-32
      for (char byte : c) {
        crc ^= uint8_t(byte);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
      }
      crc ^= 0xFFFFFFFFu;
      f += be32(uint32_t(body.size())) + c + be32(crc);
    };
    QByteArray ihdr = be32(side) + be32(side);
    ihdr += QByteArray("\x08\x00\x00\x00\x00", 5);
    chunk("IHDR", ihdr);
    chunk("IDAT", QByteArray(idatBytes, 0));
    chunk("IEND", {});
    return f;
  };
  ASSERT_TRUE(write("bomb.png", png(30000, 64)));
  ASSERT_TRUE(write("thin.png", png(23000, 64)));
  // A tiny JPEG that claims 23000 × 23000.
  QImage small(8, 8, QImage::Format_RGB888);
  small.fill(Qt::gray);
  QByteArray jpeg;
  {
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    ASSERT_TRUE(small.save(&b, "JPEG"));
  }
  const int sof = jpeg.indexOf("\xff\xc0");
  ASSERT_GT(sof, 0);
  jpeg[sof + 5] = char(23000 >> 8), jpeg[sof + 6] = char(23000 & 0xFF), jpeg[sof + 7] = jpeg[sof + 5],
             jpeg[sof + 8] = jpeg[sof + 6];
  ASSERT_TRUE(write("bomb.jpg", jpeg));
  // A FITS header of 8000 × 8000 × 3 16-bit samples and no data.
  QByteArray fits;
  for (const char* card :
       {"SIMPLE  =                    T", "BITPIX  =                   16", "NAXIS   =                    3",
        "NAXIS1  =                 8000", "NAXIS2  =                 8000", "NAXIS3  =                    3", "END"})
    fits += QByteArray(card).leftJustified(80, ' ');
  ASSERT_TRUE(write("header.fits", fits.leftJustified(2880, ' ')));
  for (const char* name : {"bomb.png", "thin.png", "bomb.jpg", "header.fits"}) {
    QString why;
    brivo::testing::HeapPeakScope heap;
    EXPECT_TRUE(readImageFile(dir.filePath(name), &why).isNull()) << name;
    EXPECT_EQ(why.toStdString(), std::string(name) == "header.fits" ? "not our FITS" : "too large") << name;
    if (BRIVO_HEAP_PEAK) {
      EXPECT_LT(heap.Peak(), 4 << 20) << name;
    }
  }
}

// A FITS header of 500 or 999 axes made cfitsio write past its table of axis lengths inside its open call; a
// gzip-compressed file of a small image and much padding was unpacked whole. Both are read by us first now.
TEST(ImageFiles, FitsHeadersAndPackingAreCheckedBeforeTheLibraryReadsThem) {
  MapLoader ml;
  ml.insert("ids_fitsreadfail", "not our FITS", false);
  QTemporaryDir dir;
  for (int naxis : {500, 999}) {
    QByteArray fits;
    fits += QByteArray("SIMPLE  =                    T").leftJustified(80, ' ');
    fits += QByteArray("BITPIX  =                    8").leftJustified(80, ' ');
    fits += ("NAXIS   = " + QByteArray::number(naxis).rightJustified(20, ' ')).leftJustified(80, ' ');
    for (int k = 1; k <= naxis; ++k)
      fits += (("NAXIS" + QByteArray::number(k)).leftJustified(8, ' ') + "=                    1").leftJustified(80, ' ');
    fits += QByteArray("END").leftJustified(80, ' ');
    fits = fits.leftJustified((fits.size() + 2879) / 2880 * 2880, ' ') + QByteArray(2880, '\0');
    QFile f(dir.filePath("axes.fits"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(fits);
    f.close();
    QString why;
    EXPECT_TRUE(readImageFile(dir.filePath("axes.fits"), &why).isNull()) << naxis;
    EXPECT_EQ(why.toStdString(), "not our FITS") << naxis;
  }
  std::vector<uint8_t> grey(64 * 48);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i);
  const QString plain = dir.filePath("plain.fits");
  ASSERT_TRUE(CFits::io().write(plain.toUtf8().constData(), 64, 48, grey.data(), 1, 8));
  QFile in(plain);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray bytes = in.readAll();
  const QByteArray packed = dir.filePath("packed.fits").toUtf8();
  gzFile g = gzopen(packed.constData(), "wb1");
  gzwrite(g, bytes.constData(), unsigned(bytes.size()));
  const std::vector<char> zeros(1 << 20, 0);
  for (int m = 0; m < 200; ++m) gzwrite(g, zeros.data(), unsigned(zeros.size()));
  gzclose(g);
  QString why;
  brivo::testing::HeapPeakScope heap;
  const QImage image = readImageFile(QString::fromUtf8(packed), &why);
  ASSERT_FALSE(image.isNull()) << why.toStdString();
  if (BRIVO_HEAP_PEAK) {
    EXPECT_LT(heap.Peak(), 8 << 20);
  }
  EXPECT_EQ(image, readImageFile(plain, &why));
}

// Opening an image takes the decoded picture, the view's copy and a 32-bit picture for scaled drawing: what
// does not fit the memory budget is refused with its size before it is decoded.
TEST(ImageFiles, AnImageBeyondTheMemoryBudgetIsRefusedWithItsSize) {
  MapLoader ml;
  ml.insert("ids_imagetoomuchmemory", "%1 x %2 needs %3, allowed %4", false);
  QTemporaryDir dir;
  QImage picture(2000, 1000, QImage::Format_RGB888);
  picture.fill(Qt::darkCyan);
  ASSERT_TRUE(picture.save(dir.filePath("big.png")));
  std::vector<uint8_t> rgb(size_t(2000) * 1000 * 3, 7);
  ASSERT_TRUE(CFits::io().write(dir.filePath("big.fits").toUtf8().constData(), 2000, 1000, rgb.data(), 3, 8));
  inputguard::SetMemoryBudgetForTesting(uint64_t{16} << 20);
  for (const char* name : {"big.png", "big.fits"}) {
    QString why;
    brivo::testing::HeapPeakScope heap;
    EXPECT_TRUE(readImageFile(dir.filePath(name), &why).isNull()) << name;
    EXPECT_TRUE(why.startsWith("2000 x 1000 needs ")) << name << ": " << why.toStdString();
    EXPECT_TRUE(why.endsWith(", allowed 16 MB")) << name << ": " << why.toStdString();
    if (BRIVO_HEAP_PEAK) {
      EXPECT_LT(heap.Peak(), 4 << 20) << name;
    }
  }
  inputguard::SetMemoryBudgetForTesting(uint64_t{64} << 20);
  for (const char* name : {"big.png", "big.fits"}) {
    QString why;
    EXPECT_FALSE(readImageFile(dir.filePath(name), &why).isNull()) << name << ": " << why.toStdString();
  }
  inputguard::SetMemoryBudgetForTesting(0);
}

// A FITS file's planes are read into the interleaved buffer itself, not into a copy of each plane first.
TEST(ImageFiles, FitsPlanesAreReadWithoutACopyOfEach) {
  QTemporaryDir dir;
  const QString path = dir.filePath("planes.fits");
  std::vector<uint16_t> samples(size_t(1000) * 800 * 3);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16_t(i * 7);
  ASSERT_TRUE(CFits::io().write(path.toUtf8().constData(), 1000, 800, samples.data(), 3, 16));
  int w = 0, h = 0, channels = 0, bitpix = 0;
  brivo::testing::HeapPeakScope heap;
  unsigned char* px = CFits::io().read(path.toUtf8().constData(), &w, &h, &channels, &bitpix);
  ASSERT_NE(px, nullptr);
  const int64_t buffer = int64_t(samples.size()) * 2;
  if (BRIVO_HEAP_PEAK) {
    EXPECT_LT(heap.Peak(), buffer + (4 << 20));
  }
  EXPECT_EQ(std::memcmp(px, samples.data(), size_t(buffer)), 0);
  std::free(px);
}

}  // namespace
