/*
 * Reads and writes measurement objects, the groups that combine them, whole layers and the
 * clipboard block. CreateShapeFromRecord is the common entry for reading: it picks a class by the
 * record's kind, and the object then reads its own fields. Groups refer to their members by
 * position in the object list, so objects are handled before groups and in the same order. Layers
 * and the clipboard share these record forms but treat damage differently: a bad object record
 * empties the layer being read, while a paste adds nothing until its objects have been read.
 */
#include "measure/records.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "measure/manager.h"
#include "measure/angle.h"
#include "measure/circle.h"
#include "measure/line2.h"
#include "measure/point.h"
#include "measure/poly.h"
#include "measure/rect.h"
#include "measure/scalebar.h"
#include "measure/shape.h"
#include "measure/text.h"
#include "platform/clipboard.h"
#include "platform/codepage.h"
#include "widgets/msgbox.h"

namespace {
// The map is built on first use, so a registration made during static initialisation in another
// source file finds it ready.
std::map<uint32_t, ShapeMaker>& Makers() {
  static std::map<uint32_t, ShapeMaker> m;
  return m;
}
}  // namespace

// The length depends on the version that wrote the record: version 12 gives 198, version 18 gives
// 206.
uint32_t RecordHeaderLength(int version) {
  if (version <= 3) return 60;
  if (version <= 10) return 197;
  if (version <= 14) return 198;
  return 206;
}

// A second registration for the same kind replaces the first.
void RegisterShapeKind(uint32_t kind, ShapeMaker make) { Makers()[kind] = std::move(make); }

int ShowFileError() {
  AfxMessageBox(Tr("ids_errorfile"), MB_OK | MB_ICONERROR);
  return 0;
}
int ShowDataError() {
  AfxMessageBox(Tr("ids_errordata"), MB_OK | MB_ICONERROR);
  return 0;
}

// A null result has two meanings. If r is still ok, one record was skipped and reading can go on
// behind it; if r has failed, the data itself is unusable.
Shape* CreateShapeFromRecord(RecordReader& r, int version, CLayer* layer) {
  const uint8_t* start = r.pos();
  const uint32_t size = r.u32();
  if (!r.ok() || size < 4) return nullptr;
  // The record must lie within the data; a size that claims more is damage, and the rest of the data cannot
  // be trusted either.
  if (size - 4 > r.remaining()) {
    r.fail();
    return nullptr;
  }
  const uint8_t* end = start + size;
  // Sizes 4 to 7 leave no room for a kind, but the record's end is known, so it can be stepped
  // over.
  if (size < 8) {
    r.seek(end);
    return nullptr;
  }
  RecordReader rec(start, size);
  rec.skip(4);
  const uint32_t kind = rec.u32();
  Shape* s = nullptr;
  auto maker = Makers().find(kind);
  if (kind == 0) {
    s = new Point();
  } else if (kind == 1) {
    s = new Angle();
  } else if (kind == 3) {
    // A three-corner rectangle ends in the polygon marker; other kind-3 records are rectangles.
    RecordReader tail(end - 4, 4);
    // The size is at least 8 here, so the last four bytes lie within the record.
    if (tail.u32() == 0x594C4F50)
      s = new Poly(3);
    else
      s = new Rect();
  } else if (kind == 5 || kind == 6 || kind == 16 || kind == 17 || kind == 19 || kind == 22 || kind == 26) {
    s = new Poly(static_cast<int32_t>(kind));
  } else if (kind == 7) {
    s = new Text();
  } else if (kind == 10 || kind == 11 || kind == 12 || kind == 13 || kind == 21) {
    s = new Circle();
  } else if (kind == 8 || kind == 9 || kind == 20 || kind == 23) {
    s = new Line2();
  } else if (kind == 15) {
    s = new Scalebar();
  } else if (maker != Makers().end()) {
    // Registered makers come last and so cannot replace a built-in kind. The maker gets its own
    // reader over the whole record, and rec stays just behind the kind.
    s = maker->second(kind, RecordReader(start, size));
  }
  if (!s) {
    r.seek(end);
    return nullptr;
  }
  if (!layer) {
    delete s;
    r.seek(end);
    return nullptr;
  }
  // The owner is set before ReadRecord, so the object already knows its layer while it reads.
  s->owner = layer;
  if (!s->ReadRecord(rec, size, version) || !rec.ok()) {
    delete s;
    r.seek(end);
    return nullptr;
  }
  s->labelMix = MaskLabelMix(s->labelMix, s->GetObjectKind());
  // The next record starts where this one's reader stopped, as the format is read; the window kept it within
  // the record's own size.
  r.seek(rec.pos());
  return s;
}

