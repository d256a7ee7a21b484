// The layer blob byte for byte, its reader's checks, and the round trip through JPEG, PNG and TIFF files.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <exiv2/exiv2.hpp>
#include <functional>

#include "exiv2_manager.h"
#include "layer_blob.h"
#include "mounted_folder.h"
#include "shape_factory.h"
#include "shapes.h"
#include "test_support.h"

namespace {

int32_t le32(const QByteArray& b, int at) {
  uint32_t u = 0;
  // Each byte goes through uint8_t first: a plain char may be signed, and 0xff would then spread
  // ones over the higher bytes. The caller must make sure that four bytes exist from at on.
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return static_cast<int32_t>(u);
}

void put32(QByteArray& b, int at, int32_t v) {
  // The inverse of le32, low byte first. The shift works on the unsigned value, so negative
  // numbers are written in two's complement.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
}

double lef64(const QByteArray& b, int at) {
  double v;
  // Copied because at need not be aligned for a double. The bytes are taken in the host's order,
  // so the tests expect a little-endian machine.
  std::memcpy(&v, b.constData() + at, 8);
  return v;
}

// Builds a shape as a user would, one setPt at a time, so the shape's own constraints and derived
// points apply. A null text leaves the shape's text alone, and bar counts for a scale bar only.
// The caller owns the result.
HvShape* make(int type, const QList<QPointF>& pts, const QString& text = QString(), double bar = 0) {
  HvShape* s = HvShapeFactory::createShape(type);
  if (type == eScaleBar) static_cast<HvScaleBar*>(s)->m_length = bar;
  for (const QPointF& p : pts) s->setPt(s->ptCount(), p);
  if (!text.isNull()) s->setText(text);
  return s;
}

// One shape of every stored kind, with a few variations.
QList<HvShape*> everyKind() {
  // The order is part of the tests: they pick shapes by index (3 the rectangle, 11 the text, 14
  // the vertical, 22 the two circles by three points, 23 the scale bar), add up record offsets,
  // and expect the scale bar last. A new kind changes those numbers and the golden files too.
  QList<HvShape*> l;
  l << make(ePoint, {{12.9, -3.7}});
  l << make(eAngle, {{10, 0}, {0, 0}, {0, 10}});
  l << make(e4PtAngle, {{0, 0}, {10, 0}, {0, 5}, {0, 15}});
  l << make(eRect, {{10, 10}, {40, 30}});
  l << make(eEllipse, {{0, 0}, {100, 60}});
  l << make(eHLine, {{10, 20}, {50, 20}});
  l << make(eVLine, {{20, 10}, {20, 50}});
  l << make(eArbLine, {{0, 0}, {30, 40}});
  l << make(eArrow, {{0, 0}, {100, 0}});
  l << make(ePolygon, {{0, 0}, {10, 0}, {0, 10}});
  l << make(eCurve, {{0, 0}, {3, 4}, {6, 0}, {9, 4}});
  l << make(eText, {{10, 10}, {110, 40}}, "abc");
  l << make(eParallel, {{0, 0}, {100, 0}, {0, 20}, {100, 20}});
  l << make(eTwoParallels, {{0, 0}, {100, 0}, {0, 10}, {100, 10}, {0, 50}, {100, 50}, {0, 70}, {100, 70}});
  l << make(eVertical, {{0, 0}, {100, 0}, {30, 40}});
  l << make(e4PtVertical, {{0, 0}, {100, 0}, {50, 10}, {50, 50}});
  l << make(eCircle, {{10, 10}, {13, 14}});
  l << make(e2PtCircle, {{0, 0}, {6, 8}});
  l << make(e3PtCircle, {{0, 0}, {10, 0}, {0, 10}});
  l << make(eAnnulus, {{0, 0}, {3, 4}, {0, 10}});
  l << make(eArc, {{110, 100}, {100, 90}, {90, 100}});
  l << make(eTwoCircles, {{0, 0}, {3, 4}, {20, 0}, {20, 6}});
  l << make(e3PtTwoCircles, {{0, 0}, {10, 0}, {0, 10}, {30, 0}, {40, 0}, {30, 10}});
  l << make(eScaleBar, {{100, 100}}, QString(), 250);
  // Fractions, a wide pen and a half-transparent colour are here to show what the blob keeps and
  // what it drops.
  l[3]->setLabelDiff({5.7, -8.2});
  l[3]->setWidth(3);
  l[4]->setColor(QColor(1, 2, 3, 128));
  return l;
}

// Turns shapes into the objects a read-back is expected to give, by applying the losses of the
// format to them.
QList<LayerObject> objectsOf(const QList<HvShape*>& shapes) {
  QList<LayerObject> o = HvExiv2Manager::toObjects(shapes);
  for (LayerObject& x : o) {
    // Truncation goes toward zero, as in the blob: -3.7 becomes -3, where floor would give -4.
    for (QPointF& p : x.pts) p = QPointF(std::trunc(p.x()), std::trunc(p.y()));
    // A text has no label: its label fields hold its first point.
    x.labelDiff = x.type == eText ? QPointF() : QPointF(std::trunc(x.labelDiff.x()), std::trunc(x.labelDiff.y()));
    x.derived.clear();
  }
  return o;
}

class Layer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The frame size is static and outlives a test, so it is set again before any shape is built.
    HvShape::m_fW = 1920;
    HvShape::m_fH = 1080;
    shapes = everyKind();
  }
  void TearDown() override { qDeleteAll(shapes); }
  TestHost host;
  QList<HvShape*> shapes;
};

