/*
 * Shows the selected shape, pair of shapes or combined object in a property grid, keeps the rows
 * in step with measure events and carries edits back to the shapes. A refresh collects new
 * ShapeProperties and compares them with kept_, which describes the rows on screen: values are
 * rewritten in place where the rows still fit, and a group is cleared and rebuilt where they do
 * not. TakeParts then brings kept_ up to date, so comparisons must come before it. Grid items
 * carry a tag plus an index into kept_, by which an edit finds its source. The subject is held in
 * shown_, pair_ or combined_, and ForgetAll runs before a new one is set.
 */
#include "props/list.h"

#include <algorithm>
#include <cstring>

#include "measure/export.h"
#include "measure/services.h"
#include "measure/shape.h"
#include "platform/message.h"
#include "props/collection.h"
#include "props/relations.h"
#include "table/defaults.h"
#include "table/rows.h"

namespace props {

using grid::ItemClass;
using grid::PropertyItem;
using grid::Value;

// RegisterWindowMessage returns the same id for the same string throughout the session, so sender
// and receiver need to share just the text. The static keeps the id after the first call.
UINT EditDialogMessage() {
  static const UINT m = RegisterWindowMessage("MSG_PROPERTY_EDITDLG");
  return m;
}
// A separate id for name rows (kind 23), so that the receiver can tell them from rows that open
// the general edit dialog.
UINT EditNameMessage() {
  static const UINT m = RegisterWindowMessage("MSG_PROPERTY_EDITNAME");
  return m;
}

namespace {

// Segment lists end in three export entries; their option data is the export action.
constexpr int kExportEntry = 0x100;

// Takes the global PropertyItem, which is the shape's own description of a property, not the
// grid's class of the same name. The result serves as an option index: with a range of 0 to 2, a
// value of 5 gives 2 and -1 gives 0. Without a range the value passes unchanged.
int Clamp(const ::PropertyItem& i) {
  const int v = static_cast<int>(i.value);
  if (!i.hasRange) return v;
  return v < i.minimum ? static_cast<int>(i.minimum) : static_cast<int>(std::min<int64_t>(v, i.maximum));
}

std::unique_ptr<PropertyItem> Make(ItemClass c, const WString& name, Value v, uint32_t data) {
  return std::make_unique<PropertyItem>(c, name, std::move(v), data);
}

void SetOptions(PropertyItem& item, std::initializer_list<WString> options) {
  for (const auto& o : options) item.AddOption(o);
}

// Translates between two numberings: a bit position in u64 is a label item number, while checked
// holds rows of the list. With label items {0, 3, 9}, a mask of 0x200 checks row 2. Bits that have
// no row are ignored; ApplyPropertyItem does the reverse.
void SetLabelChecks(PropertyItem& item, const ::PropertyItem& src) {
  const auto& items = GetLabelMixItems(src.objectKind);
  item.checked.clear();
  for (size_t i = 0; i < items.size(); ++i)
    if (src.u64 & (uint64_t{1} << items[i])) item.checked.insert(static_cast<int>(i));
}

// An item number outside the caption table gives an empty caption instead of reading past its end.
WString Caption(int labelItem) {
  const auto& c = table::LabelItemCaptions();
  return labelItem >= 0 && static_cast<size_t>(labelItem) < c.size() ? c[static_cast<size_t>(labelItem)] : WString();
}

// Compares the number of points and the form of each, not their names or coordinates. The form
// decides how many rows a point takes, so a difference means that the coordinate rows must be
// rebuilt.
bool SameForms(const ShapeProperties& a, const ShapeProperties& b) {
  if (a.points.size() != b.points.size()) return false;
  for (size_t i = 0; i < a.points.size(); ++i)
    if (PointForm(a.points[i]) != PointForm(b.points[i])) return false;
  return true;
}

// The order must match the stats array, because rows are built and updated by the same index.
const char* const kStatNames[6] = {"ids_count", "ids_mean", "ids_min", "ids_max", "ids_starddev", "ids_samstarddev"};

}  // namespace

// The exporter is a replaceable callable, and OnPropertyChanged tests it before the call, so it
// may also be empty.
CPropertyList::CPropertyList(grid::PropertyGridItems& g) : grid_(g) {
  exportSegments = [](const Shape& s, bool lengths, int action) { ExportSegmentValues(s, lengths, action); };
}

void CPropertyList::CreateGrid() {
  // A second call must not add the groups again. The grid has to exist before anything is shown,
  // since the Build methods use their group without a null check.
  if (grid_.GroupCount()) return;
  for (const char* key : {"ids_appearance", "ids_geometry", "ids_intensity", "ids_coordinates"}) grid_.AddGroup(Tr(key));
  grid_.AdjustLayout();
}

// ---- building ------------------------------------------------------------------------------------------------

void CPropertyList::BuildAppearance(const ShapeProperties& p) {
  PropertyItem* group = GroupItem(kAppearance);
  for (size_t i = 0; i < p.items.size(); ++i) {
    const ::PropertyItem& src = p.items[i];
    const ItemKindInfo* info = ItemKind(src.kind);
    if (!info) continue;
    const WString& name = GetPropertyItemName(src.kind);
    // The data holds the index in p.items, not the row number, because unknown kinds are skipped.
    // If entry 1 is unknown, entry 2 sits in row 1 but still carries kItemTag + 2.
    const uint32_t data = kItemTag + static_cast<uint32_t>(i);
    std::unique_ptr<PropertyItem> item;
    switch (src.kind) {
      case 0: case 1: case 13: case 18: case 27:
        item = Make(ItemClass::Plain, name, static_cast<int>(src.value), data);
        item->spin = true, item->spinMin = static_cast<int>(src.minimum), item->spinMax = static_cast<int>(src.maximum);
        break;
      case 2: case 5: case 9: case 14: case 20:
        item = Make(ItemClass::Colour, name, grid::Colour{static_cast<COLORREF>(src.value)}, data);
        // This is the colour ApplyPropertyItem takes when the automatic choice is picked.
        item->automaticColour = src.defaultColor;
        item->automaticText = Tr("ids_default");
        break;
      case 3: case 15:
        item = Make(ItemClass::LineStyle, name, static_cast<int>(src.value), data);
        for (int k = 0; k < 5; ++k) item->AddOption(Format(u"%d", k));
        item->editable = false;
        break;
      case 6: case 7: case 24: case 25: {
        item = Make(ItemClass::LineArrow, name, static_cast<int>(src.value), data);
        item->variant = info->variant;
        // The variant decides how many line ends can be chosen: two, three or, for other variants,
        // six.
        const int ends = info->variant == 1 ? 2 : info->variant == 2 ? 3 : 6;
        for (int k = 0; k < ends; ++k) item->AddOption(Format(u"%d", k));
        item->editable = false;
        break;
      }
      case 8:
        item = Make(ItemClass::Font, name, Value{}, data);
        item->font = src.font;
        break;
      case 10: case 22: case 26: case 28:
        item = Make(ItemClass::Combo, name, WString(), data);
        if (src.kind == 10) SetOptions(*item, {Tr("ids_textleft"), Tr("ids_toolbarcenter"), Tr("ids_textright")});
        if (src.kind == 22)
          SetOptions(*item, {Tr("ids_fontweightnormal"), Tr("ids_fontweightbold"), Tr("ids_fontweightheavy")});
        // The stored value is the option index, not the angle: 2 stands for 180 degrees.
        if (src.kind == 26)
          for (const char16_t* f : {u"0%s", u"90%s", u"180%s", u"270%s"}) item->AddOption(Format(f, Tr("ids_anglesym1")));
        if (src.kind == 28) SetOptions(*item, {Tr("ids_default"), Tr("ids_sheet7")});
        item->editable = false;
        // Kind 28 is read as one byte and is not clamped. ApplyPropertyItem stores 255 in it for
        // no selection, and clamping to a range would turn that into a real choice.
        item->SetValue(src.kind == 28 ? static_cast<int>(static_cast<uint8_t>(src.value)) : Clamp(src));
        break;
      case 16: case 19: case 23:
        item = Make(ItemClass::EditDlg, name, src.text, data);
        item->message = src.kind == 23 ? EditNameMessage() : EditDialogMessage();
        item->editable = false;
        break;
      case 17:
        item = Make(ItemClass::Label, name, WString(), data);
        // The options follow the order of GetLabelMixItems, which SetLabelChecks and
        // ApplyPropertyItem rely on when they turn rows into bits and back.
        for (int labelItem : GetLabelMixItems(src.objectKind)) item->AddOption(Caption(labelItem), false);
        item->noneText = Caption(0);
        SetLabelChecks(*item, src);
        item->editable = false;
        break;
      default:
        // Remaining known kinds are switches, where a value other than 0 shows as true.
        item = Make(ItemClass::Plain, name, src.value != 0, data);
        break;
    }
    group->AddSubItem(std::move(item));
  }
  if (group->SubItemCount()) group->expanded = true;
}

// Builds the drop list of segment lengths (kind 15) or angles. Twelve distinct values give the
// first ten, then "..." and the three export entries. The caller must have checked row.computed,
// which is dereferenced at once.
void CPropertyList::FillValueList(PropertyItem& item, const ValueRow& row) {
  const Shape& s = *row.computed;
  const bool lengths = row.kind == 15;
  const int n = lengths ? s.GetSegmentCount() : s.GetSegmentAngleCount();
  for (int i = 0; i < std::min(n, 10); ++i) {
    double v = 0;
    const bool ok = lengths ? s.GetSegmentLength(i, v) : s.GetSegmentAngle(i, v);
    // A segment that cannot be measured still adds an entry, with an empty text. Angles are scaled
    // by AngleFactor, lengths are shown as they come.
    item.AddOption(ok ? FormatSingle(lengths ? v : v * AngleFactor()) : WString());
  }
  if (n > 10) item.AddOption(u"...");
  // The export entries carry their action, so that merged repeated values cannot shift them.
  const char* const exports[3] = {"ids_expseglen0", "ids_expseglen1", "ids_expseglen2"};
  for (int a = 0; a < 3; ++a) item.AddOption(Tr(exports[a]), true, kExportEntry + a);
  item.editable = false;
  // Selects the first entry, so that the closed row shows a value.
  item.SetValue(0);
}

void CPropertyList::BuildGeometry(const ShapeProperties& p) {
  PropertyItem* group = GroupItem(kGeometry);
  for (size_t i = 0; i < p.values.size(); ++i) {
    const ValueRow& row = p.values[i];
    const uint32_t data = kValueTag + static_cast<uint32_t>(i);
    // Without a computed shape there is nothing to list, so such a row falls back to plain text.
    // Either way a row adds exactly one item, and UpdateGeometry depends on that when it looks up
    // row i as sub-item i.
    if ((row.kind == 15 || row.kind == 16) && row.computed) {
      PropertyItem* item = group->AddSubItem(Make(ItemClass::Segment, row.name, WString(), data));
      FillValueList(*item, row);
    } else {
      group->AddSubItem(Make(ItemClass::Plain, row.name, row.text, data))->editable = false;
    }
  }
  if (group->SubItemCount()) group->expanded = true;
}

// These items carry kValueTag like the geometry rows do, so the tag alone does not tell the two
// groups apart.
void CPropertyList::BuildStatistics(const ShapeProperties& p) {
  PropertyItem* group = GroupItem(kIntensity);
  if (p.hasStats)
    for (uint32_t i = 0; i < 6; ++i)
      group->AddSubItem(Make(ItemClass::Plain, Tr(kStatNames[i]), p.stats[i], kValueTag + i))->editable = false;
  if (group->SubItemCount()) group->expanded = true;
}

void CPropertyList::BuildCoordinates(const ShapeProperties& p) {
  PropertyItem* group = GroupItem(kCoordinates);
  // The rows of one point share the same data; the axis letter is what tells ApplyCoordinate which
  // of them was edited.
  auto add = [&](const WString& name, int v, int axis, uint32_t data) {
    PropertyItem* item = group->AddSubItem(Make(ItemClass::Plain, name, v, data));
    item->axis = axis;
  };
  for (size_t i = 0; i < p.points.size(); ++i) {
    const NamedPoint& np = p.points[i];
    const uint32_t data = kPointTag + static_cast<uint32_t>(i);
    // Form 0 is a single position with an X and a Y row. Otherwise the point is a list of
    // vertices, shown one at a time: a number row picks the vertex and two rows hold its
    // coordinates, starting with vertex 1. The list must not be empty here.
    if (PointForm(np) == 0) {
      const WString prefix = np.name.empty() ? WString() : np.name + u".";
      add(prefix + u"X", np.point.x, 'X', data);
      add(prefix + u"Y", np.point.y, 'Y', data);
    } else {
      add(Tr("ids_lnum"), 1, 'N', data);
      add(u"X", np.list[0].x, 'X', data);
      add(u"Y", np.list[0].y, 'Y', data);
    }
  }
  if (group->SubItemCount()) group->expanded = true;
}

// ---- updating in place -----------------------------------------------------------------------------------------

void CPropertyList::UpdateAppearance(const ShapeProperties& p) {
  // Rewrites values without adding or removing rows. A row is found by its data, since skipped
  // kinds make row numbers and indexes differ.
  PropertyItem* group = GroupItem(kAppearance);
  for (size_t i = 0; i < p.items.size(); ++i) {
    const ::PropertyItem& src = p.items[i];
    if (!ItemKind(src.kind)) continue;
    PropertyItem* item = nullptr;
    for (size_t k = 0; k < group->SubItemCount() && !item; ++k)
      if (group->SubItem(k)->Data() == kItemTag + i) item = group->SubItem(k);
    if (!item) continue;
    switch (ItemKind(src.kind)->form) {
      case ItemForm::Colour: item->SetValue(grid::Colour{static_cast<COLORREF>(src.value)}); break;
      case ItemForm::Font:
        // The font is a member of its own and does not pass through SetValue. The comparison
        // covers the raw bytes of the structure.
        if (std::memcmp(&item->font, &src.font, sizeof(LOGFONTW)) != 0) item->font = src.font;
        break;
      case ItemForm::Text: item->SetValue(src.text); break;
      case ItemForm::LabelMix: SetLabelChecks(*item, src); break;
      case ItemForm::LabelPos: item->SetValue(static_cast<int>(static_cast<uint8_t>(src.value))); break;
      case ItemForm::Switch: item->SetValue(src.value != 0); break;
      case ItemForm::Number:
        // A combo takes the value as an option index, so it is clamped as it was when built; other
        // items show the number as it is.
        item->SetValue(item->Class() == ItemClass::Combo ? Clamp(src) : static_cast<int>(src.value));
        break;
    }
  }
}

void CPropertyList::UpdateGeometry(const ShapeProperties& p) {
  // Must run before TakeParts, because kept_ still has to hold the old rows: they decide which
  // texts are rewritten.
  PropertyItem* group = GroupItem(kGeometry);
  for (size_t i = 0; i < p.values.size() && i < kept_.values.size(); ++i) {
    PropertyItem* item = group->SubItem(i);
    if (!item) continue;
    const ValueRow& row = p.values[i];
    const ValueRow& old = kept_.values[i];
    // A segment list may have grown or shrunk, so its options are refilled from scratch instead of
    // being compared.
    if (old.computed && item->Class() == ItemClass::Segment) {
      if (old.name != row.name) item->SetName(row.name);
      item->RemoveAllOptions();
      if (row.computed) FillValueList(*item, row);
    } else if (old.text != row.text) {
      if (old.name != row.name) item->SetName(row.name);
      item->SetValue(row.text);
    }
  }
}

void CPropertyList::UpdateStatistics(const ShapeProperties& p) {
  PropertyItem* group = GroupItem(kIntensity);
  // A change of hasStats itself needs a rebuild of the group, which the callers do before they get
  // here.
  if (!p.hasStats) return;
  for (size_t i = 0; i < 6; ++i)
    if (PropertyItem* item = group->SubItem(i); item && p.stats[i] != kept_.stats[i]) item->SetValue(p.stats[i]);
}

void CPropertyList::UpdateCoordinates(const ShapeProperties& p) {
  PropertyItem* group = GroupItem(kCoordinates);
  for (size_t i = 0; i < p.points.size(); ++i) {
    const NamedPoint& np = p.points[i];
    if (PointForm(np) == 0) {
      if (PropertyItem* x = group->SubItem(2 * i)) x->SetValue(static_cast<int>(np.point.x));
      if (PropertyItem* y = group->SubItem(2 * i + 1)) y->SetValue(static_cast<int>(np.point.y));
      continue;
    }
    PropertyItem *n = group->SubItem(3 * i), *x = group->SubItem(3 * i + 1), *y = group->SubItem(3 * i + 2);
    if (!n || !x || !y) continue;
    const int count = static_cast<int>(np.list.size());
    // Keeps the vertex the user was looking at where possible. If number 7 is shown and the list
    // shrinks to 5 vertices, the row moves to 5; a 0 becomes 1.
    int d = n->Int();
    if (d == 0) d = 1;
    else if (d > count || d < 0) d = count;
    n->SetValue(d);
    x->SetValue(static_cast<int>(np.list[static_cast<size_t>(d - 1)].x));
    y->SetValue(static_cast<int>(np.list[static_cast<size_t>(d - 1)].y));
  }
}

// The grid's selected pointer may refer to one of the removed items, so it is dropped along with
// them.
void CPropertyList::ClearGroup(int g) {
  if (PropertyItem* group = GroupItem(g)) group->RemoveAllSubItems();
  grid_.selected = nullptr;
}
void CPropertyList::ClearAllGroups() {
  for (int g = 0; g < 4; ++g) ClearGroup(g);
}

// ---- showing -------------------------------------------------------------------------------------------------

void CPropertyList::ForgetAll() {
  // Drops the subject only. The rows and kept_ stay as they are, so callers that want an empty
  // view must clear those as well.
  shown_ = nullptr;
  pair_ = {nullptr, nullptr};
  combined_.members.clear();
  combined_.type = nullptr;
  combined_.valueCache.clear();
  memberPoints_.clear();
}

// The Build methods append rows, so the groups must already be empty when this is called. The
// rows' data are indexes into p, and TakeParts hands the same content to kept_ so that later edits
// can resolve them.
void CPropertyList::ShowShape(Shape* s) {
  ForgetAll();
  shown_ = s;
  ShapeProperties p(kCollectItems | kCollectPoints | kCollectValues);
  s->FillProperties(p, false);
  BuildAppearance(p);
  BuildGeometry(p);
  BuildStatistics(p);
  BuildCoordinates(p);
  TakeParts(kept_, p);
  grid_.AdjustLayout();
}

// A pair has geometry rows alone. If the two shapes cannot be measured together the group stays
// empty, but the pair is still remembered and a later UpdateObject tries again.
void CPropertyList::ShowPair(Shape* first, Shape* second) {
  ForgetAll();
  pair_ = {first, second};
  ShapeProperties p(kCollectValues);
  if (MeasureShapePair(p, *first, *second)) BuildGeometry(p);
  TakeParts(kept_, p);
  grid_.AdjustLayout();
}

// Copies the object field by field, so the view does not depend on the lifetime of the argument,
// which is a local variable in UpdateSelection.
void CPropertyList::ShowCombinedObject(const CombinedObject& c) {
  ForgetAll();
  combined_.type = c.type;
  combined_.listed = c.listed;
  combined_.members = c.members;
  combined_.name = c.name;
  combined_.valueCache = c.valueCache;
  ShapeProperties p(kCollectItems | kCollectValues | kCollectPoints);
  CollectCombinedObject(p, combined_, false);
  CollectMemberPoints(p);
  BuildAppearance(p);
  BuildGeometry(p);
  BuildCoordinates(p);
  TakeParts(kept_, p);
  grid_.AdjustLayout();
}

void CPropertyList::CollectMemberPoints(ShapeProperties& p) {
  memberPoints_.clear();
  for (Shape* m : combined_.members) {
    ShapeProperties own(kCollectPoints);
    m->FillProperties(own, false);
    WString member;
    if (!m->GetDisplayName(member)) member = m->OwnName();
    for (size_t j = 0; j < own.points.size(); ++j) {
      NamedPoint np = own.points[j];
      // The member's name goes in front, since points of different members may have the same name.
      if (!member.empty()) np.name = np.name.empty() ? member : member + u" " + np.name;
      p.points.push_back(std::move(np));
      memberPoints_.push_back({m, static_cast<int>(j)});
    }
  }
}

void CPropertyList::CollectCombinedObject(ShapeProperties& p, CombinedObject& c, bool valuesKept) {
  if (!c.listed || c.members.empty()) return;
  // The name is the one property a combined object offers here; its other rows are script values
  // and the members' points.
  if (p.flags & kCollectItems) p.AddTextProperty(23, Tr("ids_name"), AbbreviateText(c.name, false));
  if (!(p.flags & kCollectValues) || !c.type) return;
  // Values go into the layer's own object too, so the list does not run the scripts again.
  CombinedObject* live = c.members.front()->owner ? c.members.front()->owner->GroupOf(c.members.front()) : nullptr;
  // The layer's object is used only while it still has the same type and members; otherwise the
  // values are worked out on the copy.
  if (live && (live->type != c.type || live->members != c.members)) live = nullptr;
  for (const table::LuaobjRecord& lua : table::Config().luaobjs) {
    WString text;
    // A script column that yields no value is left out, so the number of rows can change between
    // two calls.
    if (!table::CombinedLuaValue(live ? *live : c, lua, valuesKept, text)) continue;
    p.AddValue(table::LuaColumnName(lua), text, 28);
  }
  // Brings the cached values back to the copy, which may be used in place of the layer's object in
  // a later call.
  if (live) c.valueCache = live->valueCache;
}

// Succeeds when the selection is exactly one combined object that has a type. Equal sizes together
// with each member being selected rule out extras: for a group of three, two members plus a
// foreign shape fail.
bool CPropertyList::FindSelectedCombinedObject(CombinedObject& out) const {
  CMeasureManager* m = CurrentPanesManager();
  if (!m || m->view.selection.empty()) return false;
  const auto& sel = m->view.selection;
  Shape* first = sel.front();
  if (!first->owner) return false;
  const CombinedObject* g = first->owner->GroupOf(first);
  if (!g || !g->type || g->members.size() != sel.size()) return false;
  for (Shape* member : g->members)
    if (std::find(sel.begin(), sel.end(), member) == sel.end()) return false;
  out.type = g->type, out.listed = g->listed, out.members = g->members, out.name = g->name, out.valueCache = g->valueCache;
  return true;
}

// Rebuilds the rows when the subject has changed and leaves them alone when it has not. One shape
// comes first, then a combined object, then a pair, so a combined object with two members is shown
// as such and not measured as a pair.
void CPropertyList::UpdateSelection() {
  grid_.selected = nullptr;
  CMeasureManager* m = CurrentPanesManager();
  const std::vector<Shape*> none;
  const auto& sel = m ? m->view.selection : none;
  const bool one = sel.size() == 1, pair = sel.size() == 2;
  CombinedObject found;
  // Looks only when asked, and fills found as it does so; found may be read only after this has
  // returned true.
  auto combined = [&] { return FindSelectedCombinedObject(found); };
  if (shown_) {
    if (one) {
      if (sel[0] != shown_) ClearAllGroups(), ShowShape(sel[0]);
    } else {
      ClearAllGroups();
      if (combined()) ShowCombinedObject(found);
      else if (pair) ShowPair(sel[0], sel[1]);
      else ForgetAll();
    }
  } else if (HasCombined()) {
    if (one) {
      ClearAllGroups(), ShowShape(sel[0]);
    } else if (combined()) {
      if (found.type != combined_.type || found.members != combined_.members) ClearAllGroups(), ShowCombinedObject(found);
    } else if (pair) {
      ClearAllGroups(), ShowPair(sel[0], sel[1]);
    } else {
      ClearAllGroups(), ForgetAll();
    }
  } else if (pair_.first) {
    if (one) ClearAllGroups(), ShowShape(sel[0]);
    else if (combined()) ClearAllGroups(), ShowCombinedObject(found);
    else if (pair) {
      // The order counts: selecting the same two shapes the other way round gives a new pair and
      // new rows.
      if (pair_ != std::make_pair(sel[0], sel[1])) ClearAllGroups(), ShowPair(sel[0], sel[1]);
    } else {
      ClearAllGroups(), ForgetAll();
    }
  } else {
    ClearAllGroups();
    if (one) ShowShape(sel[0]);
    else if (combined()) ShowCombinedObject(found);
    else if (pair) ShowPair(sel[0], sel[1]);
    else ForgetAll();
  }
  grid_.AdjustLayout();
}

void CPropertyList::ReplaceValueRows(ShapeProperties& p) {
  // A result of -1 means that the new rows do not fit the old ones, so the group is rebuilt.
  // Otherwise the items stay and a repaint is enough.
  if (CompareValueRows(kept_, p) == -1) {
    ClearGroup(kGeometry);
    BuildGeometry(p);
    TakeParts(kept_, p);
    grid_.AdjustLayout();
  } else {
    UpdateGeometry(p);
    TakeParts(kept_, p);
    grid_.Invalidate();
  }
}

// Refreshes points, values and statistics, but not the appearance rows, which are the job of
// UpdateProperties and RefreshObject.
void CPropertyList::UpdateObject(bool valuesKept) {
  if (shown_) {
    ShapeProperties p(kCollectPoints | kCollectValues);
    shown_->FillProperties(p, valuesKept);
    bool rebuilt = false;
    if (!SameForms(kept_, p)) {
      ClearGroup(kCoordinates), BuildCoordinates(p), rebuilt = true;
    } else {
      UpdateCoordinates(p);
    }
    if (CompareValueRows(kept_, p) == -1) {
      ClearGroup(kGeometry), BuildGeometry(p), rebuilt = true;
    } else {
      UpdateGeometry(p);
    }
    // Statistics that appear or vanish change the number of rows. The other groups are already up
    // to date at this point, so kept_ can be replaced and the layout done once.
    if (kept_.hasStats != p.hasStats) {
      ClearGroup(kIntensity), BuildStatistics(p);
      TakeParts(kept_, p);
      grid_.AdjustLayout();
      return;
    }
    UpdateStatistics(p);
    TakeParts(kept_, p);
    if (rebuilt) grid_.AdjustLayout();
    else grid_.Invalidate();
  } else if (HasCombined()) {
    ShapeProperties p(kCollectValues | kCollectPoints);
    CollectCombinedObject(p, combined_, valuesKept);
    CollectMemberPoints(p);
    // The coordinates have to be compared first, because ReplaceValueRows ends by replacing kept_,
    // after which the old forms are gone.
    if (SameForms(kept_, p)) {
      UpdateCoordinates(p);
    } else {
      ClearGroup(kCoordinates), BuildCoordinates(p);
      grid_.AdjustLayout();
    }
    ReplaceValueRows(p);
  } else if (pair_.first) {
    ShapeProperties p(kCollectValues);
    // If the pair cannot be measured now, the rows from the last success stay.
    if (MeasureShapePair(p, *pair_.first, *pair_.second)) ReplaceValueRows(p);
  }
}

// Refreshes the statistics of a single shape; pairs and combined objects have none.
void CPropertyList::UpdateValues() {
  if (!shown_) return;
  ShapeProperties p(kCollectValues);
  shown_->FillProperties(p, false);
  if (p.hasStats != kept_.hasStats) {
    ClearGroup(kIntensity), BuildStatistics(p);
    grid_.AdjustLayout();
  } else {
    bool differs = false;
    for (int i = 0; i < 6; ++i) differs = differs || p.stats[i] != kept_.stats[i];
    // With six equal texts nothing is repainted.
    if (!differs) return;
    UpdateStatistics(p);
    grid_.Invalidate();
  }
  TakeParts(kept_, p);
}

void CPropertyList::RefreshObject() {
  if (shown_) {
    // This 15 is an object kind and has nothing to do with the value row kind 15. For such an
    // object the items are compared, not the values.
    if (shown_->GetObjectKind() == 15) {
      ShapeProperties p(kCollectItems);
      shown_->FillProperties(p, false);
      // The result is used in three ways: 1 means nothing to do, 0 means new values in the same
      // rows, and -1 means different rows that need a rebuild.
      const int c = CompareItems(kept_, p);
      if (c == 1) return;
      if (c == -1) {
        ClearGroup(kAppearance), BuildAppearance(p), TakeParts(kept_, p), grid_.AdjustLayout();
      } else {
        UpdateAppearance(p), grid_.Invalidate(), TakeParts(kept_, p);
      }
      return;
    }
    ShapeProperties p(kCollectValues);
    shown_->FillProperties(p, false);
    // The statistics come with the value rows: bring the intensity items in step here, or they would keep
    // the texts from before an image change.
    const bool statsRebuilt = p.hasStats != kept_.hasStats;
    if (statsRebuilt) ClearGroup(kIntensity), BuildStatistics(p);
    else UpdateStatistics(p);
    if (CompareValueRows(kept_, p) == 0) {
      UpdateGeometry(p);
      TakeParts(kept_, p);
      if (statsRebuilt) grid_.AdjustLayout();
      else grid_.Invalidate();
    } else {
      ClearGroup(kGeometry), BuildGeometry(p);
      TakeParts(kept_, p);
      grid_.AdjustLayout();
    }
  } else {
    UpdateObject(false);
  }
}

// Updates the appearance rows in place. For a single shape it acts only if the rows match and some
// value differs; a pair has no such rows.
void CPropertyList::UpdateProperties() {
  if (shown_) {
    ShapeProperties p(kCollectItems);
    shown_->FillProperties(p, false);
    if (CompareItems(kept_, p) != 0) return;
    UpdateAppearance(p);
    grid_.Invalidate();
    TakeParts(kept_, p);
  } else if (HasCombined()) {
    ShapeProperties p(kCollectItems);
    CollectCombinedObject(p, combined_, false);
    UpdateAppearance(p);
    grid_.Invalidate();
    TakeParts(kept_, p);
  }
}

void CPropertyList::OnShowWindow(bool shown) {
  ClearAllGroups();
  if (shown) {
    // Forgetting the subject forces a rebuild. Otherwise an unchanged selection would count as
    // already shown and the groups just cleared would stay empty.
    ForgetAll();
    UpdateSelection();
  } else {
    ClearProperties(kept_);
  }
}

void CPropertyList::OnMeasureEvent(int event, bool visible, const void* info) {
  // These events are followed even while the list is hidden, so they must come before the
  // visibility test.
  if (event == 0 || event == 1 || event == 2 || event == 30) return UpdateSelection();
  if (!visible) return;
  switch (event) {
    case 5: case 6: case 8: case 10: case 11: case 14: case 27: UpdateSelection(); break;
    case 3: case 17: case 18: case 19: case 20: RefreshObject(); break;
    case 13: case 16: UpdateProperties(); break;
    case 21:
      // As in OnShowWindow, the subject is dropped first so that the same selection is built anew.
      ClearAllGroups(), ForgetAll(), ClearProperties(kept_);
      UpdateSelection();
      break;
    // Here info must point to MeasureEventRows or be null; null counts as values kept.
    case 12: UpdateObject(info ? static_cast<const MeasureEventRows*>(info)->inProgress != 0 : true); break;
    // For object kind 15 RefreshObject stops after the items, so the second call is what updates
    // its statistics.
    case 22: RefreshObject(), UpdateValues(); break;
    case 24: case 25: UpdateObject(true); break;
    default: break;
  }
}

void CPropertyList::OnShapeGone(const Shape* s) {
  // The null test comes first because shown_ and pair_ may be null themselves and would match. One
  // lost member drops the whole combined view, and kept_ goes too, since its rows can point to
  // shapes.
  if (s && (s == shown_ || s == pair_.first || s == pair_.second ||
            std::find(combined_.members.begin(), combined_.members.end(), s) != combined_.members.end())) {
    ClearAllGroups(), ForgetAll(), ClearProperties(kept_);
    grid_.AdjustLayout();
  }
}

// ---- editing -------------------------------------------------------------------------------------------------

void CPropertyList::OnPropertyChanged(PropertyItem* item) {
  // The data splits into the tag, which says what kind of row was edited, and the index into the
  // matching list in kept_.
  if (!item) return;
  const uint32_t tag = item->Data() & kTagMask, index = item->Data() & ~kTagMask;
  // A combined object's members take their own coordinates; nothing else of it is edited here.
  if (!shown_) {
    if (HasCombined() && tag == kPointTag && ApplyCoordinate(index, *item)) grid_.Invalidate();
    return;
  }
  if (tag == kItemTag || tag == kPointTag) {
    if (tag == kItemTag ? ApplyPropertyItem(index, *item) : ApplyCoordinate(index, *item)) grid_.Invalidate();
    return;
  }
  // The statistics rows have the same tag, so the parent group is checked as well.
  if (tag != kValueTag || item->Parent() != GroupItem(kGeometry) || index >= kept_.values.size()) return;
  const ValueRow& row = kept_.values[index];
  if ((row.kind != 15 && row.kind != 16) || !row.computed) return;
  const int e = item->dropSelection;
  // The choice is used up here and the row returns to its first entry, because an export entry is
  // a command and not a value to keep showing.
  item->dropSelection = -1;
  item->SetValue(0);
  // Option data of 0x102 gives action 2. No choice gives -1, which the range test below turns
  // away.
  const int action = e >= 0 ? item->OptionData(static_cast<size_t>(e)) - kExportEntry : -1;
  if (action >= 0 && action < 3 && exportSegments) exportSegments(*row.computed, row.kind == 15, action);
}

// Writes an edit into kept_ and passes it to the shape if it differs. The return value says
// whether the grid must repaint because the item itself was corrected, not whether the shape
// changed. It needs shown_ to be set.
bool CPropertyList::ApplyPropertyItem(size_t index, PropertyItem& item) {
  if (index >= kept_.items.size()) return false;
  ::PropertyItem& kept = kept_.items[index];
  if (kept.kind < 0 || kept.kind > kLastItemKind) return false;
  auto apply = [&] { shown_->ApplyProperty(kept); };
  switch (kept.kind) {
    case 0: case 1: case 13: case 18: case 27: case 3: case 6: case 7: case 15: case 24: case 25: {
      int v = item.Int();
      bool repaint = false;
      // With a range of 0 to 8, a typed 12 puts 8 back into the item. If 8 was already stored, the
      // shape is not touched but the repaint is still needed.
      if (kept.hasRange && (v < kept.minimum || v > kept.maximum)) {
        v = static_cast<int>(v < kept.minimum ? kept.minimum : kept.maximum);
        item.SetValue(v);
        repaint = true;
      }
      if (v == kept.value) return repaint;
      kept.value = v;
      apply();
      return repaint;
    }
    case 2: case 5: case 9: case 14: case 20: {
      // The automatic choice wins over the value; an item that holds no colour keeps the stored
      // one.
      const COLORREF c = item.automaticChosen ? item.automaticColour
                         : std::holds_alternative<grid::Colour>(item.GetValue()) ? std::get<grid::Colour>(item.GetValue()).value
                                                                                   : static_cast<COLORREF>(kept.value);
      if (c == kept.value) return false;
      kept.value = c;
      apply();
      return false;
    }
    case 8:
      if (std::memcmp(&item.font, &kept.font, sizeof(LOGFONTW)) != 0) kept.font = item.font, apply();
      return false;
    case 10: case 22: case 26: {
      int s = item.dropSelection;
      const int lo = kept.hasRange ? static_cast<int>(kept.minimum) : 0;
      const int hi = kept.hasRange ? static_cast<int>(kept.maximum) : static_cast<int>(item.Options().size()) - 1;
      // No selection is -1 and ends at the lower limit, which then also has to be shown in the
      // item.
      const int c = s < lo ? lo : std::min(s, hi);
      const bool repaint = c != s;
      if (repaint) item.SetValue(c);
      if (c == kept.value) return repaint;
      kept.value = c;
      apply();
      return repaint;
    }
    case 16: case 19: case 23: return false;
    case 17: {
      const auto& items = GetLabelMixItems(kept.objectKind);
      uint64_t mask = 0;
      for (int i : item.checked)
        if (i >= 0 && static_cast<size_t>(i) < items.size()) mask |= uint64_t{1} << items[static_cast<size_t>(i)];
      // An empty selection skips the masking and is stored as 0, meaning no labels.
      if (mask) mask = MaskLabelMix(mask, kept.objectKind);
      if (mask != kept.u64) kept.u64 = mask, apply();
      return false;
    }
    case 28: {
      const uint8_t b = item.dropSelection < 0 ? 255 : static_cast<uint8_t>(item.dropSelection);
      if (b != static_cast<uint8_t>(kept.value)) kept.value = b, apply();
      return false;
    }
    default: {
      const int on = item.Bool() ? 1 : 0;
      // Compares on and off rather than the numbers, so a stored 2 is not rewritten as 1 when the
      // switch is still on.
      if (on != (kept.value != 0 ? 1 : 0)) kept.value = on, apply();
      return false;
    }
  }
}

bool CPropertyList::ApplyCoordinate(size_t index, PropertyItem& item) {
  if (index >= kept_.points.size()) return false;
  Shape* target = shown_;
  int pointIndex = static_cast<int>(index);
  // For a combined object the index counts the joined points; memberPoints_ gives the member and
  // the point's index within it.
  if (!target && index < memberPoints_.size()) target = memberPoints_[index].first, pointIndex = memberPoints_[index].second;
  if (!target) return false;
  NamedPoint& kept = kept_.points[index];
  const RECT r = target->ImageRect();
  // Both edges belong to the range: with a right edge of 640, a typed 700 becomes 640 and 640
  // stays.
  auto clampX = [&](int v) { return v < r.left ? static_cast<int>(r.left) : std::min(v, static_cast<int>(r.right)); };
  auto clampY = [&](int v) { return v < r.top ? static_cast<int>(r.top) : std::min(v, static_cast<int>(r.bottom)); };
  const int v = item.Int();
  if (PointForm(kept) == 0) {
    if (item.axis != 'X' && item.axis != 'Y') return false;
    const int c = item.axis == 'X' ? clampX(v) : clampY(v);
    const bool repaint = c != v;
    if (repaint) item.SetValue(c);
    LONG& coord = item.axis == 'X' ? kept.point.x : kept.point.y;
    if (c != coord) {
      coord = c;
      // Records which coordinate was edited before the point is handed to the shape.
      kept.axis = static_cast<char>(item.axis);
      target->SetPointFromGrid(pointIndex, kept);
    }
    return repaint;
  }
  PropertyItem* group = item.Parent();
  const int i = item.IndexInParent();
  const int count = static_cast<int>(kept.list.size());
  if (!group || i < 0) return false;
  // A new vertex number moves nothing in the shape. It loads that vertex into the two rows below,
  // so a repaint is needed even if the number was valid.
  if (item.axis == 'N') {
    const int n = v < 1 ? 1 : std::min(v, count);
    const bool repaint = n != v;
    if (repaint) item.SetValue(n);
    PropertyItem *x = group->SubItem(static_cast<size_t>(i + 1)), *y = group->SubItem(static_cast<size_t>(i + 2));
    if (x && y && n >= 1) {
      x->SetValue(static_cast<int>(kept.list[static_cast<size_t>(n - 1)].x));
      y->SetValue(static_cast<int>(kept.list[static_cast<size_t>(n - 1)].y));
    }
    return true;
  }
  if (item.axis != 'X' && item.axis != 'Y') return false;
  // The rows follow each other as number, X, Y, so the number is one row above X and two above Y.
  PropertyItem* number = group->SubItem(static_cast<size_t>(i - (item.axis == 'X' ? 1 : 2)));
  const int d = number ? number->Int() : 0;
  if (d < 1 || d > count) return false;
  POINT& vertex = kept.list[static_cast<size_t>(d - 1)];
  const int c = item.axis == 'X' ? clampX(v) : clampY(v);
  LONG& coord = item.axis == 'X' ? vertex.x : vertex.y;
  if (c != coord) {
    coord = c;
    target->SetPointFromGrid(pointIndex, kept);
  }
  // The item is corrected whether or not the shape changed, since the typed number may lie outside
  // while the stored one is already at the edge.
  if (c != v) {
    item.SetValue(c);
    return true;
  }
  return false;
}

void CPropertyList::OnEditDialog() {
  if (shown_) shown_->EditWithDialog();
}

void CPropertyList::OnEditName() {
  if (!nameDialog) return;
  if (shown_) {
    const WString current = shown_->OwnName();
    CMeasureManager* m = shown_->Manager();
    const auto name = nameDialog(m ? m->ownerWindow : nullptr, current);
    // A cancelled dialog gives no name, and an unchanged name must not mark the document as
    // modified.
    if (!name || *name == current) return;
    shown_->SetName(*name);
    if (m) m->CallModified();
    shown_->NotifyEvent(16);
  } else if (HasCombined()) {
    Shape* first = combined_.members.front();
    CMeasureManager* m = first->Manager();
    const auto name = nameDialog(m ? m->ownerWindow : nullptr, combined_.name);
    if (!name || *name == combined_.name) return;
    // The own copy is renamed before the event goes out, because the name row is refreshed from
    // it.
    combined_.name = *name;
    if (first->owner)
      for (auto& g : first->owner->combined)
        if (g->members == combined_.members) g->name = *name;
    // Event 16 follows last, when both the copy and the layer's object have the new name.
    if (m) m->CallModified();
    NotifyMeasureEvent(m, 16, nullptr);
  }
}

}  // namespace props
