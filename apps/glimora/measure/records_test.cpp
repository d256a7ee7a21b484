/*
 * Checks the binary format of object records, layer blocks and the clipboard block from both
 * sides. Input is laid out byte by byte with the local builder rather than the production writer,
 * so an error shared by writer and reader cannot hide. Objects are built, written and compared
 * with those bytes, or hand-made bytes are read and the resulting objects inspected. Older
 * versions, lying sizes and truncated blocks go through the same reader. The fixture supplies the
 * layer, manager, clipboard and message boxes that the tests share.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "measure/measure_test_support.h"
#include "measure/point.h"
#include "measure/records.h"
#include "measure/text.h"

namespace {

// Bytes laid out by the record tables, independently of the writers.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes& u32(uint32_t v) {
    // Least significant byte first, whatever the host order: 0x112233 becomes 33 22 11 00.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes& u64(uint64_t v) { return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32)); }
  Bytes& zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  Bytes& name(std::u16string_view n, size_t units) {
    // A name field has a fixed width: a short name is padded with zeros and a long one cut, so
    // "Pt" in 64 units still takes 128 bytes.
    for (size_t i = 0; i < units; ++i) {
      const char16_t c = i < n.size() ? n[i] : 0;
      u8(static_cast<uint8_t>(c)).u8(static_cast<uint8_t>(c >> 8));
    }
    return *this;
  }
  Bytes& append(const Bytes& o) {
    b.insert(b.end(), o.b.begin(), o.b.end());
    return *this;
  }
};

// A record header of a format version: size and kind, points, pen, brush, then what the version holds.
Bytes Header(int version, uint32_t size, uint32_t kind, int x1, int y1, int x2, int y2, uint8_t labelItem = 0,
             uint8_t labelpos = 0, uint64_t mix = 0, std::u16string_view nm = u"") {
  Bytes h;
  // Size and kind take 8 bytes, the two points 16, the pen 20 and the brush 16, which gives the 60
  // bytes that versions below 4 stop at.
  h.u32(size).u32(kind).u32(x1).u32(y1).u32(x2).u32(y2);
  h.u32(0).u32(PS_DASH).u32(2).u32(0).u32(0x112233);  // bPen, logpen
  h.u32(1).u32(BS_SOLID).u32(0x445566).u32(0);        // bBrush, logbrush
  if (version >= 4) {
    // One item byte, two offsets and 128 bytes of name add 137 and reach 197. The label offset is
    // always 3, -4 here, so an object compared with this header must carry the same one.
    h.u8(labelItem).u32(3).u32(static_cast<uint32_t>(-4)).name(nm, 64);
    if (version >= 11) h.u8(labelpos);
    if (version >= 15) h.u64(mix);
  }
  return h;
}

std::vector<uint8_t> Write(const Shape& s, LONG dx = 0, LONG dy = 0) {
  std::vector<uint8_t> out;
  RecordWriter w(out);
  s.WriteRecord(w, dx, dy);
  return out;
}

class Records : public MeasureFixture {
 protected:
  // The factory does not put the object into the layer's list, so the caller owns the result; the
  // tests hold it in a unique_ptr.
  Shape* Read(const std::vector<uint8_t>& b, int version, size_t* consumed = nullptr) {
    RecordReader r(b);
    Shape* s = CreateShapeFromRecord(r, version, layer);
    if (consumed) *consumed = b.size() - r.remaining();
    return s;
  }
};

}  // namespace

TEST_F(Records, PointRecordIsWrittenByteForByteAsTheTableLaysItOut) {
  Point p(POINT{10, 20});
  p.len = 7;
  p.logpen = LOGPEN{PS_DASH, {2, 0}, 0x112233};
  p.bBrush = 1;
  p.logbrush = LOGBRUSH{BS_SOLID, 0x445566, 0};
  // Has to equal the offset that the header builder writes, or the byte comparison fails.
  p.labelOffset = {3, -4};
  p.labelpos = 1;
  p.labelMix = uint64_t{1} << 11 | 2;
  p.SetName(u"Pt");
  const Bytes expected = Header(18, 210, 0, 10, 20, 10, 20, 0, 1, (uint64_t{1} << 11) | 2, u"Pt").u32(7);
  EXPECT_EQ(Write(p), expected.b);
  EXPECT_EQ(p.GetRecordSize(), 210u);

  // Reading the expected bytes and writing them again covers the reader too: a field it dropped
  // would show up as a difference.
  std::unique_ptr<Shape> back(Read(expected.b, 18));
  ASSERT_TRUE(back);
  EXPECT_EQ(Write(*back), expected.b);
}

TEST_F(Records, OlderHeadersFollowTheirVersion) {
  struct Case {
    int version;
    uint8_t item;
    uint64_t mix;
    uint64_t wantMix;
    uint8_t wantPos;
  };
  // Version 5: the byte at 60 is the label item; 12: plus labelpos; 2: no label fields at all.
  for (const Case& c : {Case{5, 3 + 64, 0, 0, 0}, Case{12, 1, 0, uint64_t{1} << 1, 9}, Case{18, 8, 0x802, 0x802, 9}}) {
    // The extra 4 bytes are the point's own len, giving 201 for version 5 and 202 for version 12.
    const uint32_t size = RecordHeaderLength(c.version) + 4;
    const Bytes b = Header(c.version, size, 0, 1, 2, 1, 2, c.item, 9, c.mix, u"N").u32(4);
    std::unique_ptr<Shape> s(Read(b.b, c.version));
    ASSERT_TRUE(s) << c.version;
    // The builder passes 9 in each case, but version 5 has no byte for it, so the object must keep
    // 0 there.
    EXPECT_EQ(s->labelpos, c.version >= 11 ? c.wantPos : 0) << c.version;
    EXPECT_EQ(s->OwnName(), u"N");
    EXPECT_EQ(static_cast<Point*>(s.get())->len, 4);
  }
  // Version 5, item 3: bit 3 before the kind's mask, which a point does not offer.
  const Bytes v5 = Header(5, 201, 0, 1, 2, 1, 2, 3).u32(4);
  RecordReader r(v5.b);
  Point probe;
  // ReadRecord starts at the points; size and kind have to be consumed first, as the probe is
  // driven here without the factory.
  r.skip(8);
  ASSERT_TRUE(probe.ReadRecord(r, 201, 5));
  EXPECT_EQ(probe.labelMix, uint64_t{1} << 3);

  const Bytes v2 = Header(2, 64, 0, 5, 6, 5, 6).u32(4);
  std::unique_ptr<Shape> old(Read(v2.b, 2));
  ASSERT_TRUE(old);
  EXPECT_TRUE(old->OwnName().empty());
  EXPECT_EQ(old->labelOffset, (POINT{0, 0}));
  EXPECT_EQ(old->pt1, (POINT{5, 6}));
}

TEST_F(Records, WritingWithAnOffsetAndReadingBackShiftsTheObject) {
  Text t(POINT{30, 40});
  t.pt2 = {60, 70};
  t.text = u"hello";
  // The offset is subtracted on writing: x 30 with 10 gives 20, and y 40 with -5 gives 45.
  const auto b = Write(t, 10, -5);
  std::unique_ptr<Shape> back(Read(b, 18));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pt1, (POINT{20, 45}));
  EXPECT_EQ(back->pt2, (POINT{50, 75}));
  EXPECT_EQ(static_cast<Text*>(back.get())->text, u"hello");
}

TEST_F(Records, UnknownKindsAreSkippedBySizeAndShortOrOverlongRecordsAreDamage) {
  Bytes b;
  // The size counts itself: 4 bytes of size, 4 of kind and 4 of payload. The skip must land
  // exactly on the point that follows.
  b.u32(12).u32(18).u32(0xDEADBEEF);  // kind 18: skipped
  const Bytes point = Header(18, 210, 0, 1, 1, 1, 1).u32(5);
  b.append(point);
  RecordReader r(b.b);
  EXPECT_EQ(CreateShapeFromRecord(r, 18, layer), nullptr);
  EXPECT_EQ(r.remaining(), point.b.size());
  std::unique_ptr<Shape> next(CreateShapeFromRecord(r, 18, layer));
  EXPECT_TRUE(next);

  // A size that claims more than the data holds, and a body that reads past its own size.
  Bytes lying = Header(18, 5000, 0, 1, 1, 1, 1).u32(5);
  // Only 210 bytes are present against the claimed 5000, so the record is refused and the reader
  // itself goes into its failed state.
  RecordReader r2(lying.b);
  EXPECT_EQ(CreateShapeFromRecord(r2, 18, layer), nullptr);
  EXPECT_FALSE(r2.ok());
  Bytes shortBody = Header(18, 208, 0, 1, 1, 1, 1).u32(5);
  // All 210 bytes are there, but the record claims 208, which leaves 2 for the 4-byte len. The
  // limit that trips is the record's own size, not the end of the data.
  RecordReader r3(shortBody.b);
  EXPECT_EQ(CreateShapeFromRecord(r3, 18, layer), nullptr);
  Bytes tiny;
  // A size of 3 is smaller than the size field itself.
  tiny.u32(3);
  RecordReader r4(tiny.b);
  EXPECT_EQ(CreateShapeFromRecord(r4, 18, layer), nullptr);
}

TEST_F(Records, TextCountsAndNarrowOldRecords) {
  auto textRecord = [](uint32_t n, size_t units) {
    // The 104 bytes are a 92-byte LOGFONTW and three 4-byte fields, the last of which is the text
    // count.
    Bytes b = Header(18, static_cast<uint32_t>(206 + 104 + 2 * units), 7, 0, 0, 10, 10);
    b.zeros(92).u32(0xFF).u32(2).u32(n);
    // The count includes the closing zero, so 8192 units yield 8191 characters of text. That is
    // the longest accepted count; 8193 and 0 are both refused.
    for (size_t i = 0; i < units; ++i) b.u8(i + 1 == units ? 0 : 'a').u8(0);
    return b;
  };
  std::unique_ptr<Shape> longest(Read(textRecord(8192, 8192).b, 18));
  ASSERT_TRUE(longest);
  EXPECT_EQ(static_cast<Text*>(longest.get())->text.size(), 8191u);
  EXPECT_EQ(Read(textRecord(8193, 8193).b, 18), nullptr);
  EXPECT_EQ(Read(textRecord(0, 0).b, 18), nullptr);

  // Version 2: a LOGFONTA with a narrow face name and the text as narrow bytes (CP1252).
  Bytes v2 = Header(2, 60 + 60 + 12 + 5, 7, 0, 0, 10, 10);
  // A LOGFONTA has 60 bytes: height, 12 zero bytes, weight and 8 single-byte fields make 28, and
  // the narrow face name adds 32.
  v2.u32(static_cast<uint32_t>(-13)).zeros(12).u32(FW_BOLD).zeros(8);
  const char face[32] = "Caf\xe9";
  v2.b.insert(v2.b.end(), face, face + 32);
  v2.u32(0x0000FF).u32(1).u32(5);
  for (char c : std::string("\xe9t\xe9!")) v2.u8(static_cast<uint8_t>(c));
  v2.u8(0);
  std::unique_ptr<Shape> old(Read(v2.b, 2));
  ASSERT_TRUE(old);
  auto* t = static_cast<Text*>(old.get());
  EXPECT_EQ(t->text, u"\u00e9t\u00e9!");
  EXPECT_EQ(NameFromUnits(t->logfont.lfFaceName, 32), u"Caf\u00e9");
  EXPECT_EQ(t->logfont.lfHeight, -13);
  EXPECT_EQ(t->logfont.lfWeight, FW_BOLD);
  EXPECT_EQ(t->format, 1);
}

TEST_F(Records, LayerBlocksRoundTripWithGroupsAndOldNames) {
  auto* a = Add(new Point(POINT{1, 1}));
  auto* b = Add(new Point(POINT{2, 2}));
  Add(new Point(POINT{3, 3}));
  // The type must be registered before the group refers to it, and must still be there when the
  // block is read back.
  MeasurementTypes().push_back({"abcd", u"T"});
  auto g = std::make_unique<CombinedObject>();
  // Deliberately not in list order: b is at position 1 and a at 0, so a reader that sorted the
  // members or ignored the positions would fail below.
  g->members = {b, a};
  g->type = FindMeasurementType("abcd");
  g->name = u"pair";
  layer->combined.push_back(std::move(g));
  layer->SetName(u"Layer one");
  layer->visible = 0;
  std::vector<uint8_t> bytes;
  RecordWriter w(bytes);
  layer->WriteLayer(w);

  CLayer back(manager.get(), nullptr);
  RecordReader r(bytes);
  ASSERT_TRUE(back.ReadLayer(r, 18));
  EXPECT_EQ(r.remaining(), 0u);
  EXPECT_EQ(back.Name(), u"Layer one");
  EXPECT_EQ(back.visible, 0u);
  ASSERT_EQ(back.objects.size(), 3u);
  ASSERT_EQ(back.combined.size(), 1u);
  EXPECT_EQ(back.combined[0]->members[0], back.objects[1].get());
  EXPECT_EQ(back.combined[0]->name, u"pair");
  EXPECT_EQ(back.combined[0]->type, FindMeasurementType("abcd"));
  // Comparing the second writing with the first also covers fields that have no assertion of their
  // own.
  std::vector<uint8_t> again;
  RecordWriter w2(again);
  back.WriteLayer(w2);
  EXPECT_EQ(again, bytes);

  // Version 2 stores the name as narrow text; version 1 has 212 more bytes after it.
  for (int version : {1, 2}) {
    Bytes v;
    v.u32(1).u32(1);
    const char nm[64] = "Schicht \xe4";
    v.b.insert(v.b.end(), nm, nm + 64);
    if (version == 1) v.zeros(212);
    // The smallest version 1 or 2 point: 60 bytes of header and 4 of len.
    v.append(Header(version, 64, 0, 4, 4, 4, 4).u32(6));
    CLayer l(manager.get(), nullptr);
    RecordReader rv(v.b);
    ASSERT_TRUE(l.ReadLayer(rv, version)) << version;
    EXPECT_EQ(l.Name(), u"Schicht \u00e4");
    ASSERT_EQ(l.objects.size(), 1u);
    EXPECT_EQ(l.objects[0]->pt1, (POINT{4, 4}));
  }
}

TEST_F(Records, DamageInALayerIsReportedAndNeverReadPast) {
  Add(new Point(POINT{1, 1}));
  Add(new Point(POINT{2, 2}));
  auto g = std::make_unique<CombinedObject>();
  g->members = {layer->At(0)};
  layer->combined.push_back(std::move(g));
  std::vector<uint8_t> bytes;
  RecordWriter w(bytes);
  layer->WriteLayer(w);

  // A member position beyond the objects stops the groups with the file error; the objects stay.
  std::vector<uint8_t> badGroup = bytes;
  // The group has one member and neither type nor name, so it fills the last 10 bytes. The member
  // position starts 4 bytes in; setting its low byte to 7 exceeds the valid positions 0 and 1.
  const size_t groupAt = bytes.size() - (4 + 4 + 1 + 1);
  badGroup[groupAt + 4] = 7;
  CLayer l(manager.get(), nullptr);
  RecordReader r(badGroup);
  // Damage in the groups does not fail the layer: the call succeeds, and only the message box
  // tells of the loss.
  EXPECT_TRUE(l.ReadLayer(r, 18));
  EXPECT_EQ(l.objects.size(), 2u);
  EXPECT_TRUE(l.combined.empty());
  ASSERT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.boxes.shown[0].text, Tr("ids_errorfile"));

  // Every cut of the block: the reader fails or stops, never reads past, and reports the damage.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    // The cuts run from an empty block to one that lacks its last byte. The return value is left
    // unchecked; the test asks that no more than the two written objects appear.
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    CLayer c(manager.get(), nullptr);
    RecordReader rc(part);
    c.ReadLayer(rc, 18);
    EXPECT_LE(c.objects.size(), 2u);
  }
}

TEST_F(Records, ClipboardCopyOfALayerPastesIntoAnEmptyViewWithItsGroups) {
  auto* a = Add(new Point(POINT{10, 10}));
  Add(new Text(POINT{20, 20}));
  auto* c = Add(new Point(POINT{30, 30}));
  auto g = std::make_unique<CombinedObject>();
  g->members = {c, a};
  layer->combined.push_back(std::move(g));
  std::vector<Shape*> all;
  for (auto& o : layer->objects) all.push_back(o.get());
  CopyShapesToClipboard(all, FakeView());
  const auto data = clipboard.GetData(kMeasureClipboardFormat);
  ASSERT_TRUE(data);
  // The tag is 38 characters long and stored with its closing zero, hence 39 bytes.
  EXPECT_EQ(std::memcmp(data->data(), "{B939DD61-0BE0-45aa-8801-4B731FD1F92C}\0", 39), 0);

  CMeasureManager other(FakeView(0x99), nullptr);
  CLayer* target = other.NewLayer(nullptr);
  // Clears what creating the layer caused, so that only the events of the paste are compared.
  panes.events.clear();
  target->Paste();
  ASSERT_EQ(target->objects.size(), 3u);
  EXPECT_EQ(target->objects[2]->pt1, (POINT{30, 30}));
  EXPECT_EQ(other.view.selection.size(), 3u);
  ASSERT_EQ(target->combined.size(), 1u);
  EXPECT_EQ(target->combined[0]->members[0], target->objects[2].get());
  EXPECT_EQ(panes.Codes(), (std::vector<int>{10, 14}));

  // A selection of the group alone recreates the group with positions in the copied list.
  CopyShapesToClipboard({c, a}, FakeView());
  // The copied list was c, a, so the group's first member is now at position 0, although c was the
  // third object of its layer.
  CLayer* second = other.NewLayer(nullptr);
  second->Paste();
  ASSERT_EQ(second->combined.size(), 1u);
  EXPECT_EQ(second->combined[0]->members[0], second->objects[0].get());

  // Data without the tag is ignored; a cut inside a record adds nothing.
  clipboard.SetData(kMeasureClipboardFormat, std::vector<uint8_t>{'x', 'y'});
  second->Paste();
  EXPECT_EQ(second->objects.size(), 2u);
  // After the 39-byte tag at most 61 bytes remain, too few for the first point's 210-byte record.
  std::vector<uint8_t> cutData(data->begin(), data->begin() + 100);
  clipboard.SetData(kMeasureClipboardFormat, cutData);
  second->Paste();
  EXPECT_EQ(second->objects.size(), 2u);
}