QByteArray readFile(const QString& path) {
  // A missing file gives an empty array, so a comparison with it fails as an ordinary mismatch.
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST_F(Layer, HeaderAndPointRecordByteForByte) {
  HvShape* p = make(ePoint, {{12.9, -3.7}});
  p->setColor(QColor(0x11, 0x22, 0x33));
  p->setWidth(2);
  p->setLabelDiff({4.9, -1.2});
  const QByteArray blob = HvExiv2Manager::getMeasureData({p}, 1234.5);
  delete p;
  // 192 bytes of headers and one point record of 201; the same 393 must stand in the size field at
  // offset 32.
  ASSERT_EQ(blob.size(), 192 + 201);
  EXPECT_EQ(blob.left(16), QByteArray::fromHex("e102a12ecf6bae4f90a77208805eade6"));
  // The digest covers everything from byte 32 on, so neither itself nor the 16 bytes before it.
  // The size field is inside.
  EXPECT_EQ(blob.mid(16, 16), QCryptographicHash::hash(blob.mid(32), QCryptographicHash::Md5));
  EXPECT_EQ(le32(blob, 32), 393);
  EXPECT_EQ(le32(blob, 36), 1);
  EXPECT_EQ(le32(blob, 40), -1);
  EXPECT_EQ(le32(blob, 44), 0);
  EXPECT_EQ(lef64(blob, 48), 1234.5);
  EXPECT_EQ(le32(blob, 56), 1);
  EXPECT_EQ(le32(blob, 60), 1);
  EXPECT_EQ(blob.mid(64, 128), QByteArray(128, '\0'));
  const QByteArray r = blob.mid(192);
  QByteArray expected;
  auto put = [&](int32_t v) {
    for (int i = 0; i < 4; ++i) expected.append(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff));
  };
  // The point (12.9, -3.7) is expected as (12, -3), twice. The parts add up to the record: 28
  // bytes here, 16 for the pen, 16 zeros, 1, 8 for the label offset and 128 zeros make 197, and
  // the 4-byte body brings it to 201. The later tests use 197 as the start of each body.
  put(201), put(0), put(12), put(-3), put(12), put(-3), put(1);
  put(0), put(2), put(1), put(0x00332211);  // pen: solid, width, 1, colour 0x00BBGGRR
  expected.append(QByteArray(16, '\0'));
  expected.append('\x01');
  put(4), put(-1);  // label offset, truncated toward zero
  expected.append(QByteArray(128, '\0'));
  put(12);
  EXPECT_EQ(r.toHex(), expected.toHex());
}

