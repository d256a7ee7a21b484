// The shape property dialog over one measurement row.
#pragma once

#include <QDialog>
#include <QStringList>

#include "measure_types.h"

// Declares a dialog that takes one measurement row, shows it in a name field, two check boxes and
// a table, and gives it back. A caller loads a row with setShapeItem and reads shapeItem()
// afterwards, which returns it by value. The other getters hand out the dialog's own widgets and
// table items.
class HvMeasureItem;
class InfoTable;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class InfoDialog : public QDialog {
  Q_OBJECT
 public:
  explicit InfoDialog(QWidget* parent = nullptr);
  void setShapeItem(const tagShapeItem& row);
  void fillTableItems(int firstRow, int column, const tagShapeItem& row);
  tagShapeItem curShapeItem() const;
  // The row kept: as loaded, or as edited once the dialog was accepted.
  tagShapeItem shapeItem() const { return m_row; }

  InfoTable* table() const { return m_table; }
  HvMeasureItem* rowItem(int row) const;
  QLineEdit* nameEdit() const { return m_name; }
  QCheckBox* visibleBox() const { return m_visible; }
  QCheckBox* lockBox() const { return m_lock; }
  HvMeasureItem* widthItem() const { return m_width; }
  HvMeasureItem* colorItem() const { return m_color; }
  HvMeasureItem* styleItem() const { return m_style; }
  QPushButton* okButton() const { return m_ok; }

 public slots:
  void onAccepted();
  void onLockBoxToggled(bool locked);

 private:
  tagShapeItem m_row;
  QStringList m_keys;
  // These pointers have no default value here, so the constructor must set them before a getter is
  // used.
  QLabel* m_type;
  QLineEdit* m_name;
  QCheckBox* m_visible;
  QCheckBox* m_lock;
  InfoTable* m_table;
  HvMeasureItem* m_width;
  HvMeasureItem* m_color;
  HvMeasureItem* m_style;
  QPushButton* m_ok;
};
