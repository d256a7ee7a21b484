/*
 * Turns measurement shapes into a little-endian binary blob and back. encode drops the types that
 * have no stored form, writes the headers and one record per shape into a Writer, then puts the
 * version GUID and an MD5 digest in front; makerNote adds one more GUID, which decodeMakerNote
 * checks and strips before it calls decode. recordSize, writeRecord and decode each hold the same
 * byte layout by hand, so a layout change has to be made in all three. Reader has no bounds checks
 * in its getters: decode asks has() first.
 */
#include "layer_blob.h"

#include <QCryptographicHash>
#include <cmath>
#include <cstring>
#include <limits>

namespace layer_blob {

const uint8_t kMakerNoteGuid[16] = {0x0d, 0x78, 0xf9, 0x54, 0x9a, 0x0a, 0xc0, 0x49,
                                    0x88, 0x88, 0x1f, 0xe8, 0xe5, 0x70, 0x87, 0x4a};
const uint8_t kVersionGuid[16] = {0xe1, 0x02, 0xa1, 0x2e, 0xcf, 0x6b, 0xae, 0x4f,
                                  0x90, 0xa7, 0x72, 0x08, 0x80, 0x5e, 0xad, 0xe6};

namespace {

// Shape type numbers as the measurement model has them.
enum : int {
  // The order matters: the numbers count up from 0 to tScaleBar at 23, and stored() takes exactly
  // that range.
  tRect = 0,
  tEllipse,
  tPolygon,
  tHLine,
  tVLine,
  tLine,
  tArrow,
  tPoint,
  tAngle,
  t4PtAngle,
  tParallel,
  tTwoParallels,
  tVertical,
  t4PtVertical,
  tCircle,
  t2PtCircle,
  t3PtCircle,
  tCurve,
  tAnnulus,
  tTwoCircles,
  t3PtTwoCircles,
  tArc,
  tText,
  tScaleBar,
  tCalibration,
  tCrossH,
  tCrossV
};

// Object kinds of the format.
enum : int32_t {
  // Several shape types share one kind. decode tells them apart by a code at the start of the
  // body, or by the record size for the two angle types.
  kPointKind = 0,
  kAngleKind = 1,
  kTwoPointKind = 3,
  kPolygonKind = 6,
  kTextKind = 7,
  kParallelKind = 8,
  kCircleKind = 10,
  kArcKind = 11,
  kAnnulusKind = 12,
  kTwoCirclesKind = 13,
  kScaleBarKind = 15,
  kCurveKind = 16
};

// The calibration and cross types come after tScaleBar and so fall outside the range.
bool stored(int type) { return type >= tRect && type <= tScaleBar; }

int32_t truncInt(double v) {
  // Toward zero, and kept in range: a value outside int32 or not a number has no stored form.
  if (!(v == v)) return 0;
  // The range tests come before the cast because casting an out-of-range double to int32 is
  // undefined in C++. 3e9 gives 2147483647, while 2.9 gives 2 and -2.9 gives -2.
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

class Writer {
 public:
  // Shifting puts the lowest byte first whatever the host's byte order: 258 is written as 02 01 00
  // 00.
  void i32(int32_t v) {
    uint8_t b[4];
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(u >> (8 * i));
    out.append(reinterpret_cast<const char*>(b), 4);
  }
  void u32(uint32_t v) { i32(static_cast<int32_t>(v)); }
  void u8(uint8_t v) { out.append(static_cast<char>(v)); }
  void f64(double v) {
    uint64_t u;
    // Copies the bit pattern, so the double comes back exactly as it was.
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) out.append(static_cast<char>(static_cast<uint8_t>(u >> (8 * i))));
  }
  // Fractions are lost here: (10.7, -3.2) is stored as 10 and -3, so a decoded shape can differ
  // from the one encoded.
  void point(const QPointF& p) {
    i32(truncInt(p.x()));
    i32(truncInt(p.y()));
  }
  void zero(int n) { out.append(QByteArray(n, '\0')); }
  QByteArray out;
};

class Reader {
 public:
  // Keeps a bare pointer into the array, so the array must outlive the reader and stay unchanged.
  Reader(const QByteArray& b) : data(reinterpret_cast<const uint8_t*>(b.constData())), size(b.size()) {}
  // Compares with size - at instead of adding at + n, so a large n cannot overflow the sum.
  bool has(qsizetype at, qsizetype n) const { return at >= 0 && n >= 0 && at <= size && n <= size - at; }
  // The caller must have checked has(at, 4); the byte reads here are unchecked.
  int32_t i32(qsizetype at) const {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(data[at + i]) << (8 * i);
    return static_cast<int32_t>(u);
  }
  double f64(qsizetype at) const {
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(data[at + i]) << (8 * i);
    double v;
    std::memcpy(&v, &u, 8);
    return v;
  }
  QPointF point(qsizetype at) const { return QPointF(i32(at), i32(at + 4)); }
  const uint8_t* data;
  qsizetype size;
};

// Red sits in the lowest byte: red 255, green 128, blue 0 gives 0x000080FF.
uint32_t colourWord(const LayerObject& o) {
  return static_cast<uint32_t>(o.red) | (static_cast<uint32_t>(o.green) << 8) | (static_cast<uint32_t>(o.blue) << 16);
}

// A missing point reads as (0, 0), so a shape with too few points still fills its fixed-size
// record.
QPointF ptAt(const LayerObject& o, int i) { return i < o.pts.size() ? o.pts[i] : QPointF(); }
QPointF derivedAt(const LayerObject& o, int i) { return i < o.derived.size() ? o.derived[i] : QPointF(); }

struct KindCode {
  int32_t kind;
  uint8_t sub;
};

// kind goes to offset 4 of the record and sub to offset 60; decode reads kind but not sub. A type
// with no stored form gives -1, which encode prevents by filtering first.
KindCode kindOf(int type) {
  switch (type) {
    case tPoint:
      return {kPointKind, 1};
    case tAngle:
    case t4PtAngle:
      return {kAngleKind, 8};
    case tRect:
      return {kTwoPointKind, 3};
    case tEllipse:
      return {kTwoPointKind, 5};
    case tHLine:
    case tVLine:
    case tLine:
    case tArrow:
      return {kTwoPointKind, 2};
    case tPolygon:
      return {kPolygonKind, 3};
    case tCurve:
      return {kCurveKind, 2};
    case tText:
      return {kTextKind, 0};
    case tParallel:
    case tTwoParallels:
    case tVertical:
    case t4PtVertical:
      return {kParallelKind, 4};
    case tCircle:
    case t2PtCircle:
    case t3PtCircle:
      return {kCircleKind, 7};
    case tAnnulus:
      return {kAnnulusKind, 7};
    case tArc:
      return {kArcKind, 2};
    case tTwoCircles:
    case t3PtTwoCircles:
      return {kTwoCirclesKind, 4};
    case tScaleBar:
      return {kScaleBarKind, 0};
    default:
      return {-1, 0};
  }
}

// Writes the 197-byte header that all kinds share, then a body that depends on the type. The bytes
// written must add up to recordSize(o), because that number goes out first as the record's size
// field.
void writeRecord(Writer& w, const LayerObject& o, double resolution) {
  const KindCode kc = kindOf(o.type);
  const bool text = o.type == tText;
  const bool twoPoint = kc.kind == kTwoPointKind;
  const uint32_t colour = colourWord(o);
  w.i32(recordSize(o));
  w.i32(kc.kind);
  w.point(ptAt(o, 0));
  // Two-point shapes and text need a second point here. The rest repeat the first one, and decode
  // ignores the repeat.
  w.point(twoPoint || text ? ptAt(o, 1) : ptAt(o, 0));
  w.i32(text ? 0 : 1);
  w.i32(0);  // pen style: always solid
  w.i32(o.width);
  w.i32(1);
  w.u32(colour);
  w.zero(16);
  w.u8(kc.sub);
  if (text) {
    w.i32(truncInt(ptAt(o, 0).x()));
    w.i32(truncInt(ptAt(o, 0).y()));
  } else {
    w.i32(truncInt(o.labelDiff.x()));
    w.i32(truncInt(o.labelDiff.y()));
  }
  w.zero(128);
  // Writes 32 bytes: a code, three point slots and a second code. Slots from n1 on are zero. With
  // the 40 bytes each caller adds, the body is 72 bytes, which makes the 269 of recordSize.
  auto circleBody = [&](int32_t c1, int n1, int32_t c2) {
    w.i32(c1);
    for (int i = 0; i < 3; ++i) w.point(i < n1 ? ptAt(o, i) : QPointF());
    w.i32(c2);
  };
  switch (o.type) {
    case tPoint:
      w.i32(12);
      break;
    case tAngle:
      for (int i = 0; i < 3; ++i) w.point(ptAt(o, i));
      break;
    case t4PtAngle:
      for (int i = 0; i < 3; ++i) w.point(ptAt(o, i));
      // This single byte shifts the fourth point to body offset 25, where decode looks for it.
      w.u8(1);
      w.point(ptAt(o, 3));
      break;
    case tRect:
    case tEllipse:
    case tHLine:
    case tVLine:
    case tLine:
    case tArrow: {
      // Line and arrow share code 3; the third number of the body, 1 for an arrow, tells them
      // apart.
      const int32_t code = o.type == tRect      ? 0
                           : o.type == tEllipse ? 2
                           : o.type == tVLine   ? 4
                           : o.type == tHLine   ? 5
                                                : 3;
      w.i32(code);
      w.i32(0);
      w.i32(o.type == tArrow ? 1 : 0);
      w.zero(16);
      break;
    }
    case tPolygon:
    case tCurve:
      w.i32(static_cast<int32_t>(o.pts.size()));
      for (const QPointF& p : o.pts) w.point(p);
      break;
    case tText:
      w.zero(92);
      w.u32(colour);
      w.i32(1);
      // The count includes the closing zero unit, so a text of 5 characters stores 6.
      w.i32(static_cast<int32_t>(o.text.size() + 1));
      for (QChar c : o.text) {
        w.u8(static_cast<uint8_t>(c.unicode() & 0xff));
        w.u8(static_cast<uint8_t>(c.unicode() >> 8));
      }
      w.u8(0);
      w.u8(0);
      break;
    case tParallel:
    case tTwoParallels:
    case tVertical:
    case t4PtVertical: {
      const int32_t code = o.type == tParallel ? 0 : o.type == tTwoParallels ? 3 : o.type == tVertical ? 2 : 1;
      w.i32(code);
      w.i32(o.type == tTwoParallels ? 8 : 4);
      // Eight slots are written whatever the type, which keeps the record at 297 bytes. For
      // tVertical the fourth slot holds the derived foot instead of a shape point, and decode
      // drops it again.
      for (int i = 0; i < 8; ++i) w.point(o.type == tVertical && i == 3 ? derivedAt(o, 0) : ptAt(o, i));
      w.i32(o.type == tParallel ? 0 : 1);
      w.i32(2);  // second pen: dotted
      w.i32(o.width);
      w.i32(0);
      w.u32(colour);
      w.zero(8);
      break;
    }
    case tCircle:
      circleBody(0, 3, 0), w.zero(40);
      break;
    case t2PtCircle:
      circleBody(1, 3, 2), w.zero(40);
      break;
    case t3PtCircle:
      circleBody(2, 3, 3), w.zero(40);
      break;
    case tAnnulus:
      circleBody(4, 3, 3), w.zero(40);
      break;
    case tArc:
      circleBody(3, 3, 3), w.zero(40);
      break;
    case tTwoCircles:
      // Only two of the three slots are used; the other two points follow the second code, at body
      // offset 32.
      circleBody(5, 2, 4);
      w.point(ptAt(o, 2));
      w.point(ptAt(o, 3));
      w.zero(24);
      break;
    case t3PtTwoCircles:
      circleBody(6, 3, 6);
      for (int i = 3; i < 6; ++i) w.point(ptAt(o, i));
      w.point(derivedAt(o, 0));
      w.point(derivedAt(o, 1));
      break;
    case tScaleBar:
      w.i32(20);
      w.u32(colour);
      w.u32(0x00FFFFFF);
      // With a resolution the length is stored divided by it and the pixel field is -1; without
      // one the pixel field carries the length. A bar of 100 pixels at resolution 0.5 stores 200,
      // and decode gets 200 * 0.5 = 100 back.
      if (resolution != 0) {
        w.f64(o.barLength / resolution);
        w.i32(-1);
      } else {
        w.f64(0);
        w.i32(truncInt(o.barLength));
      }
      w.i32(3);
      w.i32(0);
      break;
    default:
      break;
  }
}

}  // namespace

// Each result is the 197-byte header plus the body that writeRecord produces. A point adds 4 bytes
// for 201, and a polygon of 3 points adds 4 + 24 for 225.
int recordSize(const LayerObject& o) {
  switch (o.type) {
    case tPoint:
      return 201;
    case tAngle:
      return 221;
    case t4PtAngle:
      return 230;
    case tRect:
    case tEllipse:
    case tHLine:
    case tVLine:
    case tLine:
    case tArrow:
      return 225;
    case tPolygon:
    case tCurve:
      return 201 + 8 * static_cast<int>(o.pts.size());
    case tText:
      // Header 197, fixed text body 104, closing zero 2, then 2 per UTF-16 unit: 5 units give 313.
      return 303 + 2 * static_cast<int>(o.text.size());
    case tParallel:
    case tTwoParallels:
    case tVertical:
    case t4PtVertical:
      return 297;
    case tCircle:
    case t2PtCircle:
    case t3PtCircle:
    case tAnnulus:
    case tArc:
    case tTwoCircles:
    case t3PtTwoCircles:
      return 269;
    case tScaleBar:
      return 229;
    default:
      return 0;
  }
}

// Skips the types encode leaves out, so the sum is the same for a filtered and an unfiltered list.
int measureSize(const QList<LayerObject>& objects) {
  int size = kPayloadHeader;
  for (const LayerObject& o : objects)
    if (stored(o.type)) size += recordSize(o);
  return size;
}

// The header holds the number of records, so the list is filtered before anything is written.
QByteArray encode(const QList<LayerObject>& objects, double resolution) {
  QList<LayerObject> kept;
  for (const LayerObject& o : objects)
    if (stored(o.type)) kept << o;
  const int payloadSize = measureSize(kept);
  Writer w;
  // The size field counts the whole blob, including the 36 bytes made of version GUID, digest and
  // this field itself. An empty list gives 156 + 36 = 192.
  w.i32(payloadSize + kHeaderSize);
  w.i32(1);
  w.i32(-1);
  w.i32(0);
  w.f64(resolution);
  w.i32(static_cast<int32_t>(kept.size()));
  w.i32(1);
  w.zero(128);
  for (const LayerObject& o : kept) writeRecord(w, o, resolution);
  // The digest covers everything from the size field to the last record, so it can be taken only
  // once all records are written. The version GUID is not part of it.
  const QByteArray digest = QCryptographicHash::hash(w.out, QCryptographicHash::Md5);
  QByteArray blob(reinterpret_cast<const char*>(kVersionGuid), 16);
  blob += digest;
  blob += w.out;
  return blob;
}

QByteArray makerNote(const QList<LayerObject>& objects, double resolution) {
  return QByteArray(reinterpret_cast<const char*>(kMakerNoteGuid), 16) + encode(objects, resolution);
}

LayerStatus decode(const QByteArray& blob, double& resolution, QList<LayerObject>& out) {
  out.clear();
  const Reader r(blob);
  // Neither the version, nor the digest, nor the total size is checked: a damaged blob gives the records that
  // lie in it, read while they fit, whatever its count says.
  if (!r.has(0, 60)) return LayerStatus::kNotOurs;
  // Offset 48 is 16 for the GUID, 16 for the digest, 4 for the size and 12 for three numbers. The
  // value is set even when the blob then proves to have no records or a damaged one.
  resolution = r.f64(48);
  const int32_t count = r.i32(56);
  if (count < 1) return LayerStatus::kOk;

  // Records start after the 36 header bytes and the 156 payload header bytes.
  qsizetype at = 192;
  // A pass that goes on moves at by 197 bytes or more, so a count far larger than the data ends in
  // kTruncated and not in a long run.
  for (int32_t n = 0; n < count; ++n) {
    if (!r.has(at, kObjectHeader)) return LayerStatus::kTruncated;
    const int32_t size = r.i32(at);
    const int32_t kind = r.i32(at + 4);
    const QPointF a = r.point(at + 8), b = r.point(at + 16);
    const int32_t width = r.i32(at + 32);
    const uint32_t colour = static_cast<uint32_t>(r.i32(at + 40));
    const QPointF label(r.i32(at + 61), r.i32(at + 65));
    const qsizetype body = at + kObjectHeader;
    LayerObject o;
    o.width = width;
    o.labelDiff = label;
    o.red = static_cast<uint8_t>(colour);
    o.green = static_cast<uint8_t>(colour >> 8);
    o.blue = static_cast<uint8_t>(colour >> 16);
    bool made = true;
    qsizetype next;
    auto need = [&](qsizetype total) { return r.has(at, total); };
    switch (kind) {
      case kPointKind:
        next = 201;
        if (!need(next)) return LayerStatus::kTruncated;
        o.type = tPoint;
        o.pts = {a};
        break;
      case kAngleKind:
        // Only the size field separates the two angle types: 221 means three points, and any other
        // size is read as the 230-byte form.
        next = size == 221 ? 221 : 230;
        if (!need(next)) return LayerStatus::kTruncated;
        o.type = size == 221 ? tAngle : t4PtAngle;
        o.pts = {r.point(body), r.point(body + 8), r.point(body + 16)};
        if (o.type == t4PtAngle) o.pts << r.point(body + 25);
        break;
      case kTwoPointKind: {
        next = 225;
        if (!need(next)) return LayerStatus::kTruncated;
        const int32_t code = r.i32(body);
        o.pts = {a, b};
        switch (code) {
          case 0:
            o.type = tRect;
            break;
          case 2:
            o.type = tEllipse;
            break;
          case 3:
            o.type = r.i32(body + 8) == 1 ? tArrow : tLine;
            break;
          case 4:
            o.type = tVLine;
            break;
          case 5:
            o.type = tHLine;
            break;
          default:
            // An unknown code drops the shape but not the walk: next is already set, so the
            // following record is still found.
            made = false;
        }
        break;
      }
      case kPolygonKind:
      case kCurveKind: {
        if (!r.has(body, 4)) return LayerStatus::kTruncated;
        const int32_t pn = r.i32(body);
        // Tested by division before the count is multiplied or looped over, so a huge count cannot
        // cause long loops or large allocations. A negative count passes and gives a shape without
        // points.
        if (pn > (blob.size() - body - 4) / 8) return LayerStatus::kTruncated;
        next = 201 + 8 * static_cast<qsizetype>(std::max(pn, 0));
        if (!need(next)) return LayerStatus::kTruncated;
        o.type = kind == kPolygonKind ? tPolygon : tCurve;
        for (int32_t i = 0; i < pn; ++i) o.pts << r.point(body + 4 + 8 * i);
        break;
      }
      case kTextKind: {
        if (!r.has(body, 104)) return LayerStatus::kTruncated;
        const int32_t units = r.i32(body + 100);
        // 104 is the fixed part of the text body, and the units after it take 2 bytes each.
        if (units < 0 || units > (blob.size() - body - 104) / 2) return LayerStatus::kTruncated;
        next = 301 + 2 * static_cast<qsizetype>(units);
        if (!need(next)) return LayerStatus::kTruncated;
        const uint32_t tc = static_cast<uint32_t>(r.i32(body + 92));
        // The body's own text colour replaces the one taken from the record header.
        o.red = static_cast<uint8_t>(tc);
        o.green = static_cast<uint8_t>(tc >> 8);
        o.blue = static_cast<uint8_t>(tc >> 16);
        o.type = tText;
        o.pts = {a, b};
        for (int32_t i = 0; i < units; ++i) {
          const uint16_t u = static_cast<uint16_t>(r.data[body + 104 + 2 * i] | (r.data[body + 105 + 2 * i] << 8));
          // Stops at the first zero unit, so the terminator and whatever follows it stay out of
          // the text. The step to the next record still uses the full count.
          if (u == 0) break;
          o.text += QChar(u);
        }
        break;
      }
      case kParallelKind: {
        next = 297;
        if (!need(next)) return LayerStatus::kTruncated;
        const int32_t code = r.i32(body);
        int32_t c = r.i32(body + 4);
        // The record has room for eight points, so a larger count would read past the slots.
        if (c < 0 || c > 8) return LayerStatus::kTruncated;
        switch (code) {
          case 0:
            o.type = tParallel;
            break;
          case 1:
            o.type = t4PtVertical;
            break;
          case 2:
            // The last stored point is the derived foot: a count of 4 gives the 3 points of the
            // shape.
            o.type = tVertical, c = std::max(c - 1, 0);
            break;
          case 3:
            o.type = tTwoParallels;
            break;
          default:
            made = false;
        }
        for (int32_t i = 0; i < c; ++i) o.pts << r.point(body + 8 + 8 * i);
        break;
      }
      case kCircleKind:
      case kArcKind:
      case kAnnulusKind:
      case kTwoCirclesKind: {
        next = 269;
        if (!need(next)) return LayerStatus::kTruncated;
        const int32_t code = r.i32(body);
        // slots3 reads the points between the two codes, slots5 those after the second code. Both
        // append, so slots3 has to run first to keep the point order.
        auto slots3 = [&](int k) {
          for (int i = 0; i < k; ++i) o.pts << r.point(body + 4 + 8 * i);
        };
        auto slots5 = [&](int k) {
          for (int i = 0; i < k; ++i) o.pts << r.point(body + 32 + 8 * i);
        };
        if (kind == kCircleKind) {
          // These two types take two points, although the writer fills the third slot too if the
          // shape has a third point.
          if (code == 0 || code == 1) {
            o.type = code == 0 ? tCircle : t2PtCircle;
            slots3(2);
          } else if (code == 2) {
            o.type = t3PtCircle;
            slots3(3);
          } else {
            made = false;
          }
        } else if (kind == kArcKind || kind == kAnnulusKind) {
          o.type = kind == kArcKind ? tArc : tAnnulus;
          slots3(3);
        } else if (code == 5) {
          o.type = tTwoCircles;
          slots3(2);
          slots5(2);
        } else if (code == 6) {
          o.type = t3PtTwoCircles;
          slots3(3);
          slots5(3);
        } else {
          made = false;
        }
        break;
      }
      case kScaleBarKind: {
        next = 229;
        if (!need(next)) return LayerStatus::kTruncated;
        o.type = tScaleBar;
        o.pts = {a};
        const int32_t px = r.i32(body + 20);
        // A pixel length of 1 or more wins; otherwise the stored length is turned back into pixels
        // with the resolution read from the header.
        o.barLength = px >= 1 ? px : r.f64(body + 12) * resolution;
        break;
      }
      default:
        // Unknown kinds are skipped by their own size field.
        if (size < kObjectHeader || !need(size)) return LayerStatus::kTruncated;
        // The test above demands at least 197, so a zero or negative size cannot stall the walk or
        // send it backwards.
        next = size;
        made = false;
        break;
    }
    if (made) out << o;
    at += next;
  }
  return LayerStatus::kOk;
}

LayerStatus decodeMakerNote(const QByteArray& value, double& resolution, QList<LayerObject>& out) {
  out.clear();
  // A value of just the 16 GUID bytes is refused too, as no blob follows. The length test has to
  // come before memcmp, which reads 16 bytes.
  if (value.size() <= 16 || std::memcmp(value.constData(), kMakerNoteGuid, 16) != 0) return LayerStatus::kNotOurs;
  return decode(value.mid(16), resolution, out);
}

}  // namespace layer_blob

// derived is left out of the comparison because decode never fills it.
bool LayerObject::operator==(const LayerObject& o) const {
  return type == o.type && pts == o.pts && red == o.red && green == o.green && blue == o.blue && width == o.width &&
         labelDiff == o.labelDiff && text == o.text && barLength == o.barLength;
}