TEST_F(Layer, RecordSizesAndBodies) {
  const QByteArray blob = HvExiv2Manager::getMeasureData(shapes, 0);
  // One size per shape, in the order of everyKind. Polygon and curve grow by 8 bytes a point: 24
  // for three points, 32 for four. The text is 197 + 100 + 4 + 8 = 309 for its four two-byte
  // units.
  const QList<int> sizes = {201, 221, 230, 225, 225, 225, 225, 225, 225, 201 + 24, 201 + 32, 309,
                            297, 297, 297, 297, 269, 269, 269, 269, 269, 269,      269,      229};
  int at = 192, total = 192;
  for (int s : sizes) total += s;
  ASSERT_EQ(blob.size(), total);
  EXPECT_EQ(HvExiv2Manager::getMeasureSize(shapes), total - 36);
  for (int i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(le32(blob, at), sizes[i]) << i;
    at += sizes[i];
  }
  // The text: n = 4 units, the NUL included, little-endian.
  const int text = 192 + 201 + 221 + 230 + 6 * 225 + 225 + 233;
  // The offset steps over the eleven records before the text: three of their own size, six of 225,
  // the polygon with 225 and the curve with 233, which puts it at 2652.
  EXPECT_EQ(le32(blob, text + 4), 7);
  EXPECT_EQ(le32(blob, text + 24), 0);
  EXPECT_EQ(le32(blob, text + 197 + 100), 4);
  EXPECT_EQ(blob.mid(text + 197 + 104, 8), QByteArray("a\0b\0c\0\0\0", 8));
  // The vertical: point count 4, slot 3 its foot (30, 0).
  const int vertical = text + 309 + 297 * 2;
  EXPECT_EQ(le32(blob, vertical + 197), 2);
  EXPECT_EQ(le32(blob, vertical + 197 + 4), 4);
  // A slot is two 32-bit numbers and the slots start 8 bytes into the body, so slot 3 begins at 8
  // + 3 * 8. Three points were set; the fourth slot carries the foot that HvVertical derives.
  EXPECT_EQ(le32(blob, vertical + 197 + 8 + 24), 30);
  EXPECT_EQ(le32(blob, vertical + 197 + 8 + 28), 0);
  EXPECT_EQ(le32(blob, vertical + 197 + 76), 2);  // second pen dotted
  // The scale bar at resolution 0: real length 0, pixel length 250.
  const int bar = total - 229;
  EXPECT_EQ(le32(blob, bar + 4), 15);
  // Without a calibration there is no real length to store, so the pixel length beside it is what
  // preserves the bar.
  EXPECT_EQ(lef64(blob, bar + 197 + 12), 0.0);
  EXPECT_EQ(le32(blob, bar + 197 + 20), 250);
}

TEST_F(Layer, GoldenBlobsAndReadBack) {
  struct Golden {
    const char* name;
    double resolution;
  };
  for (const Golden g : {Golden{"every_kind_uncalibrated.bin", 0}, Golden{"every_kind_1e6.bin", 1e6}}) {
    const QByteArray blob = HvExiv2Manager::getMeasureData(shapes, g.resolution);
    const QString path = QString(MEASURE_GOLDEN_DIR) + "/" + g.name;
    // With this variable set, the golden file is overwritten before it is compared, so the
    // comparison has nothing old left to catch and the current output becomes the reference.
    if (qEnvironmentVariableIsSet("MEASURE_WRITE_GOLDEN")) {
      QDir().mkpath(MEASURE_GOLDEN_DIR);
      // The file object lives in this block, so it is closed and flushed before readFile opens the
      // same path.
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(blob);
    }
    EXPECT_EQ(readFile(path), blob) << g.name;
    // A value that no case uses, so a resolution that decode failed to set would show.
    double res = -5;
    QList<LayerObject> back;
    ASSERT_EQ(layer_blob::decode(blob, res, back), LayerStatus::kOk);
    EXPECT_EQ(res, g.resolution);
    QList<LayerObject> want = objectsOf(shapes);
    // The scale bar comes back from the real length times the resolution.
    ASSERT_EQ(back.size(), want.size());
    for (int i = 0; i < want.size(); ++i) {
      if (want[i].type == eScaleBar) {
        EXPECT_NEAR(back[i].barLength, 250, 1e-9);
      }
      // The length was compared with a tolerance above, since it passes through a division and a
      // multiplication; copying it lets the exact comparison below judge the other fields.
      back[i].barLength = want[i].barLength;
      // The label fields of a text record hold its first point, so what was read there is cleared
      // to match objectsOf.
      if (back[i].type == eText) back[i].labelDiff = QPointF();
      EXPECT_EQ(back[i], want[i]) << "record " << i << " type " << want[i].type;
    }
  }
}

