// The property list: what is selected in the current measurement manager, shown in the four groups of a
// property grid (appearance, geometry, intensity, coordinates): one object's property items, values,
// statistics and points; a combined object's name, values and its members' points; or the relation values of
// two objects. The grid is
// rebuilt only when the structure of what it shows changes; otherwise values are written into its items.
// Edits in the grid go straight back to the shown object, whose measurement event brings the grid in step.
#pragma once

#include <functional>
#include <optional>

#include "measure/manager.h"
#include "measure/properties.h"
#include "widgets/propitems.h"

class Shape;

namespace props {

// List tags of the items' data words (top four bits); the low 28 bits are the index in the kept record.
constexpr uint32_t kItemTag = 0x10000000, kPointTag = 0x20000000, kValueTag = 0x40000000;
constexpr uint32_t kTagMask = 0xF0000000;

enum Group { kAppearance = 0, kGeometry = 1, kIntensity = 2, kCoordinates = 3 };

// The two messages of the edit-dialog items, registered by name.
UINT EditDialogMessage();
UINT EditNameMessage();

class CPropertyList {
 public:
  explicit CPropertyList(grid::PropertyGridItems& grid);
  // The four groups, once.
  void CreateGrid();

  // ---- showing ----
  void UpdateSelection();
  void UpdateObject(bool valuesKept);
  void UpdateValues();
  void RefreshObject();
  void UpdateProperties();
  void ShowShape(Shape* s);
  void ShowPair(Shape* first, Shape* second);
  void ShowCombinedObject(const CombinedObject& c);
  void ForgetAll();
  void ClearGroup(int g);
  void ClearAllGroups();
  // Hidden: keeps nothing; shown again: rebuilds for the current selection.
  void OnShowWindow(bool shown);
  // The property list's part of a measurement event; visible says whether the pane is shown.
  void OnMeasureEvent(int event, bool visible, const void* info = nullptr);
  // An object forgotten by its layer must not stay shown.
  void OnShapeGone(const Shape* s);

  // ---- editing ----
  void OnPropertyChanged(grid::PropertyItem* item);
  bool ApplyPropertyItem(size_t index, grid::PropertyItem& item);
  bool ApplyCoordinate(size_t index, grid::PropertyItem& item);
  void OnEditDialog();
  void OnEditName();
  // The name dialog (the layer-name dialog in its plain mode): the entered name, or nothing on Cancel.
  std::function<std::optional<WString>(HWND owner, const WString& name)> nameDialog;
  // The export of a segment list's values: lengths or angles, action 0 clipboard, 1 CSV, 2 Excel.
  std::function<void(const Shape&, bool lengths, int action)> exportSegments;

  Shape* ShownObject() const { return shown_; }
  std::pair<Shape*, Shape*> ShownPair() const { return pair_; }
  const CombinedObject& ShownCombined() const { return combined_; }
  const ShapeProperties& Kept() const { return kept_; }
  grid::PropertyItem* GroupItem(int g) const { return grid_.Group(static_cast<size_t>(g)); }

 private:
  void BuildAppearance(const ShapeProperties& p);
  void BuildGeometry(const ShapeProperties& p);
  void BuildStatistics(const ShapeProperties& p);
  void BuildCoordinates(const ShapeProperties& p);
  void UpdateAppearance(const ShapeProperties& p);
  void UpdateGeometry(const ShapeProperties& p);
  void UpdateStatistics(const ShapeProperties& p);
  void UpdateCoordinates(const ShapeProperties& p);
  void FillValueList(grid::PropertyItem& item, const ValueRow& row);
  void ReplaceValueRows(ShapeProperties& p);
  // The name item and, for values, the rows of the Lua objects of its type (computed unless valuesKept).
  void CollectCombinedObject(ShapeProperties& p, CombinedObject& c, bool valuesKept);
  bool FindSelectedCombinedObject(CombinedObject& out) const;
  // The points of a combined object's members, each named after its member (kept beside: the member and
  // the point's index in it), so that they are edited as one object's are.
  void CollectMemberPoints(ShapeProperties& p);
  bool HasCombined() const { return !combined_.members.empty(); }

  grid::PropertyGridItems& grid_;
  Shape* shown_ = nullptr;
  std::pair<Shape*, Shape*> pair_{nullptr, nullptr};
  CombinedObject combined_;
  std::vector<std::pair<Shape*, int>> memberPoints_;
  ShapeProperties kept_;
};

}  // namespace props
