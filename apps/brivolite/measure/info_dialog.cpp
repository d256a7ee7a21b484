/*
 * Shows one shape's properties in a form and hands back an edited copy. setShapeItem keeps the row
 * it was given in m_row and fills the widgets; curShapeItem lays the widgets' contents over a copy
 * of that row; onAccepted compares the two and accepts only a real change. Filling and reading
 * share a fixed table order: label in row 0, text in 1, three points in 2 to 4 and seven measures
 * in 5 to 11. A change in the order of the keys must be matched in both methods.
 */
#include "info_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "measure_host.h"
#include "measure_items.h"
#include "measure_table.h"
#include "vocabulary.h"

InfoDialog::InfoDialog(QWidget* parent) : QDialog(parent) {
  plainDialog(this, "ids_property");
  // Layer, lock, type and name have their own widgets in the basic group; the remaining keys, in
  // list order, become the table rows.
  for (const QString& k : getMeasureList(true))
    if (k != mtr("ids_layer0") && k != mtr("ids_lock") && k != mtr("ids_type") && k != mtr("ids_name")) m_keys << k;

  auto* v = new QVBoxLayout(this);
  auto* basic = new QGroupBox(mtr("ids_basic"), this);
  auto* g = new QGridLayout(basic);
  m_type = new QLabel("type", basic);
  m_name = new QLineEdit(basic);
  m_visible = new QCheckBox(mtr("ids_layer0"), basic);
  m_lock = new QCheckBox(mtr("ids_lock"), basic);
  g->addWidget(new QLabel(mtr("ids_type"), basic), 0, 0);
  g->addWidget(m_type, 0, 1);
  g->addWidget(new QLabel(mtr("ids_name"), basic), 1, 0);
  g->addWidget(m_name, 1, 1);
  g->addWidget(m_visible, 2, 0);
  g->addWidget(m_lock, 2, 1);
  v->addWidget(basic);

  auto* props = new QGroupBox(this);
  auto* pl = new QVBoxLayout(props);
  m_table = new InfoTable(m_keys, false, props);
  m_table->setColumnCount(1);
  m_table->setColumnWidth(0, 140);
  for (int r = 0; r < m_keys.size(); ++r) m_table->setCellWidget(r, 0, new HvMeasureItem(itemType(m_keys[r]), m_table));
  // The header gets the width left beside the 140 pixel column, but at least 60: a size hint of
  // 256 gives 116.
  m_table->verticalHeader()->setFixedWidth(std::max(m_table->sizeHint().width() - 140, 60));
  pl->addWidget(m_table);
  v->addWidget(props);

  auto* look = new QGroupBox(mtr("ids_appearance"), this);
  auto* lg = new QGridLayout(look);
  m_width = new HvMeasureItem(eItemPenWidth, look);
  m_color = new HvMeasureItem(eItemPenColor, look);
  m_style = new HvMeasureItem(eItemPenStyle, look);
  for (HvMeasureItem* i : {m_width, m_color, m_style}) i->setEditable(true);
  lg->addWidget(new QLabel(mtr("ids_linewidth"), look), 0, 0);
  lg->addWidget(m_width, 0, 1);
  lg->addWidget(new QLabel(mtr("ids_linecolor"), look), 1, 0);
  lg->addWidget(m_color, 1, 1);
  lg->addWidget(new QLabel(mtr("ids_linestyle"), look), 2, 0);
  lg->addWidget(m_style, 2, 1);
  v->addWidget(look);

  m_ok = addOkCancelRow(this, v, false);
  connect(m_ok, &QPushButton::released, this, &InfoDialog::onAccepted);
  connect(m_lock, &QCheckBox::toggled, this, &InfoDialog::onLockBoxToggled);
  setFixedSize(sizeHint());
}

HvMeasureItem* InfoDialog::rowItem(int row) const { return m_table->itemAt(row, 0); }

void InfoDialog::setShapeItem(const tagShapeItem& row) {
  m_row = row;
  m_type->setText(typeToString(row.type));
  m_name->setText(row.name);
  m_visible->setChecked(row.visible);
  m_lock->setChecked(row.lock);
  // Called directly because toggled is emitted only when the state changes; setting the box to the
  // state it already has would leave the other widgets unadjusted.
  onLockBoxToggled(row.lock);
  m_width->setContent(row.lineWidth);
  m_color->setContent(row.lineColor);
  m_style->setContent(static_cast<ePenStyle>(row.lineStyle));
  fillTableItems(0, 0, row);
}