TEST_F(Layer, ShapesComeBackWithTheirOwnDefaults) {
  // The dash does not survive the trip: the rectangle is expected back solid, just as the alpha of
  // 128 on the ellipse comes back as 255.
  shapes[3]->setStyle(ePenDash);
  double res = 0;
  QList<LayerObject> objects;
  ASSERT_EQ(layer_blob::decode(HvExiv2Manager::getMeasureData(shapes, 0), res, objects), LayerStatus::kOk);
  QList<HvShape*> back = HvExiv2Manager::extractShapes(objects);
  ASSERT_EQ(back.size(), shapes.size());
  EXPECT_EQ(back[0]->getPt(0), QPointF(12, -3));
  EXPECT_EQ(back[3]->style(), ePenSolid);
  EXPECT_EQ(back[3]->labelDiff(), QPointF(5, -8));
  EXPECT_EQ(back[4]->color(), QColor(1, 2, 3, 255));
  EXPECT_EQ(back[11]->getText(), "abc");
  EXPECT_EQ(back[14]->ptCount(), 3);  // the vertical's foot is derived again
  EXPECT_DOUBLE_EQ(back[14]->getDistance(), 40);
  // The circle through (0,0), (10,0), (0,10) has its centre at (5,5), the other one at (35,5),
  // hence 30. The value is right only if all six points came back in order.
  EXPECT_DOUBLE_EQ(back[22]->getDistance(), 30);
  EXPECT_DOUBLE_EQ(back[23]->getLength(), 250);
  qDeleteAll(back);
}

TEST_F(Layer, EmptyListsAndCrossLines) {
  double res = 0;
  QList<LayerObject> out;
  const QByteArray empty = HvExiv2Manager::getMeasureData({}, 5000);
  // No shapes leaves the bare 192 bytes of headers, which still carry the resolution.
  EXPECT_EQ(empty.size(), 192);
  EXPECT_EQ(layer_blob::decode(empty, res, out), LayerStatus::kOk);
  EXPECT_EQ(res, 5000);
  EXPECT_TRUE(out.isEmpty());
  HvShape* cross = make(eCrossHLine, {{0, 50}, {1919, 50}});
  // A cross line is left out of the layer, so the shape count at offset 56 stays 0.
  EXPECT_EQ(le32(HvExiv2Manager::getMeasureData({cross}, 0), 56), 0);
  delete cross;
}

