// The items of the property grid (widgets/propgrid.h), as plain data that logic reads and writes without a
// window: a tree of groups and items with a name, a value, a 32-bit data word, options, checks and the
// choice the user made in an item's open list. Values are stored without repainting; the owner invalidates
// the grid once after a batch (PropertyGridItems::Invalidate) or asks for a new layout when items came or
// went (AdjustLayout).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <variant>
#include <vector>

#include "platform/gdi.h"
#include "platform/win32.h"
#include "platform/wstr.h"

namespace grid {

enum class ItemClass {
  Plain,      // number, switch, text
  Combo,      // options chosen by index
  LineStyle,  // options "0"-"4", drawn as line-style samples
  LineArrow,  // options by variant, drawn as line-end samples
  Segment,    // a read-only list of values with export entries
  Label,      // a check list of options
  EditDlg,    // read-only text with a button that posts a message
  Colour,     // a colour with an automatic entry
  Font,
};

struct Colour {
  COLORREF value = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};
// Integers, switches, texts and colours; a group or an item without a value holds nothing.
using Value = std::variant<std::monostate, int, bool, WString, Colour>;

class PropertyGridItems;

class PropertyItem {
 public:
  PropertyItem(ItemClass cls, WString name, Value value, uint32_t data);
  PropertyItem(const PropertyItem&) = delete;
  PropertyItem& operator=(const PropertyItem&) = delete;

  ItemClass Class() const { return cls_; }
  const WString& Name() const { return name_; }
  void SetName(const WString& n) { name_ = n; }
  uint32_t Data() const { return data_; }
  const Value& GetValue() const { return value_; }
  int Int() const { return std::holds_alternative<int>(value_) ? std::get<int>(value_) : 0; }
  bool Bool() const { return std::holds_alternative<bool>(value_) && std::get<bool>(value_); }
  WString Text() const { return std::holds_alternative<WString>(value_) ? std::get<WString>(value_) : WString(); }

  // A value of another type than the current one is ignored; a combo given an integer n shows option n
  // (nothing when option n does not exist).
  void SetValue(const Value& v);
  // What the value cell shows.
  WString FormatProperty() const;

  // Options of combos, line styles, line ends, segment and label lists.
  const std::vector<WString>& Options() const { return options_; }
  // Adds an option with its data; with unique, a text equal to an earlier option is not added again.
  void AddOption(const WString& text, bool unique = true, int data = -1);
  void RemoveAllOptions() { options_.clear(), optionData_.clear(); }
  int OptionData(size_t i) const { return i < optionData_.size() ? optionData_[i] : -1; }
  // The index of the option equal to the current text, or -1.
  int GetOptionIndex() const;

  // Children (of a group).
  PropertyItem* AddSubItem(std::unique_ptr<PropertyItem> item);
  size_t SubItemCount() const { return children_.size(); }
  PropertyItem* SubItem(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  void RemoveAllSubItems() { children_.clear(); }
  PropertyItem* Parent() const { return parent_; }
  // The position among the parent's sub-items, or -1.
  int IndexInParent() const;

  bool editable = true;
  bool expanded = false;
  bool spin = false;
  int spinMin = 0, spinMax = 0;
  int axis = 0;              // 'X', 'Y', 'N' on coordinate items
  int variant = 0;           // line ends: 0 six ends, 1 two, 2 three
  UINT message = 0;          // edit-dialog items: the message their button posts
  std::set<int> checked;     // label items: the checked option indices
  WString noneText;          // label items: shown when nothing is checked
  COLORREF automaticColour = 0;
  bool automaticChosen = false;  // colour items: the automatic entry is chosen
  WString automaticText;         // colour items: the automatic entry's caption (empty: none)
  LOGFONTW font{};           // font items
  int dropSelection = -1;    // the entry chosen in the item's open list, -1 when none

 private:
  ItemClass cls_;
  WString name_;
  Value value_;
  uint32_t data_;
  std::vector<WString> options_;
  std::vector<int> optionData_;
  std::vector<std::unique_ptr<PropertyItem>> children_;
  PropertyItem* parent_ = nullptr;
};

// The top-level items of a grid and what the grid's window is told.
class PropertyGridItems {
 public:
  PropertyItem* AddGroup(const WString& name);
  size_t GroupCount() const { return groups_.size(); }
  PropertyItem* Group(size_t i) const { return i < groups_.size() ? groups_[i].get() : nullptr; }
  // Every item, depth first.
  void ForEach(const std::function<void(PropertyItem&)>& fn) const;

  // Values changed (repaint), or items came or went (new layout).
  void Invalidate() { ++invalidations; if (onInvalidate) onInvalidate(); }
  void AdjustLayout() { ++layouts; if (onLayout) onLayout(); }
  // The user changed an item (the grid's change notification).
  void NotifyChanged(PropertyItem& item) { if (onChanged) onChanged(item); }
  // The item the user selected in the grid, or null.
  PropertyItem* selected = nullptr;

  std::function<void()> onInvalidate, onLayout;
  std::function<void(PropertyItem&)> onChanged;
  std::function<void(PropertyItem&, UINT message)> onButton;  // an edit-dialog item's button
  int invalidations = 0, layouts = 0;

 private:
  std::vector<std::unique_ptr<PropertyItem>> groups_;
};

}  // namespace grid
