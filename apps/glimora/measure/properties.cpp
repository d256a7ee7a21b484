/*
 * Fills and searches the lists that an object hands to the property grid. The specialised item
 * adders build on AddProperty and then set their extra fields through the reference it returns.
 * Nothing here checks the collect flags.
 */
#include "measure/properties.h"

PropertyItem& ShapeProperties::AddProperty(int kind, const WString& title, int64_t value) {
  PropertyItem i;
  i.kind = kind;
  i.title = title;
  i.value = value;
  items.push_back(i);
  // The reference is good only until the next item is added, since growing the vector may move its
  // elements.
  return items.back();
}
PropertyItem& ShapeProperties::AddRangeProperty(int kind, const WString& title, int64_t value, int64_t lo,
                                                int64_t hi) {
  PropertyItem& i = AddProperty(kind, title, value);
  i.hasRange = true;
  i.minimum = lo;
  i.maximum = hi;
  return i;
}
PropertyItem& ShapeProperties::AddColorProperty(int kind, const WString& title, COLORREF c, COLORREF def) {
  PropertyItem& i = AddProperty(kind, title, c);
  i.defaultColor = def;
  return i;
}
PropertyItem& ShapeProperties::AddTextProperty(int kind, const WString& title, const WString& text) {
  PropertyItem& i = AddProperty(kind, title, 0);
  i.text = text;
  return i;
}
void ShapeProperties::AddPoint(const WString& name, POINT p) {
  NamedPoint n;
  n.name = name;
  // Taken before the push, so the first point gets number 0.
  n.number = static_cast<int>(points.size());
  n.point = p;
  points.push_back(n);
}
void ShapeProperties::AddValue(const WString& title, const WString& text, int kind) {
  values.push_back(ValueRow{kind, title, text, nullptr});
}
void ShapeProperties::AddShapeValue(const Shape* s, const WString& title, int kind) {
  // The text stays empty and the row keeps a plain pointer, so the object must outlive the row.
  values.push_back(ValueRow{kind, title, {}, s});
}
const ValueRow* ShapeProperties::Value(WStringView title) const {
  for (const auto& v : values)
    if (v.name == title) return &v;
  return nullptr;
}
const PropertyItem* ShapeProperties::Item(int kind) const {
  for (const auto& i : items)
    if (i.kind == kind) return &i;
  return nullptr;
}