// Damaged blobs give the shapes they hold, read while their records fit, and nothing is read past the end.
TEST_F(Layer, ReaderKeepsTheShapesADamagedBlobHolds) {
  const QByteArray good = HvExiv2Manager::getMeasureData(shapes, 1e6);
  double unused = 0;
  QList<LayerObject> whole;
  ASSERT_EQ(layer_blob::decode(good, unused, whole), LayerStatus::kOk);
  const int all = static_cast<int>(whole.size());
  // Where the final record starts; a cut at this point removes it whole, without leaving a
  // fragment.
  const int last = static_cast<int>(good.size()) - 229;  // the last record: the scale bar
  // Makes size and digest agree with the damaged bytes, so that the damage itself is the only
  // thing wrong. The size goes in first because the digest covers it. The blob is passed by value,
  // so the good one is not changed.
  auto reseal = [](QByteArray b) {
    put32(b, 32, static_cast<int32_t>(b.size()));
    b.replace(16, 16, QCryptographicHash::hash(b.mid(32), QCryptographicHash::Md5));
    return b;
  };
  struct Case {
    const char* what;
    QByteArray blob;
    LayerStatus status;
    int shapes;
  };
  QByteArray flipped = good;
  // Byte 300 is offset 108 of the first record, within its run of zeros from 69 to 196. No shape
  // changes, and just the digest disagrees.
  flipped[300] = static_cast<char>(flipped[300] ^ 0x40);
  QByteArray guid = good;
  guid[0] = 'x';
  QByteArray hugeCount = good;
  // The largest 32-bit count. At 8 bytes a point the product no longer fits in 32 bits, so the
  // reader has to bound the count before it trusts such a size.
  const int32_t many = 0x7fffffff;
  put32(hugeCount, 56, many);
  QByteArray hugePolygon = good;
  const int polygon = 192 + 201 + 221 + 230 + 6 * 225;
  put32(hugePolygon, polygon + 197, many);
  QByteArray badSlots = good;
  const int parallel = polygon + 225 + 233 + 309;
  // One more than the eight points of the two parallels, the largest of the kinds with this body.
  const int32_t nine = 9;
  put32(badSlots, parallel + 197 + 4, nine);
  QByteArray oneMore = good, fiveMore = good;
  put32(oneMore, 56, all + 1);
  put32(fiveMore, 56, all + 5);
  QByteArray lyingSize = good;
  put32(lyingSize, 32, 1 << 30);
  // A wrong digest, size field or leading bytes still gives kOk with all the shapes. A record that
  // does not fit ends the reading and keeps those before it: nine before the polygon, twelve
  // before the parallel. A cut to 100 bytes still holds the resolution at offset 48, while 40
  // bytes end before it and count as not ours.
  const QList<Case> cases = {
      {"digest", flipped, LayerStatus::kOk, all},
      {"size", lyingSize, LayerStatus::kOk, all},
      {"version", guid, LayerStatus::kOk, all},
      {"cut tail", good.left(good.size() - 1), LayerStatus::kTruncated, all - 1},
      {"cut record", reseal(good.left(good.size() - 10)), LayerStatus::kTruncated, all - 1},
      {"cut before a record", good.left(last), LayerStatus::kTruncated, all - 1},
      {"headers only", good.left(100), LayerStatus::kTruncated, 0},
      {"one more", oneMore, LayerStatus::kTruncated, all},
      {"five more", fiveMore, LayerStatus::kTruncated, all},
      {"count", reseal(hugeCount), LayerStatus::kTruncated, all},
      {"polygon count", reseal(hugePolygon), LayerStatus::kTruncated, 9},
      {"parallel slots", reseal(badSlots), LayerStatus::kTruncated, 12},
      {"short", good.left(40), LayerStatus::kNotOurs, 0},
  };
  for (const Case& c : cases) {
    double res = -1;
    QList<LayerObject> out;
    EXPECT_EQ(layer_blob::decode(c.blob, res, out), c.status) << c.what;
    EXPECT_EQ(out.size(), c.shapes) << c.what;
    // The shapes must be the first ones of the undamaged list, unchanged, and not merely the right
    // number of them.
    EXPECT_EQ(out, whole.mid(0, c.shapes)) << c.what;
    // A refused blob must leave the caller's resolution as it was; one that was cut short still
    // delivers it.
    EXPECT_EQ(res, c.status == LayerStatus::kNotOurs ? -1 : 1e6) << c.what;
  }
  QList<LayerObject> out;
  double res = 0;
  EXPECT_EQ(layer_blob::decodeMakerNote(QByteArray(16, 'a'), res, out), LayerStatus::kNotOurs);
}

namespace {

void writeCameraExif(const QString& path) {
  auto image = Exiv2::ImageFactory::open(path.toStdString());
  // The existing metadata is read first, because writeMetadata stores the whole set held in
  // memory.
  image->readMetadata();
  Exiv2::ExifData& exif = image->exifData();
  exif["Exif.Image.Make"] = "Brivo";
  exif["Exif.Image.Model"] = "XCAM1080";
  exif["Exif.Photo.ExposureTime"] = Exiv2::Rational(1, 250);
  image->writeMetadata();
}

QString exifString(const QString& path, const char* key) {
  auto image = Exiv2::ImageFactory::open(path.toStdString());
  image->readMetadata();
  auto it = image->exifData().findKey(Exiv2::ExifKey(key));
  // A lost tag gives a null string, which then fails the comparison instead of throwing.
  return it == image->exifData().end() ? QString() : QString::fromStdString(it->toString());
}

}  // namespace

