/*
 * Checks the measurement image from both sides: what a filled manager saves must load into a
 * second manager and save again to the same bytes, and damaged or shortened images must be refused
 * with the right message. Fill supplies the rich content, while Image and PointLayer build small
 * images of older versions by hand, which the writer cannot produce. Tests that want to get past
 * the digest change bytes and seal the image again; those that leave the seal broken test the
 * checks before parsing.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include <cstdio>
#include <cstring>

#include "measure/angle.h"
#include "measure/circle.h"
#include "measure/line2.h"
#include "measure/measure_test_support.h"
#include "measure/msm.h"
#include "measure/point.h"
#include "measure/poly.h"
#include "measure/rect.h"
#include "measure/scalebar.h"
#include "measure/text.h"
#include "platform/md5.h"

namespace {

// Uses the base fixture's manager as the source of images and separate managers from Fresh as
// their targets, so that loading does not disturb the original.
class MeasureFile : public MeasureFixture {
 protected:
  // A manager holding every class, a group with a type and a name, a hidden second layer and a resolution.
  void Fill() {
    // The order of the additions matters: the tests and the group below address objects by index,
    // for example the point as 0 and the hollow polygon as 6.
    Add(new Point(POINT{5, 6}));
    auto* angle = Add(new Angle(false, POINT{10, 10}));
    angle->AddPoint(POINT{20, 10}, 0);
    angle->AddPoint(POINT{20, 30}, 0);
    Add(new Angle(true, POINT{1, 2}));
    Add(new Rect(0, POINT{3, 4}));
    Add(new Rect(7, POINT{8, 9}));
    auto* poly = Add(new Poly(6, POINT{1, 1}, 0));
    poly->points = {{1, 1}, {40, 2}, {30, 50}};
    auto* hollow = Add(new Poly(22, POINT{0, 0}, 0));
    hollow->points = {{0, 0}, {60, 0}, {60, 60}};
    hollow->innerPoints = {{10, 10}, {20, 10}, {20, 20}};
    auto* curve = Add(new Poly(16, POINT{2, 2}, 0));
    // The negative coordinate shows that points are stored signed.
    curve->points = {{2, 2}, {3, 4}, {-7, 9}};
    Add(new Poly(3, POINT{4, 4}, 0))->points = {{4, 4}, {24, 4}, {24, 14}};
    auto* text = Add(new Text(POINT{30, 30}));
    // A character outside ASCII shows that text is kept in full units.
    text->text = u"Zelle \u00e4";
    Add(new Circle(0, POINT{50, 50}));
    Add(new Circle(3, POINT{40, 40}));
    Add(new Scalebar(POINT{70, 80}, 1e-5, 0));
    auto* parallels = Add(new Line2(PARALLELANY, POINT{0, 0}));
    parallels->anyPoints = {{0, 0}, {90, 0}, {40, 20}, {40, 35}};
    Add(new Line2(PARALLEL4, POINT{5, 5}))->count = 8;
    // The type must be in the table before the group looks it up by its guid, and still be there
    // when an image is loaded, for the group to find its type again.
    MeasurementTypes().push_back({"0f8fad5b-d9cb-469f-a165-70867728950e", u"Cell"});
    auto g = std::make_unique<CombinedObject>();
    // Deliberately not in layer order: a reader that sorted the members would put object 0 first
    // and fail the check on members[0].
    g->members = {layer->At(2), layer->At(0)};
    g->type = FindMeasurementType("0f8fad5b-d9cb-469f-a165-70867728950e");
    g->name = u"pair";
    layer->combined.push_back(std::move(g));
    layer->SetName(u"Cells");
    CLayer* hidden = manager->NewLayer(u"Hidden");
    hidden->visible = 0;
    hidden->AddShape(new Point(POINT{9, 9}));
    // Fixes the stored index at 0, whichever layer is current after the second one was made.
    manager->SetCurrentLayer(0);
    manager->SetResolution(2e6);
    // An arbitrary value other than zero, to show that the word is carried through unchanged.
    manager->headerValue = 77;
  }
  // A manager without layers on a different view handle, with the same image rectangle as the
  // fixture's.
  std::unique_ptr<CMeasureManager> Fresh() {
    auto m = std::make_unique<CMeasureManager>(FakeView(0x77), nullptr);
    m->SetImageRect(RECT{0, 0, 99, 99});
    return m;
  }
  // The texts of the message boxes in the order shown, since the list was last cleared.
  std::vector<WString> Shown() const {
    std::vector<WString> t;
    for (const auto& b : boxes.boxes.shown) t.push_back(b.text);
    return t;
  }
};

// Bytes of a hand-made image: the document header of a version, the layers' bytes, then tag, size and digest.
std::vector<uint8_t> Image(int version, uint32_t layers, int32_t current, double resolution,
                           const std::vector<uint8_t>& body) {
  // The writer appends behind these 36 bytes. With the document header the layers begin at byte 48
  // before version 5 (12 bytes) and at 56 from then on (20 bytes).
  std::vector<uint8_t> b(kMeasureFileHeaderSize);
  RecordWriter w(b);
  w.u32(layers);
  w.i32(current);
  w.i32(0);
  if (version >= 5) w.f64(resolution);
  w.bytes(body.data(), body.size());
  // Last, because size and digest depend on every byte before.
  SealMeasureImage(b.data(), static_cast<uint32_t>(b.size()), version);
  return b;
}

// A layer block: header with a 64-unit name, and one point record of the version's header size.
std::vector<uint8_t> PointLayer(int version, bool groups) {
  std::vector<uint8_t> b;
  RecordWriter w(b);
  w.u32(1);
  w.u32(1);
  w.units(u"Old", 64);
  // The common part of a record grew over the versions, so its length is asked for instead of
  // fixed.
  const uint32_t header = RecordHeaderLength(version);
  // The record's size counts its own four bytes: the header plus the single word written at the
  // end.
  w.u32(header + 4);
  w.u32(0);  // a point
  w.point(POINT{12, 13});
  w.point(POINT{12, 13});
  // Size, kind and two points make 4 + 4 + 16 = 24 bytes; the rest of the version's header stays
  // zero.
  w.zeros(header - 24);
  w.i32(4);
  // Written only where the version's reader expects a group count; elsewhere the four bytes would
  // not belong to the layer.
  if (groups) w.u32(0);
  return b;
}

TEST_F(MeasureFile, EveryClassRoundTripsByteForByte) {
  Fill();
  const std::vector<uint8_t> image = manager->SaveImage();
  ASSERT_FALSE(image.empty());
  const uint8_t v18[16] = {0x7D, 0x3A, 0x63, 0xAA, 0xC5, 0x96, 0x44, 0x4E, 0xBF, 0x47, 0xDF, 0xB6, 0xFD, 0xC2, 0x82, 0x44};
  EXPECT_EQ(std::memcmp(image.data(), v18, 16), 0);
  EXPECT_EQ(image.size(), manager->GetDataSize());
  uint32_t size;
  std::memcpy(&size, image.data() + 32, 4);
  EXPECT_EQ(size, image.size());

  auto back = Fresh();
  // Drops the events from filling the source manager, so that only those of the load are compared.
  panes.events.clear();
  ASSERT_TRUE(back->LoadData(image.data(), image.size()));
  EXPECT_TRUE(Shown().empty());
  // The panes hear of the load once, at its end.
  EXPECT_EQ(panes.Codes(), (std::vector<int>{2}));
  ASSERT_EQ(back->layers.size(), 2u);
  EXPECT_EQ(back->currentIndex, 0);
  EXPECT_EQ(back->currentLayer, back->layers[0].get());
  EXPECT_EQ(back->resolution, 2e6);
  EXPECT_EQ(back->headerValue, 77);
  EXPECT_EQ(back->layers[0]->Name(), u"Cells");
  EXPECT_EQ(back->layers[1]->visible, 0u);
  ASSERT_EQ(back->layers[0]->objects.size(), layer->objects.size());
  for (size_t i = 0; i < layer->objects.size(); ++i)
    EXPECT_EQ(back->layers[0]->objects[i]->GetObjectKind(), layer->objects[i]->GetObjectKind()) << i;
  // Object 6 is the polygon with an inner outline; its second point list must survive beside the
  // first.
  EXPECT_EQ(static_cast<Poly*>(back->layers[0]->At(6))->innerPoints.size(), 3u);
  ASSERT_EQ(back->layers[0]->combined.size(), 1u);
  EXPECT_EQ(back->layers[0]->combined[0]->members[0], back->layers[0]->At(2));
  EXPECT_EQ(back->layers[0]->combined[0]->name, u"pair");
  EXPECT_NE(back->layers[0]->combined[0]->type, nullptr);
  // Saving the loaded content again catches any stored field that the single checks above do not
  // look at.
  EXPECT_EQ(back->SaveImage(), image);
}

TEST_F(MeasureFile, AnEmptyManagerWritesTheHeadAloneAndLoadingItClearsLayers) {
  auto empty = Fresh();
  const std::vector<uint8_t> head = empty->SaveImage();
  // 36 bytes of file header and 20 of document header.
  ASSERT_EQ(head.size(), 56u);
  uint32_t count;
  // The layer count is the first word behind the 36-byte file header.
  std::memcpy(&count, head.data() + 36, 4);
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(empty->Save(nullptr));
  // The fixture's manager holds one layer beforehand, so a load of nothing must remove it.
  ASSERT_TRUE(manager->LoadData(head.data(), head.size()));
  EXPECT_TRUE(manager->layers.empty());
  EXPECT_EQ(manager->currentLayer, nullptr);
  EXPECT_EQ(manager->currentIndex, -1);
}

// Each case loads into a manager that already has one layer. A refusal before parsing must keep
// that layer; a failure during parsing must leave none.
TEST_F(MeasureFile, DamageGivesItsMessageAndLeavesOrClearsTheManager) {
  Fill();
  const std::vector<uint8_t> good = manager->SaveImage();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<WString> messages;
    bool unchanged;
  };
  auto tagged = good;
  // One changed bit makes the tag match no version, which is noticed before size and digest are
  // looked at.
  tagged[3] ^= 1;
  auto flipped = good;
  // Not sealed again, so the digest no longer fits the last byte.
  flipped[good.size() - 1] ^= 0x40;
  auto sizeField = good;
  sizeField[32] ^= 1;  // the digest covers the size field too
  auto longer = good;
  longer[33] += 1;
  SealMeasureImage(longer.data(), static_cast<uint32_t>(good.size()), 18);
  longer[33] += 1;  // a size beyond what was handed over
  auto belowMinusOne = good;
  // Bytes 40-43 hold the current index, behind the head (36) and the layer count (4); FE FF FF FF
  // is -2 in little-endian order.
  belowMinusOne[40] = 0xFE;  // -2
  belowMinusOne[41] = belowMinusOne[42] = belowMinusOne[43] = 0xFF;
  // With a valid seal the image passes the digest and reaches the check of the index, by which
  // time the old layers are gone.
  SealMeasureImage(belowMinusOne.data(), static_cast<uint32_t>(good.size()), 18);
  auto badKind = good;
  // Byte 196: the layers start at 56, the layer header takes 136 and the record's size field 4.
  // Reading the layer gives the file message, and the failed load then adds the data message.
  badKind[56 + 136 + 4] = 99;  // the first object's kind
  SealMeasureImage(badKind.data(), static_cast<uint32_t>(good.size()), 18);
  const WString file = Tr("ids_errorfile"), data = Tr("ids_errordata");
  const std::vector<Case> cases = {
      {"unknown tag", tagged, {file}, true},
      {"digest", flipped, {data}, true},
      {"size field", sizeField, {data}, true},
      {"size beyond the data", longer, {data}, true},
      {"current layer below -1", belowMinusOne, {data}, false},
      {"unknown object kind", badKind, {file, data}, false},
      {"shorter than a tag", std::vector<uint8_t>(good.begin(), good.begin() + 10), {file}, true},
  };
  for (const Case& c : cases) {
    auto m = Fresh();
    m->NewLayer(u"Mine");
    boxes.boxes.shown.clear();
    EXPECT_FALSE(m->LoadData(c.bytes.data(), c.bytes.size())) << c.what;
    EXPECT_EQ(Shown(), c.messages) << c.what;
    EXPECT_EQ(m->layers.size(), c.unchanged ? 1u : 0u) << c.what;
    if (!c.unchanged) {
      EXPECT_EQ(m->currentLayer, nullptr) << c.what;
    }
  }
  // Null data is refused before anything in the manager is touched.
  EXPECT_FALSE(manager->LoadData(nullptr, 0));
}

// With one layer stored, index 0 is taken, while 1 lies past the end and loads as no current
// layer, just as -1 does.
TEST_F(MeasureFile, StoredCurrentLayerAndResolutionByVersion) {
  struct Case {
    int version;
    int32_t current;
    double resolution;
    int expectCurrent;
    double expectResolution;
  };
  // Before version 5 the resolution is not stored and stays; from 5 on it is taken, 0 included.
  for (const Case& c : {Case{4, 0, 0, 0, 1234}, Case{5, 0, 0, 0, 0}, Case{5, 1, 9e5, -1, 9e5}, Case{5, -1, 1, -1, 1}}) {
    auto m = Fresh();
    // A value that none of the images store, so a resolution left alone can be told from one that
    // was read.
    m->resolution = 1234;
    const auto image = Image(c.version, 1, c.current, c.resolution, PointLayer(c.version, false));
    ASSERT_TRUE(m->LoadData(image.data(), image.size())) << c.version;
    EXPECT_EQ(m->currentIndex, c.expectCurrent) << c.version << " " << c.current;
    EXPECT_EQ(m->resolution, c.expectResolution) << c.version;
    ASSERT_EQ(m->layers.size(), 1u);
    EXPECT_EQ(m->layers[0]->objects[0]->pt1, (POINT{12, 13}));
  }
  // Version 8 has no group records, version 9 a count for each layer.
  for (int version : {3, 8, 9, 10, 11, 15, 17, 18}) {
    auto m = Fresh();
    const auto image = Image(version, 1, 0, 0, PointLayer(version, version >= 9));
    ASSERT_TRUE(m->LoadData(image.data(), image.size())) << version;
    ASSERT_EQ(m->layers.size(), 1u) << version;
    EXPECT_EQ(m->layers[0]->Name(), u"Old") << version;
    EXPECT_EQ(m->layers[0]->objects.size(), 1u) << version;
  }
}

TEST_F(MeasureFile, FilesAndStreamsReadFromTheirPositionAndBoundTheSize) {
  Fill();
  const std::vector<uint8_t> image = manager->SaveImage();
  // An image behind other bytes (as behind a bitmap's pixels), with more bytes after it.
  QByteArray file("PIXELS");
  file.append(reinterpret_cast<const char*>(image.data()), static_cast<int>(image.size()));
  file.append("tail");
  QBuffer device(&file);
  ASSERT_TRUE(device.open(QIODevice::ReadOnly));
  // Behind the six bytes of "PIXELS"; the loader must start here and not at the beginning of the
  // device.
  device.seek(6);
  auto m = Fresh();
  ASSERT_TRUE(m->LoadFile(device));
  EXPECT_EQ(m->layers.size(), 2u);
  // Exactly the image was consumed, and "tail" is left for whoever reads on.
  EXPECT_EQ(device.pos(), 6 + static_cast<qint64>(image.size()));

  FILE* f = std::tmpfile();
  ASSERT_TRUE(f);
  std::fwrite(file.constData(), 1, static_cast<size_t>(file.size()), f);
  std::fseek(f, 6, SEEK_SET);
  auto s = Fresh();
  ASSERT_TRUE(s->LoadStream(f));
  EXPECT_EQ(s->layers.size(), 2u);

  // A short head, a size below the head and a size beyond the end of the file are data errors.
  std::vector<std::vector<uint8_t>> bad;
  // 20 bytes are enough for a tag but not for the head, so the loaders report damaged data without
  // looking at the tag.
  bad.emplace_back(image.begin(), image.begin() + 20);
  bad.push_back(image);
  // One below the head's 36 bytes, the value at which an unguarded size - 36 would wrap.
  bad.back()[32] = 35;
  bad.back()[33] = bad.back()[34] = bad.back()[35] = 0;
  bad.push_back(image);
  // Sets the top byte of the size, which then claims more than two billion bytes and must be
  // refused before a buffer is allocated.
  bad.back()[35] = 0x7F;
  for (const auto& b : bad) {
    boxes.boxes.shown.clear();
    QByteArray bytes(reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()));
    // QBuffer works on the array it is given, so bytes has to live as long as d.
    QBuffer d(&bytes);
    d.open(QIODevice::ReadOnly);
    auto x = Fresh();
    x->NewLayer(nullptr);
    EXPECT_FALSE(x->LoadFile(d));
    EXPECT_EQ(Shown(), std::vector<WString>{Tr("ids_errordata")});
    // The refusal happens before LoadData is reached, so the manager's own layer is still there.
    EXPECT_EQ(x->layers.size(), 1u);
    FILE* g = std::tmpfile();
    std::fwrite(b.data(), 1, b.size(), g);
    // Writing left the position at the end, where the loader would find no head at all.
    std::rewind(g);
    boxes.boxes.shown.clear();
    EXPECT_FALSE(x->LoadStream(g));
    EXPECT_EQ(Shown(), std::vector<WString>{Tr("ids_errordata")});
    std::fclose(g);
  }
  std::fclose(f);
}

// Fill's second layer matters here: a cut inside it comes after the first layer was read in full,
// and that one must be dropped as well.
TEST_F(MeasureFile, EveryCutOfAnImageIsRefusedWithoutReadingPast) {
  Fill();
  const std::vector<uint8_t> image = manager->SaveImage();
  // A cut image sealed as if whole: the digest passes, and only the bounded reading stands between the
  // counts inside and the end of the bytes.
  for (size_t cut = 36; cut < image.size(); ++cut) {
    std::vector<uint8_t> part(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(cut));
    SealMeasureImage(part.data(), static_cast<uint32_t>(cut), 18);
    auto m = Fresh();
    // Only the last layer's group count may be missing from an image that loads.
    if (m->LoadData(part.data(), part.size())) {
      // The last four bytes are the group count of the second layer, which has no groups.
      EXPECT_GE(cut, image.size() - 4);
    } else {
      EXPECT_TRUE(m->layers.empty()) << cut;
    }
  }
}

}  // namespace
