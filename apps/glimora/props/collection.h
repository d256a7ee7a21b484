// What the property grid knows of the record a shape fills (measure/properties.h): the property-item kinds
// with their display names, payload forms and grid items, the number formats of value texts, and the
// record's bookkeeping: exchanging lists between records and comparing them to choose between rebuilding
// the grid and writing values into its items.
#pragma once

#include "measure/properties.h"
#include "measure/shape.h"
#include "platform/wstr.h"

namespace props {

constexpr int kLastItemKind = 34;

// How a property item's payload is read.
enum class ItemForm { Number, Switch, Colour, Font, Text, LabelMix, LabelPos };

// The grid item a property item becomes.
enum class GridClass {
  Spin,       // number with a spin control
  Switch,     // true / false
  Colour,     // colour with the automatic entry
  LineStyle,  // line-style samples
  LineArrow,  // line-end samples (variant 0: six ends, 1: two, 2: three)
  Font,
  Combo,      // fixed options chosen by index
  EditDlg,    // read-only text with a button that runs the object's own dialog
  EditName,   // read-only name with a button that runs the name dialog
  LabelMix,   // check-box list of label items
};

struct ItemKindInfo {
  const char* key;          // translation key
  const char16_t* format;   // shown through this format of the translation, or null
  ItemForm form;
  GridClass grid;
  int variant;              // line-end variant
};

// Kinds 0-34; null above.
const ItemKindInfo* ItemKind(int kind);
// The display text of a kind (0-34), built once for the process.
const WString& GetPropertyItemName(int kind);

// The four number formats of one "Decimal" setting (0-6).
enum class DecimalForm { Number = 0, Point = 1, Pair = 2, ListElement = 3 };
const char16_t* DecimalFormat(int decimals, DecimalForm form);

// Form 1 is a vertex list, form 0 a named point.
inline int PointForm(const NamedPoint& p) { return p.list.empty() ? 0 : 1; }

// -1 when counts or kinds differ, 1 when both are empty or every item is equal, 0 when only values differ.
int CompareItems(const ShapeProperties& a, const ShapeProperties& b);
// -1 when the value rows differ in count or kinds, else 0.
int CompareValueRows(const ShapeProperties& a, const ShapeProperties& b);
// Exchanges with `other` the lists named by other's collect flags (1 items, 2 points, 4 values and
// statistics); the old parts go with `other`.
void TakeParts(ShapeProperties& kept, ShapeProperties& other);
// Empties all four lists.
void ClearProperties(ShapeProperties& p);
// Exactly six statistics texts from the pixel statistics.
void SetStatistics(ShapeProperties& p, const PixelStats& s);

}  // namespace props