TEST_F(Layer, FileRoundTripKeepsTheCameraExif) {
  QTemporaryDir dir;
  QImage img(64, 48, QImage::Format_RGB32);
  img.fill(Qt::darkGray);
  for (const char* suffix : {"jpg", "png", "tif"}) {
#ifdef BRIVO_SANITIZE_ADDRESS
    // Qt's JPEG plugin makes the leak checker's own thread crash at exit; the plain build covers JPEG.
    if (QString(suffix) == "jpg") continue;
#endif
    const QString path = dir.filePath(QString("shot.") + suffix);
    ASSERT_TRUE(img.save(path));
    // The tags go in before the layer, so the save has to merge with Exif data that is already
    // there.
    writeCameraExif(path);
    const LayerSaveResult r = HvExiv2Manager::sharedInstance().save(path, 1e6, shapes);
    EXPECT_EQ(r.status, LayerSaveResult::kSaved) << suffix;
    EXPECT_EQ(exifString(path, "Exif.Image.Make"), "Brivo") << suffix;
    EXPECT_EQ(exifString(path, "Exif.Photo.ExposureTime"), "1/250") << suffix;
    double res = 0;
    QList<HvShape*> back = HvExiv2Manager::sharedInstance().load(path, res);
    EXPECT_EQ(res, 1e6) << suffix;
    ASSERT_EQ(back.size(), shapes.size()) << suffix;
    QList<LayerObject> a = objectsOf(back), b = objectsOf(shapes);
    for (int i = 0; i < a.size(); ++i) {
      // The bar length is a rounded product after the reload, so it is taken out of the exact
      // comparison on both sides.
      a[i].barLength = b[i].barLength = 0;
      EXPECT_EQ(a[i], b[i]) << suffix << " " << i;
    }
    qDeleteAll(back);
    EXPECT_FALSE(QImage(path).isNull()) << suffix;  // the pixels are still there
  }
}

