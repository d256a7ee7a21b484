/*
 * Shows measured shapes as rows of cell editors and turns clicks, keys and edits into messages for
 * a listener. InfoTable tells single from double clicks with a timer and passes both on as
 * signals. HvMeasureInfo keeps a data row beside each table row, so both must be inserted and
 * removed together at the same position. An edit travels from the cell's contentChanged to the
 * stored row and out as postTableMsg; filling a row from outside runs with that connection cut, so
 * it is not reported back. Chosen rows are collected in m_chosen and then marked in the table.
 */
#include "measure_table.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMouseEvent>

#include "info_dialog.h"
#include "measure_items.h"
#include "vocabulary.h"

// ---- InfoTable

InfoTable::InfoTable(const QStringList& titles, const bool& horizontal, QWidget* parent)
    : QTableWidget(parent), m_timer(new QTimer(this)) {
  clear();
  if (horizontal) {
    setColumnCount(static_cast<int>(titles.size()));
    setHorizontalHeaderLabels(titles);
    horizontalHeader()->setFrameShape(QFrame::NoFrame);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->hide();
    setShowGrid(false);
  } else {
    setRowCount(static_cast<int>(titles.size()));
    setVerticalHeaderLabels(titles);
    verticalHeader()->setFrameShape(QFrame::NoFrame);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setHighlightSections(false);
    verticalHeader()->setDefaultSectionSize(26);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->hide();
    setShowGrid(true);
  }
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // The widgets in the cells do the editing, so the view's own editors stay off; onSingleClicked
  // starts an edit instead.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(m_timer, &QTimer::timeout, this, &InfoTable::onSingleClicked);
}

// QTableWidget's own itemAt with two ints takes pixel positions; this one hides it and takes row
// and column. The result is null for a cell without a widget or with one of another class.
HvMeasureItem* InfoTable::itemAt(int row, int column) const {
  return qobject_cast<HvMeasureItem*>(cellWidget(row, column));
}

// The base handler is not called, so a press on a cell selects nothing by itself. A left press
// waits 200 ms: if no double click stops the timer, onSingleClicked acts on the index and position
// kept here.
void InfoTable::mousePressEvent(QMouseEvent* e) {
  m_pressPos = e->localPos().toPoint();
  m_pressed = indexAt(m_pressPos);
  if (!m_pressed.isValid() || m_pressPos == QPoint(0, 0)) {
    setCurrentCell(-1, -1);
    return;
  }
  if (e->button() == Qt::LeftButton) m_timer->start(200);
}

void InfoTable::onSingleClicked() {
  // QTimer repeats by default; without the stop the click would be reported every 200 ms.
  m_timer->stop();
  // A click opens the editor when its row is already current; a click in another row just makes
  // that cell current.
  if (m_pressed.row() == currentRow()) {
    if (HvMeasureItem* item = itemAt(m_pressed.row(), m_pressed.column())) {
      // Cell widgets are placed in viewport coordinates, as the press is: a press at (130, 40) on
      // an item at (100, 26) becomes (30, 14) inside it.
      const QPoint inItem = m_pressPos - item->geometry().topLeft();
      item->beginEdit(inItem);
    }
  } else {
    setCurrentIndex(m_pressed);
  }
  emit tableCellSingleClicked(m_pressed);
}

void InfoTable::mouseDoubleClickEvent(QMouseEvent*) {
  // Drops the single click still waiting from the first press, which also supplied m_pressed.
  m_timer->stop();
  setCurrentIndex(m_pressed);
  emit tableCellDoubleClicked(m_pressed);
}

// ---- HvMeasureInfo

HvMeasureInfo::HvMeasureInfo(QWidget* parent) : QWidget(parent), m_titles(getInfoList(true)), m_anchor(-1) {
  for (const QString& t : m_titles) m_kinds << itemType(t);
  m_table = new InfoTable(m_titles, true, this);
  auto* l = new QHBoxLayout(this);
  l->setSpacing(5);
  l->setContentsMargins(5, 5, 5, 5);
  l->addWidget(m_table);
  m_dialog = new InfoDialog(this);
  runDialog = [](InfoDialog* d) { return d->exec(); };
  connect(m_table, &InfoTable::tableCellSingleClicked, this, &HvMeasureInfo::onCellSingleClicked);
  connect(m_table, &InfoTable::tableCellDoubleClicked, this, &HvMeasureInfo::onCellDoubleClicked);
}

