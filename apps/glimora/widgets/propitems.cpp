/*
 * Keeps the values behind a property grid as a tree in which each item owns its children, and
 * turns a value into the text its cell shows. SetValue holds an item to the type it already has,
 * and the combo-like classes take an integer as an index into the options that AddOption filled.
 * Nothing here repaints or reports a change.
 */
#include "widgets/propitems.h"

namespace grid {

PropertyItem::PropertyItem(ItemClass cls, WString name, Value value, uint32_t data)
    : cls_(cls), name_(std::move(name)), value_(std::move(value)), data_(data) {}

void PropertyItem::SetValue(const Value& v) {
  const bool combo = cls_ == ItemClass::Combo || cls_ == ItemClass::Segment || cls_ == ItemClass::Label;
  if (combo && std::holds_alternative<int>(v)) {
    const int n = std::get<int>(v);
    // With three options, 1 stores the second option's text, while 3 or -1 leaves the current text
    // as it is.
    if (n >= 0 && static_cast<size_t>(n) < options_.size()) value_ = options_[static_cast<size_t>(n)];
    return;  // an integer into a text item is ignored
  }
  // An item that holds nothing yet takes the type of its first value; after that only the same
  // type gets in.
  if (!std::holds_alternative<std::monostate>(value_) && value_.index() != v.index()) return;
  value_ = v;
}

WString PropertyItem::FormatProperty() const {
  if (cls_ == ItemClass::Label) {
    if (checked.empty()) return noneText;
    WString out;
    for (int i : checked) {
      // RemoveAllOptions leaves the checks alone, so an index may point past the current list.
      if (i < 0 || static_cast<size_t>(i) >= options_.size()) continue;
      if (!out.empty()) out += u"; ";
      out += options_[static_cast<size_t>(i)];
    }
    return out;
  }
  if (std::holds_alternative<int>(value_)) return Format(u"%d", std::get<int>(value_));
  if (std::holds_alternative<WString>(value_)) return std::get<WString>(value_);
  if (std::holds_alternative<Colour>(value_)) {
    if (automaticChosen && !automaticText.empty()) return automaticText;
    // A COLORREF has red in its low byte: 0x00FF8000 gives "0, 128, 255".
    const COLORREF c = std::get<Colour>(value_).value;
    return Format(u"%d, %d, %d", static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
  }
  if (cls_ == ItemClass::Font) return WString(font.lfFaceName);
  return {};
}

void PropertyItem::AddOption(const WString& text, bool unique, int data) {
  if (unique)
    for (const auto& o : options_)
      if (o == text) return;
  // Both vectors grow together, so one index serves the text and its data.
  options_.push_back(text);
  optionData_.push_back(data);
}

int PropertyItem::GetOptionIndex() const {
  const WString t = Text();
  for (size_t i = 0; i < options_.size(); ++i)
    if (options_[i] == t) return static_cast<int>(i);
  return -1;
}

PropertyItem* PropertyItem::AddSubItem(std::unique_ptr<PropertyItem> item) {
  item->parent_ = this;
  children_.push_back(std::move(item));
  return children_.back().get();
}

int PropertyItem::IndexInParent() const {
  if (!parent_) return -1;
  for (size_t i = 0; i < parent_->children_.size(); ++i)
    if (parent_->children_[i].get() == this) return static_cast<int>(i);
  return -1;
}

PropertyItem* PropertyGridItems::AddGroup(const WString& name) {
  groups_.push_back(std::make_unique<PropertyItem>(ItemClass::Plain, name, Value{}, 0));
  groups_.back()->editable = false;
  return groups_.back().get();
}

void PropertyGridItems::ForEach(const std::function<void(PropertyItem&)>& fn) const {
  std::function<void(PropertyItem&)> walk = [&](PropertyItem& i) {
    fn(i);
    for (size_t k = 0; k < i.SubItemCount(); ++k) walk(*i.SubItem(k));
  };
  // fn must not add groups: growing groups_ would invalidate this loop.
  for (const auto& g : groups_) walk(*g);
}

}  // namespace grid