TEST_F(Layer, TooLargeForJpegIsRefusedBeforeWriting) {
  QList<QPointF> many;
  // 9000 points of 8 bytes are 72000 bytes, more than the 65535 a JPEG segment can hold. Column
  // and row keep the points distinct and inside the frame.
  for (int i = 0; i < 9000; ++i) many << QPointF(i % 1900, i / 1900);
  QList<HvShape*> big = {make(ePolygon, many)};
  QTemporaryDir dir;
  QImage img(32, 32, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (const char* suffix : {"jpg", "png"}) {
    const QString path = dir.filePath(QString("big.") + suffix);
    const LayerSaveResult r = HvExiv2Manager::sharedInstance().saveImage(img, path, 0, big, true);
    EXPECT_EQ(r.status, LayerSaveResult::kTooLarge) << suffix;
    EXPECT_FALSE(r.messageKey().isEmpty());
    // The refusal has to come before the image is written; otherwise a picture without its layer
    // would remain.
    EXPECT_FALSE(QFile::exists(path)) << suffix;
  }
  // TIFF holds the Exif in the file itself: no such limit.
  const QString tif = dir.filePath("big.tif");
  EXPECT_EQ(HvExiv2Manager::sharedInstance().saveImage(img, tif, 0, big, true).status, LayerSaveResult::kSaved);
  double res = 0;
  QList<HvShape*> back = HvExiv2Manager::sharedInstance().load(tif, res);
  ASSERT_EQ(back.size(), 1);
  EXPECT_EQ(back[0]->ptCount(), 9000);
  qDeleteAll(back);
  qDeleteAll(big);
}

TEST_F(Layer, BurnCommitsOnlyAfterTheFileWasWritten) {
  QImage img(200, 150, QImage::Format_RGB32);
  img.fill(Qt::white);
  QList<HvShape*> one = {make(eArbLine, {{10, 75}, {190, 75}})};
  one[0]->setWidth(3);
  QImage burnt;
  QTemporaryDir dir;
  // The folder does not exist, so the image cannot be written, and the burnt picture must not be
  // handed out either.
  const LayerSaveResult bad =
      HvExiv2Manager::sharedInstance().saveImage(img, dir.filePath("nodir/x.png"), 0, one, false, -1, &burnt);
  EXPECT_EQ(bad.status, LayerSaveResult::kImageNotWritten);
  EXPECT_TRUE(burnt.isNull());
  const QString path = dir.filePath("burnt.png");
  EXPECT_TRUE(HvExiv2Manager::sharedInstance().saveImage(img, path, 0, one, false, -1, &burnt).ok());
  ASSERT_FALSE(burnt.isNull());
  // The pixel lies in the middle of the three-pixel line at y 75, so it shows the shape's red both
  // in the returned image and in the file.
  EXPECT_EQ(QColor(burnt.pixel(100, 75)), QColor(Qt::red));
  EXPECT_EQ(QColor(QImage(path).pixel(100, 75)), QColor(Qt::red));
  EXPECT_EQ(QColor(img.pixel(100, 75)), QColor(Qt::white));  // the caller's image is untouched
  EXPECT_TRUE(one[0]->focused());
  qDeleteAll(one);
}

TEST_F(Layer, UnreadableFilesGiveNothing) {
  // An arbitrary start value: a failed load must not touch the caller's resolution.
  double res = 7;
  EXPECT_TRUE(HvExiv2Manager::sharedInstance().load("/nonexistent/file.jpg", res).isEmpty());
  EXPECT_EQ(res, 7);
  EXPECT_EQ(HvExiv2Manager::sharedInstance().save("/nonexistent/file.jpg", 5, shapes).status,
            LayerSaveResult::kMetadataFailed);
  // No shapes and no resolution means there is nothing to store, and that answer comes even for a
  // path that cannot be opened.
  EXPECT_EQ(HvExiv2Manager::sharedInstance().save("/nonexistent/file.jpg", 0, {}).status, LayerSaveResult::kNothing);
}

// A save that cannot be finished (a full disk, a read-only folder) keeps the file it would have replaced, byte
// for byte, and leaves nothing else behind; one that can leaves just its file.
TEST_F(Layer, FailedSavesKeepTheOldFileAndLeaveNoPartialOne) {
  QImage small(16, 16, QImage::Format_RGB32);
  small.fill(Qt::darkGreen);
  QImage big(800, 600, QImage::Format_RGB32);
  for (int y = 0; y < big.height(); ++y)
    for (int x = 0; x < big.width(); ++x) big.setPixel(x, y, qRgb((x * 7 + y * 13) & 255, (x * y) & 255, (x ^ y) & 255));
  auto& exiv = HvExiv2Manager::sharedInstance();
  struct Case {
    const char* name;
    std::function<LayerSaveResult(const QString& path)> save;
  };
  // The lambdas hold references to the locals of this test and must not outlive it. The two image
  // saves stand before the layer save, which the size check at the end depends on.
  const Case saves[] = {
      {"image with its layer", [&](const QString& p) { return exiv.saveImage(big, p, 2.5, shapes, true, 100); }},
      {"image with burnt shapes", [&](const QString& p) { return exiv.saveImage(big, p, 0, shapes, false, 100); }},
      {"layer into the file", [&](const QString& p) { return exiv.save(p, 2.5, shapes); }},
  };
  for (const bool readOnly : {false, true}) {
    for (const Case& c : saves) {
      const std::string what = std::string(readOnly ? "read-only: " : "full: ") + c.name;
      MountedFolder folder;
      // Where the folder cannot be set up, the whole test is skipped, not just this case.
      if (!folder.ok()) GTEST_SKIP() << folder.why.toStdString();
      const QString kept = folder.file("kept.png");
      ASSERT_TRUE(small.save(kept));
      QFile in(kept);
      ASSERT_TRUE(in.open(QIODevice::ReadOnly));
      const QByteArray before = in.readAll();
      in.close();
      // The old file has to be in place and its bytes read before the folder is filled or locked.
      ASSERT_TRUE(readOnly ? folder.makeReadOnly() : folder.fill());
      EXPECT_FALSE(c.save(kept).ok()) << what;
      ASSERT_TRUE(in.open(QIODevice::ReadOnly));
      EXPECT_EQ(in.readAll(), before) << what;
      in.close();
      EXPECT_FALSE(c.save(folder.file("new.png")).ok()) << what;
      // The exact listing also catches a temporary file left behind by either failed save.
      EXPECT_EQ(folder.names(), QStringList{"kept.png"}) << what;
    }
  }
  // The counterpart with enough room: the same saves must succeed here, which shows that the
  // failures above come from the folder and not from the calls.
  MountedFolder roomy(8 << 20);
  if (!roomy.ok()) GTEST_SKIP() << roomy.why.toStdString();
  ASSERT_TRUE(small.save(roomy.file("kept.png")));
  for (const Case& c : saves) {
    EXPECT_TRUE(c.save(roomy.file("kept.png")).ok()) << c.name;
    EXPECT_EQ(roomy.names(), QStringList{"kept.png"}) << c.name;
    // The first save replaces the 16 by 16 picture with the one of 800 by 600. The layer save then
    // runs on that file and must leave its picture size alone.
    EXPECT_EQ(QImage(roomy.file("kept.png")).size(), big.size()) << c.name;
  }
}