bool ReadCombinedObject(RecordReader& r, CombinedObject& out, const std::vector<Shape*>& list, int version) {
  out.type = nullptr;
  out.members.clear();
  const uint32_t k = r.u32();
  // Each member takes four bytes, so a count the data cannot hold is refused before the loop.
  if (!r.ok() || k > r.remaining() / 4) return false;
  for (uint32_t i = 0; i < k; ++i) {
    const int32_t pos = r.i32();
    // This also refuses the -1 that WriteCombinedObject stores for a member outside its list.
    if (pos < 0 || static_cast<size_t>(pos) >= list.size() || !list[static_cast<size_t>(pos)]) return false;
    out.members.push_back(list[static_cast<size_t>(pos)]);
  }
  const uint8_t l = r.u8();
  std::string guid(l, '\0');
  r.bytes(guid.data(), l);
  if (!r.ok()) return false;
  out.type = FindMeasurementType(guid);
  if (version >= 10) {
    const uint8_t w = r.u8();
    out.name = r.units(w);
  }
  return r.ok();
}

void WriteCombinedObject(RecordWriter& w, const CombinedObject& c, const std::vector<Shape*>& list) {
  w.u32(static_cast<uint32_t>(c.members.size()));
  for (Shape* m : c.members) {
    const auto it = std::find(list.begin(), list.end(), m);
    w.i32(it == list.end() ? -1 : static_cast<int32_t>(it - list.begin()));
  }
  const std::string guid = c.type ? c.type->guid : std::string();
  // The length is stored in one byte, so longer text is cut at 255; the size function below
  // applies the same limits.
  const auto l = static_cast<uint8_t>(std::min<size_t>(guid.size(), 255));
  w.u8(l);
  w.bytes(guid.data(), l);
  const auto n = static_cast<uint8_t>(std::min<size_t>(c.name.size(), 255));
  w.u8(n);
  w.units(c.name, n);
}

uint32_t CombinedObjectRecordSize(const CombinedObject& c) {
  const size_t guid = c.type ? std::min<size_t>(c.type->guid.size(), 255) : 0;
  // The 6 is the member count (4 bytes) plus two length bytes. Two members, a guid of 36
  // characters and a name of 3 give 6 + 8 + 36 + 6 = 56.
  return static_cast<uint32_t>(6 + 4 * c.members.size() + guid + 2 * std::min<size_t>(c.name.size(), 255));
}

bool CLayer::ReadLayer(RecordReader& r, int version) {
  Clear();
  const uint32_t n = r.u32();
  visible = r.u32();
  if (version >= 3) {
    const WString nm = r.units(64);
    std::fill(std::begin(name), std::end(name), 0);
    std::copy(nm.begin(), nm.end(), name);
    // The stored name may fill all 64 units, so the last one is given up for the terminator.
    name[63] = 0;
  } else {
    char narrow[64];
    r.bytes(narrow, 64);
    narrow[63] = 0;
    std::fill(std::begin(name), std::end(name), 0);
    if (narrow[0] != 0) SetName(NarrowToW(std::string_view(narrow, std::strlen(narrow))));
    // Version 1 has 212 more bytes here, which must be passed before the first object record.
    if (version == 1) r.skip(212);
  }
  // Each record has at least its size and kind: a count that the data cannot hold is damage.
  if (!r.ok() || n > r.remaining() / 8) {
    Clear();
    ShowFileError();
    return false;
  }
  for (uint32_t i = 0; i < n; ++i) {
    Shape* s = CreateShapeFromRecord(r, version, this);
    if (!s) {
      // Unlike a paste, a layer accepts no skipped record: one null empties the whole layer,
      // including the objects already read.
      Clear();
      ShowFileError();
      return false;
    }
    objects.emplace_back(s);
    s->complete = true;
    s->stats.count = -1;
    s->scriptCache.clear();
    s->NotifyEvent(25);
  }
  if (version >= 9) {
    const uint32_t m = r.u32();
    // The smallest group is a member count and a guid length, 5 bytes. The objects are complete by
    // now, so damage from here on is reported but they are kept.
    if (!r.ok() || m > r.remaining() / 5) {
      ShowFileError();
      return true;
    }
    std::vector<Shape*> list;
    for (const auto& o : objects) list.push_back(o.get());
    for (uint32_t i = 0; i < m; ++i) {
      auto c = std::make_unique<CombinedObject>();
      if (!ReadCombinedObject(r, *c, list, version)) {
        ShowFileError();
        break;
      }
      if (!c->members.empty()) combined.push_back(std::move(c));
    }
  }
  return true;
}