void HvMeasureInfo::addShapeItem(const tagShapeItem& row) {
  // An index inside the list inserts before that row, anything else appends: with 3 rows, index 1
  // goes to place 1, while -1 and 3 both go to place 3.
  const int at = row.index >= 0 && row.index < m_rows.size() ? row.index : static_cast<int>(m_rows.size());
  m_rows.insert(at, row);
  m_table->insertRow(at);
  for (int c = 0; c < m_titles.size(); ++c) {
    auto* item = new HvMeasureItem(m_kinds[c], m_table);
    m_table->setColumnWidth(c, std::max(m_table->columnWidth(c), item->minimumWidth()));
    m_table->setCellWidget(at, c, item);
  }
  fillTableItems(at, 0, row);
  m_table->resizeRowsToContents();
  m_table->scrollToBottom();
}

void HvMeasureInfo::updateShapeItem(const tagShapeItem& row) {
  if (row.index < 0 || row.index >= m_rows.size()) return;
  m_rows[row.index] = row;
  fillTableItems(row.index, 0, row);
}

// A negative row empties the table, last row first; a row past the end does nothing.
void HvMeasureInfo::rmShapeItem(const int& row) {
  if (row >= 0) {
    if (row >= m_rows.size()) return;
    m_rows.removeAt(row);
    m_table->removeRow(row);
    return;
  }
  for (int r = static_cast<int>(m_rows.size()) - 1; r >= 0; --r) {
    m_rows.removeAt(r);
    m_table->removeRow(r);
  }
}

void HvMeasureInfo::rmShapeItem(const int& a, const int& b) {
  const int last = static_cast<int>(m_rows.size()) - 1;
  // The ends may come in either order and are clipped to the rows. The loop goes downward because
  // each removal shifts the rows after it: with 5 rows, (1, 9) removes 4, 3, 2, 1. The lower limit
  // of 0 also keeps a negative number from reaching the single-row version, which would empty the
  // table.
  for (int r = std::min(std::max(a, b), last); r >= std::max(std::min(a, b), 0); --r) rmShapeItem(r);
}

tagShapeItem HvMeasureInfo::getShapeItem(int row) const {
  if (row >= 0 && row < m_rows.size()) return m_rows[row];
  tagShapeItem empty;
  // The invalid colour lets a caller recognise the answer for a row that does not exist.
  empty.lineColor = QColor();
  return empty;
}

void HvMeasureInfo::choseShapeItem(const int& row, bool single) {
  if (row < 0) return;
  if (single) {
    m_chosen.clear();
    m_table->setCurrentCell(row, std::max(m_table->currentColumn(), 0));
    m_chosen << row;
  } else {
    addItem2List(row, false);
    updateChoosenList(true);
  }
}

// Toggles: a chosen row leaves the list, another joins at the end. With clear set the list is
// empty first, so the row always ends up chosen.
void HvMeasureInfo::addItem2List(const int& row, bool clear) {
  if (clear) m_chosen.clear();
  if (m_chosen.contains(row))
    m_chosen.removeAll(row);
  else
    m_chosen << row;
}

void HvMeasureInfo::addItem2List(const int& a, const int& b) {
  m_chosen.clear();
  // -1 at either end means no range and leaves the list empty. Otherwise (4, 2) in a table of 10
  // rows chooses 2, 3 and 4.
  if (a == -1 || b == -1) return;
  const int last = static_cast<int>(m_rows.size()) - 1;
  for (int r = std::min(a, b); r <= std::min(std::max(a, b), last); ++r) m_chosen << r;
}

void HvMeasureInfo::updateChoosenList(bool focus) {
  if (focus) m_table->setFocus();
  // The view is in single-selection mode, so several rows are marked through the selection model,
  // which is not held to that mode. The Select flag adds to what is marked, hence the clearing
  // first.
  m_table->clearSelection();
  QItemSelection all;
  for (int r : m_chosen) {
    if (r < 0 || r >= m_table->rowCount()) continue;
    all.select(m_table->model()->index(r, 0), m_table->model()->index(r, m_table->columnCount() - 1));
  }
  m_table->selectionModel()->select(all, QItemSelectionModel::Select);
}

void HvMeasureInfo::choseAllShapes(bool focus) {
  m_chosen.clear();
  for (int r = 0; r < m_rows.size(); ++r) m_chosen << r;
  updateChoosenList(focus);
  // The row count goes in the upper 16 bits and the start row 0 in the lower: 3 rows post 196608,
  // so the upper part is one past the last row.
  emit postTableMsg(eMsgRange, static_cast<int>(m_rows.size()) * 65536);
}