// first and column shift the whole block of rows within the table. Rows the shape has no value for
// are hidden, and shown again when a later shape has one.
void InfoDialog::fillTableItems(int first, int column, const tagShapeItem& r) {
  m_table->setCurrentCell(-1, -1);
  auto item = [&](int i) { return m_table->itemAt(first + i, column); };
  if (HvMeasureItem* it = item(0)) {
    m_table->setRowHidden(first, false);
    it->setEditable(true);
    it->setLabelContent(r.shapeLabel);
    it->setContent(r.showLabel);
  }
  if (HvMeasureItem* it = item(1)) {
    m_table->setRowHidden(first + 1, r.text.isNull());
    it->setEditable(!r.text.isNull());
    it->setContent(r.text);
  }
  // A point at exactly (0, 0) counts as absent, matching the default HvShape returns for start and
  // end.
  const QPointF pts[] = {r.center, r.start, r.end};
  for (int i = 0; i < 3; ++i)
    if (HvMeasureItem* it = item(2 + i)) {
      const bool none = pts[i].x() == 0.0 && pts[i].y() == 0.0;
      m_table->setRowHidden(first + 2 + i, none);
      it->setEditable(!none);
      it->setContent(pts[i]);
    }
  const double values[] = {r.diameter, r.perimeter, r.area, r.length, r.angle, r.distance, r.width};
  for (int i = 0; i < 7; ++i)
    if (HvMeasureItem* it = item(5 + i)) {
      m_table->setRowHidden(first + 5 + i, values[i] < 0);
      it->setEditable(false);
      it->setContent(values[i]);
    }
}

// Starts from the stored row, so whatever the widgets do not supply keeps its former value.
tagShapeItem InfoDialog::curShapeItem() const {
  tagShapeItem r = m_row;
  r.name = m_name->text();
  r.visible = m_visible->isChecked();
  r.lock = m_lock->isChecked();
  m_width->getContent(&r.lineWidth);
  m_color->getContent(&r.lineColor);
  // The item fills an ePenStyle while the row stores an int, hence the typed local, preset with
  // the old style.
  ePenStyle style = static_cast<ePenStyle>(r.lineStyle);
  m_style->getContent(&style);
  r.lineStyle = style;
  if (HvMeasureItem* it = rowItem(0)) it->getContent(&r.showLabel);
  if (HvMeasureItem* it = rowItem(1)) {
    QString t;
    it->getContent(&t);
    // Only a null string means no text; an empty one that is not null replaces the old text, so
    // text can be cleared.
    if (!t.isNull()) r.text = t;
  }
  QPointF* pts[] = {&r.center, &r.start, &r.end};
  for (int i = 0; i < 3; ++i)
    if (HvMeasureItem* it = rowItem(2 + i)) {
      QPointF p;
      it->getContent(&p);
      // Negative coordinates are raised to 0, so (-3, 5) is stored as (0, 5), while (0, 0) leaves
      // the old point in place.
      if (!(p.x() == 0.0 && p.y() == 0.0)) *pts[i] = QPointF(std::max(p.x(), 0.0), std::max(p.y(), 0.0));
    }
  double* values[] = {&r.diameter, &r.perimeter, &r.area, &r.length, &r.angle, &r.distance, &r.width};
  for (int i = 0; i < 7; ++i)
    if (HvMeasureItem* it = rowItem(5 + i)) {
      // Preset to -1 so that an item which writes nothing leaves the old measure untouched.
      double v = -1;
      it->getContent(&v);
      if (v >= 0) *values[i] = v;
    }
  return r;
}

// Pressing OK without a change ends as a rejection, so an accepted result tells the caller that
// there is something to apply.
void InfoDialog::onAccepted() {
  const tagShapeItem r = curShapeItem();
  if (r == m_row) {
    reject();
    return;
  }
  m_row = r;
  accept();
}

// The lock box is left out of the list, otherwise a locked shape could not be unlocked here.
void InfoDialog::onLockBoxToggled(bool locked) {
  for (QWidget* w : std::initializer_list<QWidget*>{m_visible, m_name, m_table, m_width, m_color, m_style})
    w->setEnabled(!locked);
}
