// The property grid: a two-column tree (name, value) over the items of widgets/propitems.h, with in-place
// editors by item class: numbers with a spin box, switches, colours with the automatic entry, line styles
// and line ends drawn as samples, option lists, the label-mix check list that stays open while entries
// are toggled, fonts, and read-only texts with a button. An accepted edit is stored in the item and
// reported through PropertyGridItems::NotifyChanged.
#pragma once

#include <QAbstractItemModel>
#include <QColor>
#include <QComboBox>
#include <QStyledItemDelegate>
#include <QTreeView>

#include "widgets/propitems.h"

namespace grid {

class PropertyGridModel final : public QAbstractItemModel {
 public:
  explicit PropertyGridModel(PropertyGridItems& items, QObject* parent = nullptr);
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& = {}) const override { return 2; }
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  static PropertyItem* Item(const QModelIndex& index) { return static_cast<PropertyItem*>(index.internalPointer()); }
  QModelIndex IndexOf(const PropertyItem* item, int column) const;
  void Reset() { beginResetModel(), endResetModel(); }
  void ValuesChanged();
  PropertyGridItems& Items() const { return items_; }
  WString trueText = u"True", falseText = u"False";
  QColor groupBackground;  // invalid: the style's

 private:
  PropertyGridItems& items_;
};

// The label-mix drop-down: entries with check boxes; a click toggles an entry and leaves the list open.
class CCheckComboBox final : public QComboBox {
 public:
  explicit CCheckComboBox(QWidget* parent = nullptr);
  void AddEntry(const WString& text, bool checked);
  void SetCheck(int index, bool checked);
  bool GetCheck(int index) const;
  // Each toggle, with the entry's index.
  std::function<void(int)> onToggle;
  void hidePopup() override;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  bool keepOpen_ = false;
};

class PropertyGridDelegate final : public QStyledItemDelegate {
 public:
  explicit PropertyGridDelegate(PropertyGridModel& model, QObject* parent = nullptr);
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Commits a value into the item and reports the change.
  void Commit(PropertyItem& item) const;

 private:
  PropertyGridModel& model_;
};

// Draws a line-style sample (styles 0-4) or a line-end sample (ends 0-5) across the rectangle.
void DrawLineStyleSample(QPainter& p, const QRect& r, QColor line, QColor background, int style);
void DrawArrowSample(QPainter& p, const QRect& r, QColor line, QColor background, int end);

class CPropertyGridCtrl final : public QTreeView {
 public:
  explicit CPropertyGridCtrl(PropertyGridItems& items, QWidget* parent = nullptr);
  PropertyGridModel& Model() { return model_; }
  // The index of an item's value cell, for tests that edit as a person does.
  QModelIndex ValueIndex(const PropertyItem* item) const { return model_.IndexOf(item, 1); }
  // Opens the editor of an item's value.
  void EditItem(const PropertyItem* item);
  void SetBoolLabels(const WString& t, const WString& f) { model_.trueText = t, model_.falseText = f; }
  void SetColors(QColor background, QColor text, QColor groupBackground, QColor line);
  void SetItemNameWidth(int w) { setColumnWidth(0, w); }

 private:
  void Relayout();
  PropertyGridItems& items_;
  PropertyGridModel model_;
  PropertyGridDelegate delegate_;
  bool relayoutPending_ = false;
};

}  // namespace grid
