// The measurement pages of the settings dialog: which table columns show, and the default pen of each type.
#pragma once

#include <QList>
#include <QWidget>

#include "measure_types.h"

class HvMeasureItem;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeWidget;

// The checklist of columns. States are exchanged by row position, without names, so a stored list
// fits only while the rows keep their number and order.
class HvOptionPanel : public QWidget {
  Q_OBJECT
 public:
  explicit HvOptionPanel(QWidget* parent = nullptr);
  void setStates(const QList<bool>& states);
  QList<bool> getStates() const;
  QListWidget* list() const { return m_list; }
 public slots:
  void onItemClicked(QListWidgetItem* item);

 private:
  QListWidget* m_list;
};

class PropTreeItem : public QWidget {
  Q_OBJECT
 public:
  PropTreeItem(int width, QColor colour, ePenStyle style, QWidget* parent = nullptr);
  int getWidth() const;
  QColor getColor() const;
  ePenStyle getStyle() const;
  // Replaces all three values without emitting treeItemChanged; a caller that keeps its own copy
  // of the pen must update it itself.
  void set(int width, const QColor& colour, ePenStyle style);
  HvMeasureItem* colorItem() const { return m_color; }
 signals:
  void treeItemChanged();

 private:
  HvMeasureItem* m_width;
  HvMeasureItem* m_color;
  HvMeasureItem* m_style;
};

class HvShapeSetPanel : public QWidget {
  Q_OBJECT
 public:
  explicit HvShapeSetPanel(QWidget* parent = nullptr);
  void setProps(const QList<tagShapeProperty>& list);
  QList<tagShapeProperty> props;  // one entry per type 0-24
  // Null for a type outside 0-24, because QList::value returns a default for a bad index.
  PropTreeItem* editor(int type) const { return m_editors.value(type); }
  QPushButton* defaultButton() const { return m_default; }
 public slots:
  // Works only as a slot of an editor's signal, since it identifies the edited type by the sender.
  void onTreeItemChanged();
  void onDefBtnClicked();

 private:
  QTreeWidget* m_tree;
  QList<PropTreeItem*> m_editors;
  QPushButton* m_default;
};