void HvMeasureInfo::cancelChose(bool focus) {
  m_chosen.clear();
  updateChoosenList(focus);
  emit postTableMsg(eMsgRange, -1);
}

void HvMeasureInfo::setShapeItemStates(const QList<bool>& states) {
  if (states.size() != m_titles.size()) return;
  for (int i = 0; i < states.size(); ++i) m_table->setColumnHidden(i, !states[i]);
}

void HvMeasureInfo::setLockState(int row, bool lock) {
  for (int c = 0; c < m_titles.size(); ++c)
    if (HvMeasureItem* item = m_table->itemAt(row, c)) item->setLock(lock);
}

void HvMeasureInfo::modifyShapeItem(tagShapeItem row) {
  if (row.index < 0 || row.index >= m_rows.size() || row == m_rows[row.index]) return;
  // Storing before posting lets a directly connected listener read the new row through
  // getShapeItem.
  m_rows[row.index] = row;
  emit postTableMsg(eMsgRepaint, row.index);
}

void HvMeasureInfo::connectRow(int row, bool on) {
  for (int c = 0; c < m_titles.size(); ++c) {
    HvMeasureItem* item = m_table->itemAt(row, c);
    if (!item) continue;
    // The unique connection keeps a repeated call from making one edit arrive twice.
    if (on)
      connect(item, &HvMeasureItem::contentChanged, this, &HvMeasureInfo::onContentChanged, Qt::UniqueConnection);
    else
      disconnect(item, &HvMeasureItem::contentChanged, this, &HvMeasureInfo::onContentChanged);
  }
}

void HvMeasureInfo::fillTableItems(const int& row, const int& first, const tagShapeItem& r) {
  // Setting content could fire contentChanged and send the values back as a user's edit, so the
  // row stays disconnected until everything, lock included, is set.
  connectRow(row, false);
  auto item = [&](int c) { return m_table->itemAt(row, first + c); };
  auto set = [&](int c, bool editable, auto value) {
    if (HvMeasureItem* it = item(c)) {
      it->setEditable(editable);
      it->setContent(value);
    }
  };
  set(0, true, r.visible);
  set(1, true, r.lock);
  set(2, false, typeToString(r.type));
  set(3, true, r.name);
  if (HvMeasureItem* it = item(4)) {
    it->setEditable(true);
    it->setLabelContent(r.shapeLabel);
    it->setContent(r.showLabel);
    // The choices come with the shape: the column grows to its longest ("All support", "Length & Width").
    m_table->setColumnWidth(first + 4, std::max(m_table->columnWidth(first + 4), it->inner()->sizeHint().width()));
  }
  set(5, !r.text.isNull(), r.text);
  set(6, !r.center.isNull(), r.center);
  set(7, !r.start.isNull(), r.start);
  set(8, !r.end.isNull(), r.end);
  // These go to columns 9 to 15 in this order, diameter at 9 and width at 15, and are not
  // editable. The order must match the titles.
  const double values[] = {r.diameter, r.perimeter, r.area, r.length, r.angle, r.distance, r.width};
  for (int i = 0; i < 7; ++i) set(9 + i, false, values[i]);
  set(16, true, r.lineWidth);
  set(17, true, r.lineColor);
  set(18, true, static_cast<ePenStyle>(r.lineStyle));
  setLockState(row, r.lock);
  connectRow(row, true);
}

void HvMeasureInfo::onCellSingleClicked(QModelIndex index) {
  const int r = index.row();
  // Ctrl is tested first and wins when both keys are down. It toggles one row and leaves the
  // anchor alone.
  if (g_iMulti & 1) {
    addItem2List(r, false);
    updateChoosenList(true);
    emit postTableMsg(eMsgJoined, r);
  } else if (g_iMulti & 2) {
    // A Shift click without an anchor just sets it and posts nothing; the next one makes the
    // range.
    if (m_anchor == -1) {
      m_anchor = r;
      return;
    }
    addItem2List(m_anchor, r);
    updateChoosenList(true);
    // The clicked row is in the upper 16 bits and the anchor in the lower: row 5 with anchor 2
    // posts 327682. The anchor may be the larger of the two. A row of 32768 or more would not fit
    // in the int.
    emit postTableMsg(eMsgRange, r * 65536 + m_anchor);
  } else {
    m_anchor = r;
    m_chosen = {r};
    emit postTableMsg(eMsgCurrent, r);
  }
}

