// The measurement table: one row of editor items per shape. It changes no shape itself; it reports
// selections and edited rows through postTableMsg and is fed rows by the main window.
#pragma once

#include <QList>
#include <QModelIndex>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include "measure_types.h"

class HvMeasureItem;
class InfoDialog;
class QKeyEvent;

// Holds a left press back for a short time before acting on it, so the current cell and the
// signals change after the press handler has returned, not during it.
class InfoTable : public QTableWidget {
  Q_OBJECT
 public:
  InfoTable(const QStringList& titles, const bool& horizontal, QWidget* parent = nullptr);
  QTimer* clickTimer() const { return m_timer; }
  QModelIndex pressedIndex() const { return m_pressed; }
  QPoint pressedPos() const { return m_pressPos; }
  HvMeasureItem* itemAt(int row, int column) const;
 signals:
  void tableCellSingleClicked(QModelIndex index);
  void tableCellDoubleClicked(QModelIndex index);
 public slots:
  void onSingleClicked();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  QModelIndex m_pressed;
  QPoint m_pressPos;
  QTimer* m_timer;
};

// The same row number indexes m_rows, the table and m_chosen. Adding, updating, removing and
// choseShapeItem post no message, so a listener can call them in answer to one without starting a
// loop.
class HvMeasureInfo : public QWidget {
  Q_OBJECT
 public:
  explicit HvMeasureInfo(QWidget* parent = nullptr);
  void addShapeItem(const tagShapeItem& row);
  void updateShapeItem(const tagShapeItem& row);
  void rmShapeItem(const int& row);
  void rmShapeItem(const int& a, const int& b);
  tagShapeItem getShapeItem(int row) const;
  void choseShapeItem(const int& row, bool single);
  void addItem2List(const int& row, bool clear);
  void addItem2List(const int& a, const int& b);
  void updateChoosenList(bool focus);
  void choseAllShapes(bool focus);
  void cancelChose(bool focus);
  void setShapeItemStates(const QList<bool>& states);
  void setLockState(int row, bool lock);
  // Stores the row and posts eMsgRepaint but does not refill the cells; updateShapeItem refills
  // them and posts nothing.
  void modifyShapeItem(tagShapeItem row);
  void modifyShapeItemByIndex(const int& row, const int& column);
  void fillTableItems(const int& row, const int& firstColumn, const tagShapeItem& item);
  void handleKeyPressEvent(QKeyEvent* e, bool focus);
  void handleKeyReleaseEvent(QKeyEvent* e);

  // Refers to the live list, so copy what is needed before adding or removing rows.
  const QList<tagShapeItem>& rows() const { return m_rows; }
  QList<int> chosenRows() const { return m_chosen; }
  int anchor() const { return m_anchor; }
  InfoTable* table() const { return m_table; }
  InfoDialog* dialog() const { return m_dialog; }
  // The property dialog's run; tests answer it.
  std::function<int(InfoDialog*)> runDialog;

 signals:
  // The kind decides how to read value: a row number, or for eMsgRange two numbers packed as high
  // * 65536 + low, with -1 when the choice was cancelled. Test for -1 before splitting it.
  void postTableMsg(int kind, int value);

 public slots:
  void onCellSingleClicked(QModelIndex index);
  void onCellDoubleClicked(QModelIndex index);
  void onContentChanged();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;

 private:
  void connectRow(int row, bool on);

  QList<tagShapeItem> m_rows;
  InfoTable* m_table;
  InfoDialog* m_dialog;
  QStringList m_titles;
  QList<int> m_kinds;  // editor kind of each column, fixed with the titles
  // Fixed end of a Shift range, set by a plain click or by a Shift click when there is none; -1
  // means not set.
  int m_anchor = -1;
  // Row numbers in the order they were chosen, without duplicates, since adding a chosen row again
  // takes it out.
  QList<int> m_chosen;
};