bool CLayer::WriteLayer(RecordWriter& w) const {
  w.u32(static_cast<uint32_t>(objects.size()));
  w.u32(visible);
  w.units(WStringView(name, 64), 64);
  std::vector<Shape*> list;
  for (const auto& o : objects) {
    // On failure the writer keeps what was already appended, so the caller must discard the
    // output.
    if (!o->WriteRecord(w, 0, 0)) return false;
    list.push_back(o.get());
  }
  w.u32(static_cast<uint32_t>(combined.size()));
  for (const auto& c : combined) WriteCombinedObject(w, *c, list);
  return true;
}

std::vector<uint8_t> MakeClipboardBlock(const std::vector<Shape*>& list) {
  std::vector<uint8_t> out;
  if (list.empty()) return out;
  std::vector<const CombinedObject*> groups;
  for (Shape* s : list) {
    const CombinedObject* g = s->owner ? s->owner->GroupOf(s) : nullptr;
    // Only a group's first member brings the group along, so a group is not written once for every
    // member in the list.
    if (g && !g->members.empty() && g->members.front() == s) groups.push_back(g);
  }
  RecordWriter w(out);
  w.bytes(kMeasureClipboardFormat, sizeof(kMeasureClipboardFormat));  // the text and its 0 byte
  w.u32(static_cast<uint32_t>(list.size()));
  for (Shape* s : list)
    if (!s->WriteRecord(w, 0, 0)) return {};
  w.u32(static_cast<uint32_t>(groups.size()));
  for (const CombinedObject* g : groups) WriteCombinedObject(w, *g, list);
  return out;
}

void CopyShapesToClipboard(const std::vector<Shape*>& list, HWND) {
  const std::vector<uint8_t> block = MakeClipboardBlock(list);
  // Also covers a failed record, for which the block comes back empty; the clipboard then keeps
  // its content.
  if (block.empty()) return;
  Clipboard().SetData(kMeasureClipboardFormat, block);
}

// Reads everything into local lists first, so that data that breaks off inside an object leaves
// the layer and the selection untouched.
void CLayer::Paste() {
  if (!Clipboard().HasFormat(kMeasureClipboardFormat)) return;
  const auto data = Clipboard().GetData(kMeasureClipboardFormat);
  if (!data) return;
  RecordReader r(*data);
  char tag[sizeof(kMeasureClipboardFormat)] = {};
  r.bytes(tag, sizeof(tag));
  if (!r.ok() || std::memcmp(tag, kMeasureClipboardFormat, sizeof(tag)) != 0) return;
  const uint32_t n = r.u32();
  if (!r.ok() || n > r.remaining() / 8) return;
  std::vector<std::unique_ptr<Shape>> pasted;
  for (uint32_t i = 0; i < n && r.ok(); ++i)
    if (Shape* s = CreateShapeFromRecord(r, kCurrentRecordVersion, this)) pasted.emplace_back(s);
  if (!r.ok()) return;  // the data ended inside a record: nothing is added
  std::vector<Shape*> list;
  for (const auto& s : pasted) list.push_back(s.get());
  std::vector<std::unique_ptr<CombinedObject>> groups;
  const uint32_t m = r.u32();
  // Damaged group data does not stop the paste: the objects and the groups read so far are still
  // added.
  if (r.ok() && m <= r.remaining() / 5)
    for (uint32_t i = 0; i < m; ++i) {
      auto c = std::make_unique<CombinedObject>();
      if (!ReadCombinedObject(r, *c, list, kCurrentRecordVersion)) break;
      groups.push_back(std::move(c));
    }
  if (pasted.empty()) return;
  // Groups hold plain pointers to the pasted objects. These stay valid because the loop below
  // moves only the owning pointers, not the objects.
  for (auto& g : groups) combined.push_back(std::move(g));
  MeasureViewState* v = manager ? &manager->view : nullptr;
  // The old selection is cleared once, before the loop adds the pasted objects to it one by one.
  if (v && !v->selection.empty()) v->Select(nullptr, true, false, false);
  for (auto& s : pasted) {
    // Taken before the move, which leaves s null.
    Shape* raw = s.get();
    objects.push_back(std::move(s));
    if (v) v->Select(raw, false, true, false);
  }
  NotifyMeasureEvent(manager, 10, nullptr);
  NotifyMeasureEvent(manager, 14, manager ? manager->ownerWindow : nullptr);
  if (manager) manager->CallModified();
}
