/*
 * Keeps the classes of hand-placed marks and turns them into list rows, exports and drawings.
 * Marks are stored in image pixels; the drawing methods map them to the target with the ratio n/d
 * and an origin, while EraseAt leaves the mapping to its caller's function. Attach and Detach work
 * as a pair that swaps the class list with a view's, and Detach also refreshes the process-wide
 * list that seeds empty views. The export options at the end are independent of the class list.
 */
#include "count/manual_count.h"

#include <algorithm>
#include <cstdlib>

#include "i18n/i18n.h"
#include "platform/d2d.h"
#include "platform/gdi.h"
#include "platform/winapp.h"

namespace count {

const char16_t* const kShapeNames[kShapeCount] = {u"Square",    u"Circle",    u"Triangle0", u"Triangle1",
                                                  u"Triangle2", u"Triangle3", u"Diamond"};
const char* const kSizeKeys[kSizeMax] = {"ids_smallest", "ids_smaller", "ids_small", "ids_medium",
                                         "ids_large",    "ids_larger",  "ids_largest"};
// COLORREF keeps red in the lowest byte, so the first entry is red and the third is blue.
const COLORREF kClassPalette[20] = {0x0000FF, 0x00FF00, 0xFF0000, 0x000080, 0xFFFF00, 0x008000, 0xFF00FF,
                                    0x008080, 0x800000, 0x00FFFF, 0x800080, 0x808000, 0xC0DCC0, 0xF0CAA6,
                                    0x8080C0, 0x0080C0, 0x8000C0, 0x80C000, 0xFFC000, 0x00C0A8};

COLORREF DefaultClassColor(size_t n) { return kClassPalette[std::min<size_t>(n, 19)]; }

CountManualPresetClass ToPresetClass(const CountManualClass& c) { return {c.name, c.color, c.size, c.shape}; }
CountManualClass FromPresetClass(const CountManualPresetClass& c) { return {c.name, c.color, c.size, c.shape, {}}; }

namespace {
// Made on the first detach and never freed, as a process-wide list.
ClassList* g_last = nullptr;
}  // namespace

// The pointer doubles as the flag: after a detach of an empty list this is true, although the list
// holds nothing.
bool LastCountClassesExist() { return g_last != nullptr; }
const ClassList& LastCountClasses() {
  static const ClassList none;
  return g_last ? *g_last : none;
}
// The argument must not be the list returned by LastCountClasses, which is cleared before the
// copying starts.
void CopyToLastCountClasses(const ClassList& classes) {
  if (!g_last) g_last = new ClassList;
  g_last->clear();
  for (const CountManualClass& c : classes) g_last->push_back({c.name, c.color, c.size, c.shape, {}});
}
void ForgetLastCountClasses() {
  delete g_last;
  g_last = nullptr;
}

// With y growing downwards, 2 points up, 3 down, 4 right and 5 left. Shape 2 in the square (1, 6,
// 9, 14) gives (5, 6), (1, 14), (9, 14). An empty result tells the drawing methods to use an
// ellipse.
std::vector<POINT> ShapePolygon(int shape, const RECT& s) {
  const LONG mx = (s.left + s.right) / 2, my = (s.top + s.bottom) / 2;
  switch (shape) {
    case 0:
      return {{s.left, s.top}, {s.right, s.top}, {s.right, s.bottom}, {s.left, s.bottom}};
    case 2:
      return {{mx, s.top}, {s.left, s.bottom}, {s.right, s.bottom}};
    case 3:
      return {{mx, s.bottom}, {s.left, s.top}, {s.right, s.top}};
    case 4:
      return {{s.left, s.top}, {s.left, s.bottom}, {s.right, my}};
    case 5:
      return {{s.right, s.bottom}, {s.right, s.top}, {s.left, my}};
    case 6:
      return {{s.left, my}, {mx, s.top}, {s.right, my}, {mx, s.bottom}};
    default:
      return {};
  }
}

// ---- the class list ----

size_t ManualCount::TotalMarks() const {
  size_t n = 0;
  for (const CountManualClass& c : classes) n += c.marks.size();
  return n;
}

// Any row from classes.size() on counts as the total row, here and in the two methods below.
WString ManualCount::NameText(size_t row) const {
  if (row >= classes.size()) return i18n_string("ids_total");
  return classes[row].name.empty() ? WString(i18n_string("ids_noname")) : classes[row].name;
}

WString ManualCount::CountText(size_t row) const {
  const size_t n = row < classes.size() ? classes[row].marks.size() : TotalMarks();
  return Format(u"%zu", n);
}

// No marks gives a blank text even for the total row, which also avoids a division by zero. Shares
// are rounded one by one: three classes with one mark each show 33.33% apiece above a fixed 100%.
WString ManualCount::ShareText(size_t row) const {
  const size_t total = TotalMarks();
  if (total == 0) return {};
  if (row >= classes.size()) return u"100%";
  return Format(u"%.2f%%", static_cast<double>(classes[row].marks.size()) * 100.0 / static_cast<double>(total));
}

void ManualCount::Add(CountManualClass c) {
  classes.push_back(std::move(c));
  current = static_cast<int>(classes.size()) - 1;
}

bool ManualCount::DeleteCurrent() {
  if (!HasCurrent()) return false;
  classes.erase(classes.begin() + current);
  // Without this the index would name the class that moved up into the gap.
  current = -1;
  return true;
}

bool ManualCount::ResetCurrent() {
  if (!HasCurrent()) return false;
  classes[static_cast<size_t>(current)].marks.clear();
  return true;
}

// Turning erase mode off does not bring back the class that was current before it.
void ManualCount::SetErase(bool on) {
  erase = on;
  if (on) current = -1;
}

void ManualCount::ToggleCurrent(size_t row) {
  if (row >= classes.size()) return;
  if (current == static_cast<int>(row)) {
    current = -1;
    return;
  }
  current = static_cast<int>(row);
  erase = false;
}

bool ManualCount::Rename(size_t row, WStringView text) {
  if (row >= classes.size()) return false;
  const WString name = Trim(text);
  // The comparison is with this row's own name only; two classes may share a name.
  if (name.empty() || name == classes[row].name) return false;
  classes[row].name = name;
  return true;
}

bool ManualCount::SetColor(size_t row, int colour) {
  if (row >= classes.size()) return false;
  // The default follows the row's present position, so -1 on row 1 gives palette entry 1 whatever
  // colour the class was added with.
  const COLORREF c = colour == -1 ? DefaultClassColor(row) : static_cast<COLORREF>(colour);
  if (c == classes[row].color) return false;
  classes[row].color = c;
  return true;
}

bool ManualCount::AddMark(POINT image) {
  if (!HasCurrent()) return false;
  classes[static_cast<size_t>(current)].marks.push_back(image);
  return true;
}

int ManualCount::EraseAt(POINT client, const std::function<POINT(POINT)>& toClient, int dpiX) {
  int removed = 0;
  for (CountManualClass& c : classes) {
    // The lower bound gives the smallest marks a wider reach: size 1 reaches 2 pixels at 96 DPI
    // and 4 at 192.
    const int r = MulDiv(std::clamp<int>(c.size, 2, 7), dpiX, 96);
    const int64_t r2 = static_cast<int64_t>(r) * r;
    for (auto it = c.marks.begin(); it != c.marks.end(); ++it) {
      const POINT at = toClient(*it);
      const int64_t dx = at.x - client.x, dy = at.y - client.y;
      if (dx * dx + dy * dy <= r2) {
        c.marks.erase(it);
        ++removed;
        // The erase has invalidated the iterator, so the loop must end here; this also limits a
        // click to one mark per class.
        break;
      }
    }
  }
  return removed;
}

// The swap hands viewList whatever this object held. Detach from one view before attaching to the
// next, or the first view's classes end up in the second.
void ManualCount::Attach(ClassList& viewList) {
  classes.swap(viewList);
  if (classes.empty() && LastCountClassesExist()) classes = LastCountClasses();
  // The index survives from the previous view and may not fit this list: 5 with two classes
  // becomes 1, while -1 stays.
  if (classes.empty()) current = -1;
  else if (current >= static_cast<int>(classes.size())) current = static_cast<int>(classes.size()) - 1;
}

void ManualCount::Detach(ClassList& viewList) {
  // Must come before the swap, while classes still holds the list worked on.
  CopyToLastCountClasses(classes);
  classes.swap(viewList);
}

// A shorter preset can leave the current index beyond the end; HasCurrent then reports no current
// class, and adding, deleting and resetting do nothing.
void ManualCount::LoadPreset(const CountManualPreset& p) {
  classes.clear();
  for (const CountManualPresetClass& c : p.classes) classes.push_back(FromPresetClass(c));
}

CountManualPreset ManualCount::MakePreset(WStringView name) const {
  CountManualPreset p{WString(name), {}};
  for (const CountManualClass& c : classes) p.classes.push_back(ToPresetClass(c));
  return p;
}

// ---- exports ----

std::vector<std::array<WString, 3>> ManualCount::Table() const {
  std::vector<std::array<WString, 3>> t;
  t.push_back({i18n_string("ids_type"), i18n_string("ids_count"), i18n_string("ids_perct")});
  for (size_t i = 0; i < classes.size(); ++i) t.push_back({NameText(i), CountText(i), ShareText(i)});
  // Stricter than RowCount, which keeps its total row even when there are no marks.
  if (TotalMarks() != 0 && classes.size() >= 2) t.push_back({NameText(classes.size()), CountText(classes.size()), u"100%"});
  return t;
}

// The total line is recognised by its index. Two classes with marks give four lines, and the last
// index, 3, exceeds the class count. Without a total line the last index equals the class count,
// so that line keeps its break.
WString ManualCount::ClipboardText() const {
  const auto t = Table();
  WString out;
  for (size_t i = 0; i < t.size(); ++i) {
    out += t[i][0] + u"\t" + t[i][1] + u"\t" + t[i][2];
    // The total line ends the text without a line break.
    if (!(i == t.size() - 1 && i > classes.size())) out += u"\r\n";
  }
  return out;
}

// ---- drawing ----

void ManualCount::DrawMarks(CDC& dc, POINT origin, int n, int d, int weight, int percent, int dpiX, int dpiY,
                            WStringView face) const {
  if (d == 0) return;
  const int oldMode = showSequence ? dc.SetBkMode(TRANSPARENT) : 0;
  LOGFONTW before{};
  bool fontSelected = false;
  LONG lastHeight = 0;
  for (const CountManualClass& c : classes) {
    if (c.marks.empty()) continue;
    // Half the side of the mark's square: size 2 at 200 percent and 96 DPI gives 4, a mark 8
    // pixels wide.
    const int half = MulDiv(MulDiv(c.size, percent, 100), dpiX, 96);
    const COLORREF oldText = showSequence ? dc.SetTextColor(c.color) : 0;
    const LOGBRUSH oldBrush = dc.SelectBrush(LOGBRUSH{BS_SOLID, c.color, 0});
    const LOGPEN oldPen = dc.SelectPen(PS_SOLID, 0, c.color);
    for (size_t k = 0; k < c.marks.size(); ++k) {
      // MulDiv rounds to the nearest integer: a coordinate of 5 at zoom 1/2 lands on 3, where
      // plain division would give 2.
      const int x = origin.x + MulDiv(c.marks[k].x, n, d), y = origin.y + MulDiv(c.marks[k].y, n, d);
      const RECT sq{x - half, y - half, x + half, y + half};
      if (c.shape == 0) {
        dc.FillSolidRect(sq, c.color);
      } else {
        const std::vector<POINT> poly = ShapePolygon(c.shape, sq);
        if (poly.empty()) dc.Ellipse(sq.left, sq.top, sq.right, sq.bottom);
        else dc.Polygon(poly.data(), static_cast<int>(poly.size()));
      }
      if (!showSequence) continue;
      // A negative height asks GDI for the character height without internal leading. Size 2 at
      // 200 percent gives 14 points, so -19 at 96 DPI.
      const LONG height = -MulDiv(MulDiv(c.size + 5, percent, 100), dpiY, 72);
      if (!fontSelected || height != lastHeight) {
        const LOGFONTW old = dc.SelectFont(MakeLogFont(face, height, weight));
        // Only the first selection returns the caller's font; later ones return a font selected in
        // this loop.
        if (!fontSelected) before = old;
        fontSelected = true;
        lastHeight = height;
      }
      const int h = std::abs(height);
      // The number starts half a mark's width beyond its right edge. The rectangle is symmetric
      // about y, so vertical centring aligns the text with the mark.
      RECT r{x + 2 * half, y - half - h, x + 2 * half + 32 * h, y + half + h};
      dc.DrawText(Format(u"%u", static_cast<unsigned>(k + 1)), r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
    if (showSequence) dc.SetTextColor(oldText);
  }
  // The font stays selected across classes and is put back once, unlike the pen, brush and text
  // colour.
  if (fontSelected) dc.SelectFont(before);
  if (showSequence) dc.SetBkMode(oldMode);
}

void ManualCount::DrawMarksD2D(RenderTarget& rt, SolidColorBrush& brush, TextFormat* format, POINT origin, int n, int d,
                               int dpiX, int dpiY) const {
  if (d == 0) return;
  // Without a format the marks are still drawn, just without numbers. The alignments, leading and
  // centred, remain set in the caller's format afterwards.
  if (showSequence && format) {
    format->textAlignment = 0;
    format->paragraphAlignment = 2;
  }
  // Extra room for the number's layout box, to the right and equally above and below, so the text
  // stays centred on its mark.
  const int extraX = MulDiv(1152, dpiX, 96), extraY = MulDiv(72, dpiY, 96);
  for (const CountManualClass& c : classes) {
    if (c.marks.empty()) continue;
    const int half = MulDiv(c.size, dpiX, 96);
    auto part = [&](int shift) { return static_cast<float>(static_cast<int>((c.color >> shift) & 0xFF)) / 255.f; };
    brush.SetColor(D2D1_COLOR_F{part(0), part(8), part(16), 1});
    for (size_t k = 0; k < c.marks.size(); ++k) {
      // Positions are rounded as integers first, so the marks fall on whole pixels as they do in
      // DrawMarks.
      const float x = static_cast<float>(origin.x + MulDiv(c.marks[k].x, n, d));
      const float y = static_cast<float>(origin.y + MulDiv(c.marks[k].y, n, d));
      const float h = static_cast<float>(half);
      // Each mark keeps its class's shape on the screen, as it has in the exported image.
      if (c.shape == 0) {
        rt.FillRectangle({x - h, y - h, x + h, y + h}, brush);
      } else {
        const LONG ix = static_cast<LONG>(x), iy = static_cast<LONG>(y);
        const std::vector<POINT> poly = ShapePolygon(c.shape, RECT{ix - half, iy - half, ix + half, iy + half});
        if (poly.empty()) {
          rt.FillEllipse({{x, y}, h, h}, brush);
        } else {
          std::vector<D2D1_POINT_2F> points;
          for (const POINT& p : poly) points.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
          rt.FillPolygon(points, brush);
        }
      }
      if (!showSequence || !format) continue;
      const float left = x + 2 * h;
      rt.DrawText(Format(u"%u", static_cast<unsigned>(k + 1)), format,
                  {left, y - h - static_cast<float>(extraY), left + static_cast<float>(extraX), y + h + static_cast<float>(extraY)},
                  brush);
    }
  }
}

// ---- the count image's options ----

namespace {
constexpr const char16_t* kExportSection = u"ManualCountExport";
}

// Stored values are clamped on reading, so a zoom of 9999 becomes 400. Both size divisions round
// down: a height of 1000 gives base 97, and zoom 50 then gives 48.
ManualExportOptions::ManualExportOptions(int imageHeight, const CWinApp& profile)
    : basePercent(imageHeight * 100 / 1024),
      zoom(std::clamp(profile.GetProfileInt(kExportSection, u"zoom", 100), 25, 400)),
      weight(std::clamp(profile.GetProfileInt(kExportSection, u"weight", 1), 0, 2)) {
  sizePercent = basePercent * zoom / 100;
}

void ManualExportOptions::SetZoom(int z) {
  zoom = std::clamp(z, 25, 400);
  sizePercent = basePercent * zoom / 100;
}

// Changes this object only; the profile keeps its values until Accept.
void ManualExportOptions::Defaults() {
  SetZoom(100);
  weight = 1;
}

// A negative weight choice keeps the present weight. The clamped values are what is stored, so the
// next construction reads back the same ones.
void ManualExportOptions::Accept(int weightChoice, int zoomPercent, CWinApp& profile) {
  if (weightChoice >= 0) weight = std::clamp(weightChoice, 0, 2);
  SetZoom(zoomPercent);
  profile.WriteProfileInt(kExportSection, u"zoom", zoom);
  profile.WriteProfileInt(kExportSection, u"weight", weight);
}

}  // namespace count
