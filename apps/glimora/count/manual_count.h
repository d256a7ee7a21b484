// Manual counting without its windows: classes of marks (name, colour, mark size and shape, the marks in
// image pixels), the current class, erase mode, the rows of the class list with their counts and shares, the
// exchange of class lists with the image views, the exports' table and clipboard text, and the drawing of
// the marks through the GDI and Direct2D facades.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "count/manual_presets.h"
#include "platform/win32.h"
#include "platform/wstr.h"

class CDC;
class CWinApp;
class RenderTarget;
class SolidColorBrush;
struct TextFormat;

namespace count {

struct CountManualClass {
  WString name;  // may be empty (shown as "ids_noname")
  COLORREF color = 0;
  uint8_t size = 3;   // 1 smallest .. 7 largest
  uint8_t shape = 0;  // 0 square, 1 circle, 2-5 triangles, 6 diamond
  std::vector<POINT> marks;  // image pixels, in placement order
};
using ClassList = std::vector<CountManualClass>;

constexpr int kShapeCount = 7;
constexpr int kSizeMin = 1, kSizeMax = 7;
// The untranslated item strings of the shape list (never shown: the items are drawn).
extern const char16_t* const kShapeNames[kShapeCount];
// The translation keys of the sizes 1 to 7.
extern const char* const kSizeKeys[kSizeMax];
// The default class palette.
extern const COLORREF kClassPalette[20];
// The default colour of the class at position n: the palette's entry n, its last entry from 19 on.
COLORREF DefaultClassColor(size_t n);

CountManualPresetClass ToPresetClass(const CountManualClass& c);
CountManualClass FromPresetClass(const CountManualPresetClass& c);

// The process-wide last classes (without marks): made on the first detach, refilled on every detach; they
// seed the list of a view without classes of its own.
bool LastCountClassesExist();
const ClassList& LastCountClasses();
void CopyToLastCountClasses(const ClassList& classes);
void ForgetLastCountClasses();  // tests

// The vertices of a mark's shape in the square (left, top, right, bottom); codes outside 0..6 and the
// circle give no vertices (an ellipse in the square), the square its four corners.
std::vector<POINT> ShapePolygon(int shape, const RECT& square);

class ManualCount {
 public:
  ClassList classes;
  int current = -1;  // the current class, -1 none
  bool erase = false;
  bool showSequence = false;

  size_t TotalMarks() const;
  bool HasTotalRow() const { return classes.size() >= 2; }
  size_t RowCount() const { return classes.size() + (HasTotalRow() ? 1 : 0); }
  bool HasCurrent() const { return current >= 0 && static_cast<size_t>(current) < classes.size(); }
  // The texts of a row's name, count and share columns (the total row after the classes).
  WString NameText(size_t row) const;
  WString CountText(size_t row) const;
  WString ShareText(size_t row) const;

  // A class appended; it becomes the current class.
  void Add(CountManualClass c);
  // The current class deleted with its marks; no class is current after.
  bool DeleteCurrent();
  // The current class's marks removed.
  bool ResetCurrent();
  // Erase mode on clears the current class.
  void SetErase(bool on);
  // The check box of a class row: the current class again gives none; another becomes current and ends
  // erase mode.
  void ToggleCurrent(size_t row);
  // Renames a class with the trimmed text; an empty text or the same name changes nothing (false).
  bool Rename(size_t row, WStringView text);
  // A colour chosen for a class (-1: its default colour); false when it stays.
  bool SetColor(size_t row, int colour);

  // A click that converted to an image pixel: a mark of the current class (false without one).
  bool AddMark(POINT image);
  // A click in erase mode at a client point: per class, the first mark whose drawn centre (toClient of the
  // mark) lies within MulDiv(size clamped to 2..7, dpiX, 96) of it; returns how many went.
  int EraseAt(POINT client, const std::function<POINT(POINT)>& toClient, int dpiX);

  // The dialog attaches to a view: the two lists are exchanged; an empty list takes the last classes; the
  // current class is clamped (-1 when empty, the last class beyond the end).
  void Attach(ClassList& viewList);
  // And leaves it: the last classes become copies of these without marks, and the lists are exchanged back.
  void Detach(ClassList& viewList);

  // The classes of a preset replace these (their marks go); the current class stays as it is.
  void LoadPreset(const CountManualPreset& p);
  CountManualPreset MakePreset(WStringView name) const;

  // The count table: header, one line per class, the total line when there are two or more classes and a
  // mark; the share only while there is a mark.
  std::vector<std::array<WString, 3>> Table() const;
  // The table as clipboard text: cells joined by TAB, lines ended by CR LF except the total line.
  WString ClipboardText() const;

  // The marks with GDI at zoom N/D, origin the device point of image pixel (0, 0): numbers of weight W
  // (LOGFONT units) at size percent P in the face given.
  void DrawMarks(CDC& dc, POINT origin, int n, int d, int weight, int percent, int dpiX, int dpiY,
                 WStringView face) const;
  // The marks with Direct2D: filled in their class's shape, numbers in the shared text format.
  void DrawMarksD2D(RenderTarget& rt, SolidColorBrush& brush, TextFormat* format, POINT origin, int n, int d, int dpiX,
                    int dpiY) const;
};

// The mark sizes and number weight of the count image ("ManualCountExport"): base percent = image height ×
// 100 ÷ 1024, zoom 25..400, size percent = base × zoom ÷ 100.
struct ManualExportOptions {
  ManualExportOptions(int imageHeight, const CWinApp& profile);
  int basePercent = 100;
  int zoom = 100;
  int sizePercent = 100;
  int weight = 1;
  void SetZoom(int z);
  void Defaults();
  // OK: the chosen weight and zoom, written to the profile.
  void Accept(int weightChoice, int zoomPercent, CWinApp& profile);
};

}  // namespace count
