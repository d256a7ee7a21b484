/*
 * Fills a property grid with the stored drawing defaults, reads the edited grid back into those
 * defaults, and can load the built-in values into the grid. All three passes walk the same static
 * group table, where a group's or item's index is also its position in the grid, so table order
 * and grid order must stay equal. Values are fetched with Get when the grid is built and stored
 * with Put when it is applied; resetting touches only the grid items. Label choices, name
 * prefixes, the text font and inverted switches have their own conversions between grid and store.
 */
#include "props/drawdefaults.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <algorithm>
#include <deque>
#include <string>

#include "measure/manager.h"
#include "measure/services.h"
#include "props/collection.h"
#include "table/defaults.h"
#include "widgets/msgbox.h"

namespace props {

using grid::ItemClass;
using grid::PropertyItem;

namespace {

using F = DefaultForm;

// The field of a sub-item: the group's prefix, an underscore and the suffix.
struct Fields {
  // These texts must live as long as the group table, so entries are only ever added. Clearing or
  // erasing them would leave the field pointers of the table's items dangling.
  std::deque<std::string> names;  // owns the texts the items point to; a deque keeps them in place
};
// A function-local static is constructed on first use, so it is ready whenever MakeGroups runs,
// whatever the initialisation order of other static objects.
Fields& FieldNames() {
  static Fields f;
  return f;
}
// Joins the parts, so "CIRCLE" and "bBrush" give "CIRCLE_bBrush", and returns a pointer into the
// stored string. A short string keeps its characters inside the string object, so the container
// must not move its elements when it grows. Each call adds an entry, even for a repeated name.
const char* Field(const std::string& prefix, const char* suffix) {
  auto& n = FieldNames().names;
  n.push_back(prefix + "_" + suffix);
  return n.back().c_str();
}

void Labels(std::vector<DefaultItem>& v) { v.push_back({F::Labels, 17, nullptr}); }
void Position(std::vector<DefaultItem>& v) { v.push_back({F::Position, 28, nullptr}); }
// The colour becomes the item's automatic colour and its reset value. It is a COLORREF, with red
// in the lowest byte: 0x0000FF is pure red and 0x00FFFF is yellow.
void Pen(std::vector<DefaultItem>& v, const std::string& p, COLORREF c) {
  v.push_back({F::Number, 1, Field(p, "logpen.lopnWidth.x")});
  v.push_back({F::Colour, 2, Field(p, "logpen.lopnColor"), 0, c});
  v.push_back({F::PenStyle, 3, Field(p, "logpen.lopnStyle")});
}
void Fill(std::vector<DefaultItem>& v, const std::string& p) {
  v.push_back({F::Switch, 4, Field(p, "bBrush")});
  v.push_back({F::Colour, 5, Field(p, "logbrush.lbColor"), 0, 0xC0C0C0});
}
// The second pen of a group, stored under separate "logpenx" fields. Unlike the main pen, a reset
// turns it on through its switch and gives it style 2 rather than 0.
void XPen(std::vector<DefaultItem>& v, const std::string& p, COLORREF c) {
  v.push_back({F::Switch, 12, Field(p, "blogpenx"), 0, 0, true});
  v.push_back({F::Number, 13, Field(p, "logpenx.lopnWidth.x")});
  v.push_back({F::Colour, 14, Field(p, "logpenx.lopnColor"), 0, c});
  v.push_back({F::PenStyle, 15, Field(p, "logpenx.lopnStyle"), 0, 0, false, 2});
}
void Name(std::vector<DefaultItem>& v) { v.push_back({F::Name, 23, nullptr}); }

// Builds the table in display order. Inserting or moving an entry shifts both the grid and the
// passes that read it, since they share this table, but a grid already built from another order
// would no longer match.
std::vector<DefaultGroup> MakeGroups() {
  std::vector<DefaultGroup> g;
  // The common shape: labels, [position], pen, [fill], name.
  auto simple = [&](const char* key, const char* key2, const char* prefix, int labelKind, int number, COLORREF pen,
                    uint64_t mask, bool position, bool fill, std::vector<DefaultItem> extra = {}) {
    // The prefix serves twice: as text joined into field names, and as a pointer kept in the
    // group. The callers pass string literals, so that pointer stays valid for the life of the
    // process.
    DefaultGroup d{key, key2, prefix, labelKind, number, mask, {}};
    Labels(d.items);
    if (position) Position(d.items);
    Pen(d.items, prefix, pen);
    if (fill) Fill(d.items, prefix);
    for (auto& e : extra) d.items.push_back(e);
    Name(d.items);
    g.push_back(std::move(d));
  };
  // Like the previous helper, but with the second pen in place of a fill and without a second
  // caption key. Both pens get the same automatic colour.
  auto withX = [&](const char* key, const char* prefix, int labelKind, int number, COLORREF c, uint64_t mask,
                   bool position, std::vector<DefaultItem> extra = {}) {
    DefaultGroup d{key, nullptr, prefix, labelKind, number, mask, {}};
    Labels(d.items);
    if (position) Position(d.items);
    Pen(d.items, prefix, c);
    XPen(d.items, prefix, c);
    for (auto& e : extra) d.items.push_back(e);
    Name(d.items);
    g.push_back(std::move(d));
  };
  {
    // Written out by hand because this group has no pen width or style, only a length that resets
    // to 8 and a colour.
    DefaultGroup d{"ids_point", nullptr, "POINT", 0, 1, 0x2, {}};
    Labels(d.items);
    d.items.push_back({F::Number, 0, "POINT_len", 0, 0, false, 8});
    d.items.push_back({F::Colour, 2, "POINT_logpen.lopnColor", 0, 0xFF3E00});
    Name(d.items);
    g.push_back(std::move(d));
  }
  simple("ids_line", nullptr, "LINE", 2, 3, 0x0000FF, 0x4, true, false,
         {{F::Arrow, 6, "LINE_arrow1", 0}, {F::Arrow, 7, "LINE_arrow2", 0}, {F::Switch, 33, "LINE_midpoint"},
          {F::Switch, 12, "LINE_auxiliary"}});
  simple("ids_line3p", nullptr, "LINE3P", 2, 18, 0x0000FF, 0x4, false, false, {{F::Arrow, 25, "LINE3P_arrow", 2}});
  simple("ids_line", "ids_multicon", "LINEMULTI", 19, 24, 0x0000FF, 0x2000, true, false);
  withX("ids_line2", "PARALLEL", 8, 7, 0xC000FF, 0x10, true);
  withX("ids_line4", "PARALLEL4", 14, 19, 0x800080, 0x10, true);
  withX("ids_linea", "PARALLELANY", 25, 20, 0x800080, 0x100000, false, {{F::Switch, 34, "PARALLELANY_cumulative"}});
  withX("ids_vertical", "VERTICAL", 9, 8, 0x008000, 0x4, false);
  simple("ids_angle3p", nullptr, "ANGLE", 1, 2, 0x00FFFF, 0x100, false, false);
  simple("ids_angle4p", nullptr, "ANGLE4P", 1, 21, 0x00FFFF, 0x100, false, false, {{F::Arrow, 25, "ANGLE4P_arrow", 2}});
  simple("ids_rect", nullptr, "RECTANGLE", 3, 4, 0x805000, 0x200, false, true);
  simple("ids_circle", nullptr, "CIRCLE", 10, 9, 0x00C0C0, 0x80, true, true,
         {{F::Switch, 29, "CIRCLE_bDiameter", 0, 0, true}, {F::Switch, 30, "CIRCLE_bCenter"}});
  simple("ids_arc", nullptr, "ARC", 11, 10, 0x00FFD2, 0x4, false, false);
  simple("ids_annulus", nullptr, "ANNULUS", 12, 11, 0x00C0C0, 0x80, false, true);
  simple("ids_twocircles", nullptr, "TWOCIRCLE", 13, 12, 0x00C026, 0x10, false, true);
  simple("ids_ellipse", nullptr, "ELLIPSE", 5, 5, 0x0042FF, 0x200, false, true);
  simple("ids_polygon", "ids_multicon", "POLY", 6, 6, 0x508000, 0x200, false, true,
         {{F::Switch, 31, "POLY_bConnectionPoint"}});
  simple("ids_polygon", "ids_randomcon", "POLY2", 26, 23, 0x508000, 0x200, false, false);
  simple("ids_curve", "ids_randomcon", "CURVE1", 16, 13, 0x508000, 0x4, false, false,
         {{F::Switch, 31, "CURVE1_bConnectionPoint", 0, 0, true}});
  simple("ids_curve", "ids_multicon", "CURVE2", 17, 22, 0x508000, 0x4000, true, false,
         {{F::Switch, 31, "CURVE2_bConnectionPoint", 0, 0, true}});
  // These braces fill DefaultItem in declaration order: form, kind, field, arrow form, automatic
  // colour, switch default, number default. The 100 is thus the reset percentage, and a lone
  // trailing true is a switch that resets to on. Label kind -1 and prefix number 0 go with the
  // absence of a labels item and a name item here.
  g.push_back({"ids_scalebar", nullptr, "SCALEBAR", -1, 0, 0,
               {{F::Number, 27, "SCALEBAR_logpen.lopnWidth.x.Percent", 0, 0, false, 100},
                {F::Colour, 2, "SCALEBAR_logpen.lopnColor", 0, 0x0000FF},
                {F::Number, 18, "SCALEBAR_fontsizePercent", 0, 0, false, 100},
                {F::Choice, 22, "SCALEBAR_fnWeight"},
                {F::Colour, 9, "SCALEBAR_color", 0, 0x0000FF},
                {F::Switch, 21, "SCALEBAR_bkmode", 0, 0, true},
                {F::Colour, 20, "SCALEBAR_bkcolor", 0, 0xFFFFFF},
                {F::Choice, 26, "SCALEBAR_rotate"},
                {F::Switch, 32, "SCALEBAR_nohstyle", 0, 0, true}}});
  g.push_back({"ids_text", nullptr, "TEXT", -1, 0, 0,
               {{F::Switch, 11, "TEXT_bPen"},
                {F::Number, 1, "TEXT_logpen.lopnWidth.x"},
                {F::Colour, 2, "TEXT_logpen.lopnColor", 0, 0x800000},
                {F::PenStyle, 3, "TEXT_logpen.lopnStyle"},
                {F::Switch, 4, "TEXT_bBrush"},
                {F::Colour, 5, "TEXT_logbrush.lbColor", 0, 0xC0C0C0},
                {F::Font, 8, nullptr},
                {F::Colour, 9, "TEXT_color", 0, 0x0000FF},
                {F::Choice, 10, "TEXT_format", 0, 0, false, 1}}});
  g.push_back({"ids_arrow", nullptr, "ARROW", -1, 0, 0,
               {{F::Number, 1, "ARROW_logpen.lopnWidth.x"},
                {F::Colour, 2, "ARROW_logpen.lopnColor", 0, 0x0000FF},
                {F::Arrow, 24, "ARROW_arrow", 1}}});
  simple("ids_pdegree", nullptr, "PROFILEDEGREE", 20, 14, 0x605078, 0x10000, false, false);
  simple("ids_fratio", nullptr, "FLATNESSRATIO", 23, 17, 0x60C060, 0x40000, false, false);
  simple("ids_chollowness", nullptr, "CIRCLEHOLLOWNESS", 21, 15, 0x6078FF, 0x20000, false, false);
  simple("ids_phollowness", nullptr, "POLYHOLLOWNESS", 22, 16, 0x5050C0, 0x20000, false, false);
  return g;
}

int64_t Get(const char* field) { return table::Defaults().Get(field); }
// Writes the number to two places: the table that Get reads, and the store behind SetDefaultValue.
// Writing just one would leave the other holding the old number.
void Put(const char* field, int64_t v) {
  table::Defaults().values[field] = v;
  SetDefaultValue(field, v);
}

// The position of an option is the number that gets stored, so reordering these lists changes the
// meaning of saved values. Any kind other than 10 and 22 gets the four rotations, where index 1 is
// 90 degrees and index 3 is 270.
std::vector<WString> ChoiceOptions(int kind) {
  if (kind == 10) return {Tr("ids_textleft"), Tr("ids_toolbarcenter"), Tr("ids_textright")};
  if (kind == 22) return {Tr("ids_fontweightnormal"), Tr("ids_fontweightbold"), Tr("ids_fontweightheavy")};
  std::vector<WString> o;
  for (const char16_t* f : {u"0%s", u"90%s", u"180%s", u"270%s"}) o.push_back(Format(f, Tr("ids_anglesym1")));
  return o;
}

// Starts from a zeroed structure, so members not set here stay 0. The face is cut to 31 units
// because lfFaceName holds 32, and the last one must remain the terminating zero.
LOGFONTW TextFont() {
  LOGFONTW lf{};
  lf.lfHeight = static_cast<LONG>(Get("TEXT_logfont.lfHeight"));
  lf.lfWeight = static_cast<LONG>(Get("TEXT_logfont.lfWeight"));
  lf.lfItalic = static_cast<BYTE>(Get("TEXT_logfont.lfItalic"));
  const WString face = table::Defaults().textFace.substr(0, 31);
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  return lf;
}

// Pairs a table group with the grid group at the same index. The item pointer is written even when
// the result is null, so callers must test the result before using either one.
const DefaultGroup* GroupOf(const grid::PropertyGridItems& grid, size_t g, PropertyItem*& item) {
  const auto& groups = DrawingDefaultGroups();
  item = grid.Group(g);
  return g < groups.size() && item ? &groups[g] : nullptr;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : std::min(v, hi); }

}  // namespace

// The table is built on the first call and not changed afterwards, so pointers to its groups and
// items stay valid between calls.
const std::vector<DefaultGroup>& DrawingDefaultGroups() {
  static const std::vector<DefaultGroup> groups = MakeGroups();
  return groups;
}

// Check positions are indexes into the kind's label list, while mask bits are the label numbers
// found there. With a list of 0, 3, 5 and checks at positions 0 and 2, bits 0 and 5 are set,
// giving 33. Label numbers must stay below 64 for the shift to be defined. An item of another
// class yields 0.
uint64_t ReadLabelMix(const PropertyItem& item, int kind) {
  if (item.Class() != ItemClass::Label) return 0;
  const auto& set = GetLabelMixItems(kind);
  uint64_t mask = 0;
  for (size_t i = 0; i < set.size(); ++i)
    if (item.checked.count(static_cast<int>(i))) mask |= uint64_t{1} << set[i];
  return mask;
}

// The reverse mapping, replacing any earlier checks. With a list of 0, 3, 5 and mask 0x22 (bits 1
// and 5), only position 2 is checked; bit 1 has no option, so it is gone when the checks are read
// back into a mask.
void SetLabelMixChecks(PropertyItem& item, int kind, uint64_t mask) {
  if (item.Class() != ItemClass::Label) return;
  const auto& set = GetLabelMixItems(kind);
  item.checked.clear();
  for (size_t i = 0; i < set.size(); ++i)
    if (mask & (uint64_t{1} << set[i])) item.checked.insert(static_cast<int>(i));
}

// Spaces around the text are trimmed first, so a blank entry counts as empty and the limit of 8
// applies to the trimmed text. The comma expressions show the message and then return 0.
int ApplyNamePrefix(const PropertyItem& item, int number) {
  const WString text = Trim(item.Text());
  if (text.empty()) return AfxMessageBox(Tr("ids_errnullname"), MB_OK), 0;
  if (text.size() > 8) return AfxMessageBox(Tr("ids_nametolong"), MB_OK), 0;
  return table::SetNamePrefix(number, text) ? 1 : -1;
}

void BuildDrawingDefaults(grid::PropertyGridItems& grid) {
  const auto& captions = table::LabelItemCaptions();
  // An index outside the captions gives an empty text instead of skipping the option, which keeps
  // option positions aligned with the label list that the check mapping relies on.
  auto caption = [&](int i) { return i >= 0 && static_cast<size_t>(i) < captions.size() ? captions[static_cast<size_t>(i)] : WString(); };
  for (const DefaultGroup& g : DrawingDefaultGroups()) {
    PropertyItem* group = grid.AddGroup(g.key2 ? Format(u"%s (%s)", Tr(g.key), Tr(g.key2)) : Tr(g.key));
    const std::string prefix = g.prefix;
    for (const DefaultItem& d : g.items) {
      const WString& name = GetPropertyItemName(d.kind);
      std::unique_ptr<PropertyItem> item;
      switch (d.form) {
        case F::Labels:
          item = std::make_unique<PropertyItem>(ItemClass::Label, name, WString(), 0);
          for (int li : GetLabelMixItems(g.labelKind)) item->AddOption(caption(li));
          item->noneText = caption(0);
          SetLabelMixChecks(*item, g.labelKind, static_cast<uint64_t>(Get((prefix + "_labelMix").c_str())));
          item->editable = false;
          break;
        case F::Position:
          item = std::make_unique<PropertyItem>(ItemClass::Combo, name, WString(), 0);
          item->AddOption(Tr("ids_default")), item->AddOption(Tr("ids_sheet7"));
          item->editable = false;
          item->SetValue(static_cast<int>(Get((prefix + "_labelpos").c_str())));
          break;
        case F::Number: {
          item = std::make_unique<PropertyItem>(ItemClass::Plain, name, static_cast<int>(Get(d.field)), 0);
          // The spin limits repeat the ranges enforced on applying: 2 to 16 for kind 0, 25 to 400
          // for the two percentages, 0 to 8 otherwise. Change both places together.
          item->spin = true;
          const bool percent = d.kind == 18 || d.kind == 27;
          item->spinMin = d.kind == 0 ? 2 : percent ? 25 : 0;
          item->spinMax = d.kind == 0 ? 16 : percent ? 400 : 8;
          break;
        }
        case F::Switch: {
          // This field is stored as a negation but shown as a positive switch: a stored 0 appears
          // as on. Applying negates it again, so the reset value of on ends up stored as 0.
          const bool inverted = std::string_view(d.field) == "SCALEBAR_nohstyle";
          item = std::make_unique<PropertyItem>(ItemClass::Plain, name, inverted ? Get(d.field) == 0 : Get(d.field) != 0, 0);
          break;
        }
        case F::Colour:
          item = std::make_unique<PropertyItem>(ItemClass::Colour, name, grid::Colour{static_cast<COLORREF>(Get(d.field))}, 0);
          item->automaticColour = d.automatic;
          item->automaticText = Tr("ids_default");
          break;
        case F::PenStyle:
          item = std::make_unique<PropertyItem>(ItemClass::LineStyle, name, static_cast<int>(Get(d.field)), 0);
          for (int k = 0; k < 5; ++k) item->AddOption(Format(u"%d", k));
          item->editable = false;
          break;
        case F::Arrow: {
          item = std::make_unique<PropertyItem>(ItemClass::LineArrow, name, static_cast<int>(Get(d.field)), 0);
          item->variant = d.arrowForm;
          // The number of options must agree with the upper bound used for the same kind when
          // applying: two ends allow 0 to 1, three allow 0 to 2, six allow 0 to 5.
          const int ends = d.arrowForm == 1 ? 2 : d.arrowForm == 2 ? 3 : 6;
          for (int k = 0; k < ends; ++k) item->AddOption(Format(u"%d", k));
          item->editable = false;
          break;
        }
        case F::Choice: {
          item = std::make_unique<PropertyItem>(ItemClass::Combo, name, WString(), 0);
          for (const auto& o : ChoiceOptions(d.kind)) item->AddOption(o);
          item->editable = false;
          // The stored number is limited to the available options before it is selected: four
          // rotations allow 0 to 3, the three-entry lists 0 to 2.
          item->SetValue(Clamp(static_cast<int>(Get(d.field)), 0, d.kind == 26 ? 3 : 2));
          break;
        }
        case F::Font:
          item = std::make_unique<PropertyItem>(ItemClass::Font, name, grid::Value{}, 0);
          item->font = TextFont();
          break;
        case F::Name:
          item = std::make_unique<PropertyItem>(ItemClass::Plain, Tr("ids_namepre"), table::GetNamePrefix(g.prefixNumber), 0);
          break;
      }
      group->AddSubItem(std::move(item));
    }
    group->expanded = false;
  }
  // The layout is computed once, after all groups are added and collapsed.
  grid.AdjustLayout();
}

// Prefix changes alone set the changed flag, so edits to colours, widths or switches are stored
// without a notification or redraw from here.
bool ApplyDrawingDefaults(grid::PropertyGridItems& grid) {
  bool changed = false;
  for (size_t gi = 0; gi < DrawingDefaultGroups().size(); ++gi) {
    PropertyItem* group = nullptr;
    const DefaultGroup* g = GroupOf(grid, gi, group);
    // Groups are matched by position, so a missing one ends the walk, whereas a missing sub-item
    // below is merely skipped.
    if (!g) break;
    const std::string prefix = g->prefix;
    const PropertyItem* nameItem = nullptr;
    for (size_t k = 0; k < g->items.size(); ++k) {
      const DefaultItem& d = g->items[k];
      PropertyItem* item = group->SubItem(k);
      if (!item) continue;
      switch (d.form) {
        case F::Labels: Put((prefix + "_labelMix").c_str(), static_cast<int64_t>(ReadLabelMix(*item, g->labelKind))); break;
        case F::Position: {
          const int i = item->GetOptionIndex();
          // Any index other than the two offered positions, including a negative one for no
          // selection, is stored as 0.
          Put((prefix + "_labelpos").c_str(), i == 0 || i == 1 ? i : 0);
          break;
        }
        case F::Number: {
          int v = item->Int();
          if (d.kind == 18) {  // taken unsigned: a negative entry is above the range
            v = static_cast<unsigned>(v) < 25u ? 25 : static_cast<unsigned>(v) > 400u ? 400 : v;
          } else {
            // Kind 27 shares the 25 to 400 range but is clamped as signed: an entry of -1 becomes
            // 25 here, while the branch above turns it into 400.
            v = d.kind == 0 ? Clamp(v, 2, 16) : d.kind == 27 ? Clamp(v, 25, 400) : Clamp(v, 0, 8);
          }
          // The limited number goes back into the grid item, so the page shows what was stored.
          item->SetValue(v);
          Put(d.field, v);
          break;
        }
        case F::Switch: {
          const bool on = item->Bool();
          Put(d.field, std::string_view(d.field) == "SCALEBAR_nohstyle" ? !on : on);
          break;
        }
        case F::Colour: {
          // The automatic entry is stored as its plain colour number. The store therefore cannot
          // tell it from the same colour picked by hand, and a rebuilt grid shows an ordinary
          // colour. A value that holds no colour also falls back to the automatic one.
          const COLORREF c = item->automaticChosen || !std::holds_alternative<grid::Colour>(item->GetValue())
                                 ? item->automaticColour
                                 : std::get<grid::Colour>(item->GetValue()).value;
          Put(d.field, c);
          break;
        }
        case F::PenStyle: Put(d.field, Clamp(item->Int(), 0, 4)); break;
        case F::Arrow: {
          const int v = item->Int();
          // Out-of-range values differ by group. For ANGLE4P only the low byte counts: -1 becomes
          // 255 and then 2, and 256 becomes 0. The other arrows use a signed clamp, so -1 becomes
          // 0.
          if (d.kind == 24) Put(d.field, Clamp(v, 0, 1));
          else if (d.kind == 25 && prefix == "ANGLE4P") Put(d.field, std::min(v & 0xFF, 2));
          else if (d.kind == 25) Put(d.field, Clamp(v, 0, 2));
          else Put(d.field, Clamp(v, 0, 5));
          break;
        }
        case F::Choice: {
          const int i = item->GetOptionIndex();
          // An index of -1 gives 0 for the rotation, but 2 for the three-entry lists, because the
          // unsigned comparison sees it as a huge number.
          if (d.kind == 26) Put(d.field, Clamp(i, 0, 3));
          else Put(d.field, static_cast<unsigned>(i) > 2u ? 2 : i);
          break;
        }
        case F::Font:
          // Stores the same four properties that TextFont reads back: height, weight, italic and
          // face. Other members of the font structure are not kept.
          Put("TEXT_logfont.lfHeight", item->font.lfHeight);
          Put("TEXT_logfont.lfWeight", item->font.lfWeight);
          Put("TEXT_logfont.lfItalic", item->font.lfItalic);
          table::Defaults().textFace = WString(item->font.lfFaceName);
          break;
        case F::Name: nameItem = item; break;
      }
    }
    // The prefix is handled after the group's other values have been stored. A result of 0 stops
    // the walk, leaving later groups untouched; -1 continues without marking a change.
    if (nameItem) {
      const int r = ApplyNamePrefix(*nameItem, g->prefixNumber);
      if (r == 0) return false;
      changed = changed || r == 1;
    }
  }
  if (changed) {
    NotifyMeasureEvent(nullptr, 16, nullptr);
    // Each manager gets its pending flag before Invalidate is called on it.
    for (CMeasureManager* m : MeasureManagers()) {
      m->redrawPending = true;
      m->Invalidate();
    }
  }
  return true;
}

// Works on the grid items alone, so nothing reaches the stored defaults until ApplyDrawingDefaults
// runs.
void ResetDrawingDefaults(grid::PropertyGridItems& grid) {
  const QFont menu = QGuiApplication::font();
  for (size_t gi = 0; gi < DrawingDefaultGroups().size(); ++gi) {
    PropertyItem* group = nullptr;
    const DefaultGroup* g = GroupOf(grid, gi, group);
    if (!g) break;
    for (size_t k = 0; k < g->items.size(); ++k) {
      const DefaultItem& d = g->items[k];
      PropertyItem* item = group->SubItem(k);
      if (!item) continue;
      switch (d.form) {
        case F::Labels: SetLabelMixChecks(*item, g->labelKind, g->defaultsMask); break;
        case F::Position: item->SetValue(0); break;
        case F::Number: item->SetValue(d.defaultValue); break;
        case F::Switch: item->SetValue(d.defaultOn); break;
        // The automatic colour is set as an ordinary chosen colour, with the automatic flag
        // cleared; applying stores the same number either way.
        case F::Colour: item->automaticChosen = false, item->SetValue(grid::Colour{d.automatic}); break;
        case F::PenStyle: item->SetValue(d.defaultValue); break;
        case F::Arrow: item->SetValue(0); break;
        case F::Choice: item->SetValue(d.defaultValue); break;
        case F::Font: {
          LOGFONTW lf{};
          // QFontInfo is asked because QFont reports a pixel size of -1 when its size was set in
          // points. The negative sign makes lfHeight a character height rather than a cell height,
          // so 12 pixels become -12.
          lf.lfHeight = -QFontInfo(menu).pixelSize();
          lf.lfWeight = 400;
          lf.lfCharSet = 1;  // DEFAULT_CHARSET
          const WString face = QtToW(menu.family()).substr(0, 31);
          std::copy(face.begin(), face.end(), lf.lfFaceName);
          item->font = lf;
          break;
        }
        // Takes the built-in prefix, not the current one that the grid was built with.
        case F::Name: item->SetValue(table::BuiltinNamePrefix(g->prefixNumber)); break;
      }
    }
  }
  grid.Invalidate();
}

}  // namespace props