void HvMeasureInfo::onCellDoubleClicked(QModelIndex index) {
  const int r = index.row();
  if (r < 0 || r >= m_rows.size()) return;
  emit postTableMsg(eMsgCurrent, r);
  m_dialog->setShapeItem(m_rows[r]);
  if (runDialog(m_dialog) != QDialog::Accepted) return;
  const tagShapeItem edited = m_dialog->shapeItem();
  // The dialog runs its own event loop, in which rows can come or go, so the index is checked
  // again. An unchanged row posts nothing.
  if (edited.index >= 0 && edited.index < m_rows.size() && !(edited == m_rows[edited.index])) {
    m_rows[edited.index] = edited;
    emit postTableMsg(eMsgRepaint, edited.index);
  }
}

void HvMeasureInfo::onContentChanged() {
  auto* item = qobject_cast<HvMeasureItem*>(sender());
  if (!item) return;
  m_table->setFocus();
  // The cell that holds the sender; its place on screen is not needed for that.
  for (int r = 0; r < m_table->rowCount(); ++r)
    for (int c = 0; c < m_table->columnCount(); ++c)
      if (m_table->cellWidget(r, c) == item) {
        m_table->setCurrentCell(r, c);
        modifyShapeItemByIndex(r, c);
        return;
      }
}

void HvMeasureInfo::modifyShapeItemByIndex(const int& row, const int& column) {
  if (row < 0 || row >= m_rows.size()) return;
  HvMeasureItem* item = m_table->itemAt(row, column);
  if (!item) return;
  tagShapeItem r = m_rows[row];
  // Inserting and removing rows does not renumber the stored ones, so the index is taken from the
  // present position.
  r.index = row;
  switch (column) {
    case 0:
      item->getContent(&r.visible);
      break;
    case 1:
      item->getContent(&r.lock);
      break;
    case 3:
      item->getContent(&r.name);
      break;
    case 5:
      item->getContent(&r.text);
      break;
    case 4:
      item->getContent(&r.showLabel);
      break;
    case 6:
    case 7:
    case 8: {
      QPointF p;
      item->getContent(&p);
      // A null point leaves the old value in place. Otherwise negative coordinates are raised to
      // 0, so (-3, 12) is stored as (0, 12).
      if (p.isNull()) break;
      p = QPointF(std::max(p.x(), 0.0), std::max(p.y(), 0.0));
      (column == 6 ? r.center : column == 7 ? r.start : r.end) = p;
      break;
    }
    case 16:
      item->getContent(&r.lineWidth);
      break;
    case 17:
      item->getContent(&r.lineColor);
      break;
    case 18: {
      ePenStyle s = static_cast<ePenStyle>(r.lineStyle);
      item->getContent(&s);
      r.lineStyle = s;
      break;
    }
    // Columns 2 and 9 to 15 are not read back.
    default:
      break;
  }
  if (r == m_rows[row]) return;
  m_rows[row] = r;
  emit postTableMsg(eMsgRepaint, row);
}

// Ctrl and Shift are kept as bits 1 and 2 of g_iMulti because the click signal arrives later
// through a timer and carries no key state. Whoever passes presses in must pass releases too,
// since handleKeyReleaseEvent clears the bits.
void HvMeasureInfo::handleKeyPressEvent(QKeyEvent* e, bool focus) {
  switch (e->key()) {
    case Qt::Key_Control:
      g_iMulti |= 1;
      break;
    case Qt::Key_Shift:
      g_iMulti |= 2;
      break;
    case Qt::Key_A:
      if (g_iMulti & 1) choseAllShapes(focus);
      break;
    case Qt::Key_Escape:
      m_chosen.clear();
      updateChoosenList(focus);
      emit postTableMsg(eMsgRange, -1);
      break;
    default:
      break;
  }
}

void HvMeasureInfo::handleKeyReleaseEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Control) g_iMulti &= ~1;
  if (e->key() == Qt::Key_Shift) g_iMulti &= ~2;
}

void HvMeasureInfo::keyPressEvent(QKeyEvent* e) {
  handleKeyPressEvent(e, true);
  // The base class ignores the event, so it goes on to the parent widget; a release is not passed
  // on this way.
  QWidget::keyPressEvent(e);
}

void HvMeasureInfo::keyReleaseEvent(QKeyEvent* e) { handleKeyReleaseEvent(e); }
