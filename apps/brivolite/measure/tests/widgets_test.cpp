// The tool bar, table, items, dialogs and settings pages driven headless, and the main window's wiring
// between table, bar and manager.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QApplication>
#include <QTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVector>

#include "calibration_dialogs.h"
#include "info_dialog.h"
#include "measure_bar.h"
#include "measure_controller.h"
#include "measure_items.h"
#include "measure_manager.h"
#include "measure_table.h"
#include "settings_pages.h"
#include "shapes.h"
#include "test_support.h"

namespace {

// A visible red line whose index is its place in the table and whose name counts from one, so
// index 0 is "L1". The length is a given value, not the distance between the ends (about 47.8),
// and -1 marks a measure the shape does not have.
tagShapeItem lineRow(int index) {
  tagShapeItem r;
  r.index = index;
  r.type = eArbLine;
  r.name = QString("L%1").arg(index + 1);
  r.visible = true;
  r.lineColor = QColor("red");
  r.shapeLabel = r.showLabel = 0x08;
  r.start = {1, 2};
  r.end = {30, 40};
  r.center = {15.5, 21};
  r.length = 12.5;
  r.angle = r.diameter = r.perimeter = r.area = r.distance = r.width = -1;
  return r;
}

}  // namespace

TEST(MeasureBar, ChoicesToolsAndLayer) {
  TestHost host;
  HvMeasureBar bar;
  EXPECT_FALSE(bar.isEnabled());
  // A unit index out of range is clamped to the nearest end: -3 gives 0 and 10 gives 6.
  bar.setUnitIndex(-3);
  EXPECT_EQ(bar.currentUnitIndex(), 0);
  bar.setUnitIndex(10);
  EXPECT_EQ(bar.currentUnitIndex(), 6);
  // Without calibrations there is only entry 0, and an index past the end changes nothing.
  bar.setMagnifyIndex(5);
  EXPECT_EQ(bar.magnifyIndex(), 0);

  QList<Calibration> five;
  for (int i = 0; i < 5; ++i) five << Calibration{QString("%1X").arg(i + 1), 1000.0 * (i + 1), eUnitMm};
  bar.addCalibrations(five);
  bar.setMagnifyIndex(3);
  // Two records after entry 0 leave the indexes 0 to 2, so the chosen 3 falls back to the last
  // one.
  bar.addCalibrations(five.mid(0, 2));
  EXPECT_EQ(bar.magnifyIndex(), 2);
  // A longer list does not bring the lost choice back; only an index that still exists is kept, as
  // the 3 below.
  bar.addCalibrations(five);
  EXPECT_EQ(bar.magnifyIndex(), 2);
  bar.setMagnifyIndex(3);
  bar.addCalibrations(five);
  EXPECT_EQ(bar.magnifyIndex(), 3);

  QSignalSpy clicks(&bar, &HvMeasureBar::clicked);
  HvAction* angle = bar.toolActions()[3];
  ASSERT_NE(angle->menuGroup(), nullptr);
  // The menu choice is remembered by the button: a later click on the button itself starts the
  // four-point angle again, not the first entry of the menu.
  angle->menuGroup()->actions()[1]->trigger();  // the four-point angle from the menu
  angle->trigger();                             // then the button itself
  ASSERT_EQ(clicks.size(), 2);
  EXPECT_EQ(clicks[0][0].toInt(), eAct4PtAngle);
  EXPECT_EQ(clicks[1][0].toInt(), eAct4PtAngle);
  clicks.clear();
  // Setting the mode from code checks the button but emits no click, so the caller is not answered
  // with a new tool command.
  bar.setSelectMode();
  EXPECT_TRUE(bar.toolActions()[0]->isChecked());
  EXPECT_TRUE(clicks.isEmpty());

  QSignalSpy layer(&bar, &HvMeasureBar::saveWithLayer);
  // The bar starts in layer mode, so the first click reports false and the second true.
  bar.onLayerClicked();
  EXPECT_EQ(bar.layerAction()->toolTip(), "Burn Mode");
  bar.onLayerClicked();
  ASSERT_EQ(layer.size(), 2);
  EXPECT_FALSE(layer[0][0].toBool());
  EXPECT_TRUE(layer[1][0].toBool());
  EXPECT_EQ(bar.layerAction()->text(), "Layer Mode");

  // QWidget's setEnabled opens the bar as a whole, but the export and delete-all actions stay off.
  // The bar's own setEnable is a separate switch, and export waits for it.
  bar.setEnabled(true);
  EXPECT_FALSE(bar.exportAction()->isEnabled());
  EXPECT_FALSE(bar.deleteAllAction()->isEnabled());
  bar.setEnable(true);
  EXPECT_TRUE(bar.exportAction()->isEnabled());
}

TEST(MeasureItems, DisplaysAndEdits) {
  TestHost host;
  HvMeasureItem number(eItemNumber);
  // The kind given to the constructor decides the class of inner(), so each cast in this test must
  // match its kind: InfoBaseItem for a number, InfoPointItem for a point, LabelItem for a label.
  auto* base = static_cast<InfoBaseItem*>(number.inner());
  // Zero is a value; a negative number means there is none and shows as dashes.
  for (const auto& [v, shown] : std::vector<std::pair<double, QString>>{{0, "0.00"}, {-0.5, "--"}, {3.14159, "3.14"}}) {
    number.setContent(v);
    EXPECT_EQ(base->text(), shown);
  }
  number.setEditable(true);
  QSignalSpy changed(&number, &HvMeasureItem::contentChanged);
  number.beginEdit({5, 5});
  base->lineEdit()->setText(QString::fromUtf8("\uff11\uff12"));  // full-width 1 and 2
  // Called directly, since the test does not rely on focus changes or an Enter key to end the
  // edit.
  base->onEditingFinish();
  double v = 0;
  number.getContent(&v);
  EXPECT_EQ(v, 12);
  EXPECT_EQ(changed.size(), 1);
  number.beginEdit({5, 5});
  base->lineEdit()->setText("abc");
  base->onEditingFinish();
  number.getContent(&v);
  EXPECT_EQ(v, 12);  // kept, but the edit is still reported
  EXPECT_EQ(changed.size(), 2);

  HvMeasureItem point(eItemPoint);
  auto* pi = static_cast<InfoPointItem*>(point.inner());
  // Only (0,0) stands for no point: one set of dashes is shown and the y part is hidden. With
  // (0,5) the zero is a real coordinate and both parts show.
  point.setContent(QPointF(0, 0));
  EXPECT_EQ(pi->xItem()->text(), "--");
  EXPECT_TRUE(pi->yItem()->isHidden());
  point.setContent(QPointF(0, 5));
  EXPECT_EQ(pi->yItem()->text(), "5.00");

  HvMeasureItem label(eItemLabel);
  auto* li = static_cast<LabelItem*>(label.inner());
  label.setLabelContent(0x8B);
  // The second call replaces the entries instead of adding to them; 0x0A has two bits set, which
  // gives two entries after the fixed two.
  label.setLabelContent(0x0A);
  QStringList entries;
  for (int i = 0; i < li->count(); ++i) entries << li->itemText(i);
  EXPECT_EQ(entries, (QStringList{"None", "All support", "ids_sheet5", "ids_sheet4"}));
  HvMeasureItem label2(eItemLabel);
  auto* l2 = static_cast<LabelItem*>(label2.inner());
  // 0x1A holds the bits 0x10, 0x08 and 0x02. After "None" (0) and "All support" (1) they are
  // listed from the highest down, so 0x08 is at index 3 and index 4 gives 0x02.
  label2.setLabelContent(0x1A);
  label2.setContent(tagShapeLabel(0x08));
  EXPECT_EQ(l2->currentIndex(), 3);
  l2->setCurrentIndex(4);
  tagShapeLabel shown;
  label2.getContent(&shown);
  EXPECT_EQ(shown.bits, 0x02u);

  // A colour outside the palette stays as it was until the user picks another.
  HvMeasureItem colour(eItemPenColor);
  colour.setContent(QColor(1, 2, 3));
  QColor c;
  colour.getContent(&c);
  EXPECT_EQ(c, QColor(1, 2, 3));
  // The palette is matched without regard to alpha, and the opaque palette colour is what comes
  // back.
  colour.setContent(QColor(255, 0, 0, 10));
  colour.getContent(&c);
  EXPECT_EQ(c, QColor("red"));
  static_cast<QComboBox*>(colour.inner())->setCurrentIndex(15);
  colour.getContent(&c);
  EXPECT_EQ(c, QColor("blue"));

  HvMeasureItem lock(eItemLock);
  colour.setEditable(true);
  lock.setEditable(true);
  colour.setLock(true);
  // The lock item stays usable while locked, or a locked shape could not be unlocked again. Taking
  // away the right to edit turns it off as well.
  lock.setLock(true);
  EXPECT_FALSE(colour.inner()->isEnabled());
  EXPECT_TRUE(lock.inner()->isEnabled());
  colour.setEditable(false);
  lock.setEditable(false);
  EXPECT_FALSE(lock.inner()->isEnabled());
}

TEST(MeasureTable, SelectionKeysAndEdits) {
  TestHost host;
  // A global that outlives each test, so it is reset first. As used here, 1 is Control, 2 is
  // Shift, 3 is both and 0 is neither.
  g_iMulti = 0;
  HvMeasureInfo info;
  for (int i = 0; i < 4; ++i) info.addShapeItem(lineRow(i));
  QSignalSpy msgs(&info, &HvMeasureInfo::postTableMsg);
  // Calls the slot without a mouse event; the modifier keys come from g_iMulti alone.
  auto click = [&](int row) { info.onCellSingleClicked(info.table()->model()->index(row, 3)); };

  g_iMulti = 2;
  click(1);  // anchor is set, nothing else
  EXPECT_TRUE(msgs.isEmpty());
  click(3);
  ASSERT_EQ(msgs.size(), 1);
  EXPECT_EQ(msgs[0][0].toInt(), eMsgRange);
  // One integer carries the range: the last row in the upper 16 bits and the first in the lower,
  // here 196609 for rows 1 to 3.
  EXPECT_EQ(msgs[0][1].toInt(), 3 * 65536 + 1);
  EXPECT_EQ(info.chosenRows(), (QList<int>{1, 2, 3}));
  g_iMulti = 3;  // Control wins over Shift
  // A Control click toggles, so row 2 leaves the chosen 1, 2 and 3, and its neighbours stay.
  click(2);
  EXPECT_EQ(msgs.last()[0].toInt(), eMsgJoined);
  EXPECT_EQ(info.chosenRows(), (QList<int>{1, 3}));
  g_iMulti = 0;
  click(0);
  EXPECT_EQ(msgs.last()[0].toInt(), eMsgCurrent);

  QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QKeyEvent ctrlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
  // The Control press comes first, as from a real keyboard, and raises g_iMulti through the
  // handler.
  info.handleKeyPressEvent(&ctrl, false);
  info.handleKeyPressEvent(&a, false);
  // Select all puts the number of rows, 4, in the upper half, not the index of the last row, 3.
  EXPECT_EQ(msgs.last()[1].toInt(), 4 * 65536);
  // The release must clear the state, or the next plain click would be taken as joining rows.
  info.handleKeyReleaseEvent(&ctrlUp);
  EXPECT_EQ(g_iMulti, 0);
  info.handleKeyPressEvent(&esc, false);
  // Escape chooses nothing, reported as row -1.
  EXPECT_EQ(msgs.last()[1].toInt(), -1);

  // An edited start point: a negative coordinate becomes 0, and the row is reported.
  msgs.clear();
  // Column 7 holds the start point. Only x is edited, so y keeps its 2 in the check below.
  HvMeasureItem* start = info.table()->itemAt(2, 7);
  auto* pi = static_cast<InfoPointItem*>(start->inner());
  pi->xItem()->setEditState(true);
  pi->xItem()->lineEdit()->setText("-5");
  pi->xItem()->onEditingFinish();
  ASSERT_EQ(msgs.size(), 1);
  EXPECT_EQ(msgs[0][0].toInt(), eMsgRepaint);
  EXPECT_EQ(msgs[0][1].toInt(), 2);
  EXPECT_EQ(info.getShapeItem(2).start, QPointF(0, 2));

  // Filling reports nothing; a wrong column list changes nothing.
  msgs.clear();
  tagShapeItem other = lineRow(1);
  other.name = "moved";
  other.lineColor = QColor("blue");
  info.updateShapeItem(other);
  // updateShapeItem is the way in for the program's own values; a report here would send them back
  // as if the user had edited them.
  EXPECT_TRUE(msgs.isEmpty());
  // One state too few for the 19 columns, so the whole list is ignored and column 4 stays visible.
  info.setShapeItemStates(QVector<bool>(18, false).toList());
  EXPECT_FALSE(info.table()->isColumnHidden(4));
  QList<bool> states = QVector<bool>(19, true).toList();
  states[4] = false;
  info.setShapeItemStates(states);
  EXPECT_TRUE(info.table()->isColumnHidden(4));

  // A double click opens the property dialog; an accepted change is reported.
  info.runDialog = [](InfoDialog* d) {
    // This hook takes the place of the modal run, which would wait for a user. It must return the
    // dialog's result, since the table takes the change over only when it was accepted.
    d->nameEdit()->setText("renamed");
    d->onAccepted();
    return d->result();
  };
  info.onCellDoubleClicked(info.table()->model()->index(0, 0));
  EXPECT_EQ(info.getShapeItem(0).name, "renamed");
  EXPECT_EQ(msgs.last()[0].toInt(), eMsgRepaint);
  // A row that does not exist gives a default item, known here by its invalid colour.
  EXPECT_EQ(info.getShapeItem(9).lineColor.isValid(), false);
}

// The label column is as wide as the longest choice a row's shape brings, so no choice shows cut.
TEST(MeasureTable, TheLabelColumnFitsItsLongestChoice) {
  TestHost host;
  HvMeasureInfo info;
  tagShapeItem rect = lineRow(0);
  rect.type = eRect;
  rect.shapeLabel = rect.showLabel = label_bits::kPerimeter | label_bits::kArea | 0x100;  // "All support"
  info.addShapeItem(rect);
  HvMeasureItem* label = info.table()->itemAt(0, 4);
  auto* box = static_cast<QComboBox*>(label->inner());
  ASSERT_EQ(box->currentText(), "All support");
  EXPECT_GE(info.table()->columnWidth(4), box->sizeHint().width());
  // The hint must leave room for the frame and arrow beside the text; a hint that was too small
  // would let the width check above pass with the text cut.
  EXPECT_GT(box->sizeHint().width(), box->fontMetrics().horizontalAdvance("All support"));
}

// Uses one dialog for three rounds: accepted without a change, accepted with changes, and filled
// with a locked shape. setShapeItem starts the last round afresh.
TEST(InfoDialogTest, RowsShownAndChanges) {
  TestHost host;
  InfoDialog d;
  tagShapeItem r = lineRow(0);
  d.setShapeItem(r);
  EXPECT_TRUE(d.table()->isRowHidden(5));   // diameter -1
  EXPECT_FALSE(d.table()->isRowHidden(8));  // length 12.5
  EXPECT_TRUE(d.table()->isRowHidden(1));   // no text
  d.onAccepted();
  EXPECT_EQ(d.result(), QDialog::Rejected);  // nothing changed
  // Index 0 is "None", which clears the label bits to 0.
  static_cast<LabelItem*>(d.rowItem(0)->inner())->setCurrentIndex(0);
  auto* sx = static_cast<InfoPointItem*>(d.rowItem(3)->inner())->xItem();
  sx->setEditState(true);
  sx->lineEdit()->setText("-5");
  sx->onEditingFinish();
  d.onAccepted();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.shapeItem().showLabel.bits, 0u);
  EXPECT_EQ(d.shapeItem().start, QPointF(0, 2));
  // A lock disables the name but not the lock box. Clearing the box frees the name at once, before
  // the dialog is accepted.
  r.lock = true;
  d.setShapeItem(r);
  EXPECT_FALSE(d.nameEdit()->isEnabled());
  EXPECT_TRUE(d.lockBox()->isEnabled());
  d.lockBox()->setChecked(false);
  EXPECT_TRUE(d.nameEdit()->isEnabled());
}

TEST(SettingsPages, ColumnsAndDefaults) {
  TestHost host;
  HvOptionPanel columns;
  ASSERT_EQ(columns.list()->count(), 19);
  // The first entry, the visibility column, cannot be switched off: it is not enabled, and even a
  // direct call of the click handler leaves it checked.
  EXPECT_FALSE(columns.list()->item(0)->flags() & Qt::ItemIsEnabled);
  columns.onItemClicked(columns.list()->item(0));
  EXPECT_EQ(columns.list()->item(0)->checkState(), Qt::Checked);
  columns.onItemClicked(columns.list()->item(5));
  EXPECT_EQ(columns.list()->item(5)->checkState(), Qt::Unchecked);
  QList<bool> states = QVector<bool>(19, true).toList();
  states[18] = false;
  columns.setStates(states);
  EXPECT_EQ(columns.getStates(), states);
  // A list of 18 states does not fit the 19 columns, so the states set before remain.
  columns.setStates(QVector<bool>(18, false).toList());
  EXPECT_EQ(columns.getStates(), states);

  HvShapeSetPanel page;
  QList<tagShapeProperty> loaded;
  // One entry per shape type, since props is indexed by the type; black makes every later change
  // stand out.
  for (int t = 0; t < 25; ++t) loaded << tagShapeProperty{2, 1, QColor("black")};
  page.setProps(loaded);
  for (int t = 0; t < 25; ++t) EXPECT_EQ(page.props[t].color, QColor("black"));  // no change signals
  // Only the edited type changes. Its neighbour in the list is checked too, to catch an index that
  // is off by one.
  static_cast<QComboBox*>(page.editor(eCircle)->colorItem()->inner())->setCurrentIndex(15);
  EXPECT_EQ(page.props[eCircle].color, QColor("blue"));
  EXPECT_EQ(page.props[eCircle - 1].color, QColor("black"));
  // The defaults replace the whole list, the blue circle and the black entries included, and its
  // length stays 25.
  page.onDefBtnClicked();
  ASSERT_EQ(page.props.size(), 25);
  EXPECT_EQ(page.props[eRect].color, QColor("blue"));
  EXPECT_EQ(page.props[eCurve].color, QColor("black"));
  EXPECT_EQ(page.props[eCalibration].color, QColor("red"));
  EXPECT_EQ(page.props[eEllipse].width, 0);
}

TEST(CalibrationDialogs, ResolutionFromTheLine) {
  TestHost host;
  auto* d = new HvCalibrationDlg({{"10X", 5e6, eUnitUm}}, true, nullptr);
  // Otherwise closing the dialog could delete it while the test still reads it; the test deletes
  // it at the end instead.
  d->setAttribute(Qt::WA_DeleteOnClose, false);
  d->onLengthChanged(250);
  d->unitBox()->setCurrentIndex(1);  // µm
  // 250 pixels over 50 µm are 250 / 0.00005 = 5,000,000 pixels per metre.
  d->lengthEdit()->setText("50");
  EXPECT_EQ(d->resolutionEdit()->text(), "5000000.00");
  d->magnificationBox()->setEditText("20X");
  EXPECT_TRUE(d->okButton()->isEnabled());
  d->unitBox()->setCurrentIndex(2);  // mm
  const double mm = d->resolution();
  d->unitBox()->setCurrentIndex(3);  // cm
  // The same number in centimetres is ten times the length, so the resolution falls to a tenth:
  // 5000 becomes 500 pixels per metre.
  EXPECT_NEAR(d->resolution(), mm / 10, 1e-6);
  // A newly drawn length voids the old result: the resolution is emptied and OK is off until a
  // real length is given again.
  d->onLengthChanged(123.456);
  EXPECT_EQ(d->pixelEdit()->text(), "123.46");
  EXPECT_TRUE(d->resolutionEdit()->text().isEmpty());
  EXPECT_FALSE(d->okButton()->isEnabled());
  d->onLengthChanged(100);
  d->unitBox()->setCurrentIndex(5);  // inch
  // 100 pixels over one inch are 100 / 0.0254 = 3937.007874 pixels per metre, shown with two
  // decimals. The full-width digit reads as 1.
  d->lengthEdit()->setText(QString::fromUtf8("\uff11"));
  EXPECT_EQ(d->resolutionEdit()->text(), "3937.01");
  for (const char* bad : {"0", "abc"}) {
    d->lengthEdit()->setText(bad);
    // A length of zero divides to infinity, and text that is no number is treated the same. The
    // field shows it, but OK stays off.
    EXPECT_EQ(d->resolutionEdit()->text(), "inf");
    EXPECT_FALSE(d->okButton()->isEnabled());
  }
  d->lengthEdit()->setText("-1");  // a negative resolution is no calibration either
  EXPECT_FALSE(d->okButton()->isEnabled());
  QSignalSpy applied(d, &HvCalibrationDlg::calibrationApply);
  // Apply has the same condition as OK: called directly, it still sends nothing.
  d->onApply();
  EXPECT_TRUE(applied.isEmpty());

  d->lengthEdit()->setText("1");
  d->magnificationBox()->setEditText("10X");
  // The name "10X" is in the list, so a message comes up and the dialog is not completed.
  d->onOk(false);
  ASSERT_EQ(host.messages.size(), 1);  // duplicate
  EXPECT_TRUE(d->isVisible() || d->result() == 0);
  // Names are compared by case, so "10x" is a new one and completes.
  d->magnificationBox()->setEditText("10x");
  QSignalSpy done(d, &HvCalibrationDlg::calibrationComplete);
  d->onOk(false);
  ASSERT_EQ(done.size(), 1);
  const Calibration c = done[0][0].value<Calibration>();
  EXPECT_EQ(c.magnification, "10x");
  EXPECT_EQ(c.unit, eUnitInch);
  // The record carries the computed value, not the 3937.01 shown in the field.
  EXPECT_NEAR(c.resolution, 3937.007874, 1e-5);
  delete d;
}

TEST(CalibrationDialogs, EditorListAndChoice) {
  TestHost host;
  const QList<Calibration> list = {{"10X", 3937.007874, eUnitInch}, {"20X", 1e6, eUnitUm}};
  HvCalibEditDlg edit(list[0], list);
  // A name used by another record is refused, while the record's own "10X" is no duplicate of
  // itself.
  edit.magnificationBox()->setEditText("20X");
  edit.onAccept();
  EXPECT_EQ(host.messages.size(), 1);
  edit.magnificationBox()->setEditText("10X");
  for (const char* bad : {"0", "-3", "abc"}) {
    edit.resolutionEdit()->setText(bad);
    edit.onAccept();
    EXPECT_EQ(host.messages.last(), "ids_inputv");
  }
  edit.resolutionEdit()->setText("3937.01");
  edit.onAccept();
  EXPECT_EQ(edit.result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(edit.getCalibration().resolution, 3937.01);

  HvCalibManagerPanel page;
  page.setCalibrations(list);
  EXPECT_EQ(page.table()->rowCount(), 2);
  // Editing needs a chosen row; clearing only needs a list that is not empty.
  EXPECT_FALSE(page.editButton()->isEnabled());
  EXPECT_TRUE(page.clearButton()->isEnabled());
  page.table()->setCurrentCell(0, 0);
  page.runEditor = [](HvCalibEditDlg* d) {
    // Only the name is changed, yet the resolution changes as well, because it is read back from
    // the field with its two decimals.
    d->magnificationBox()->setEditText("15X");
    return int(QDialog::Accepted);
  };
  page.editCalibration();
  EXPECT_EQ(page.calibrations[0].magnification, "15X");
  EXPECT_DOUBLE_EQ(page.calibrations[0].resolution, 3937.01);  // rounded as shown
  host.messageAnswer = kMeasureMsgOk;
  // Chosen anew before each delete: once the first record is gone, the second one moves up to row
  // 0.
  page.table()->setCurrentCell(0, 0);
  page.onDeleteBtnClicked();
  page.table()->setCurrentCell(0, 0);
  page.onDeleteBtnClicked();
  EXPECT_TRUE(page.calibrations.isEmpty());
  EXPECT_FALSE(page.clearButton()->isEnabled());

  HvReadCalibDlg choice({{"5M", 5e6, eUnitUm}}, 1234);
  // A combo box signals nothing when the index stays the same, so going to 1 first makes the
  // return to 0 a real change that fills the field.
  choice.choiceBox()->setCurrentIndex(1);
  choice.choiceBox()->setCurrentIndex(0);
  EXPECT_EQ(choice.resolutionEdit()->text(), "5000000.00");
  EXPECT_TRUE(choice.resolutionEdit()->isEnabled());
  choice.onAccept();
  EXPECT_EQ(choice.result(), QDialog::Accepted);
  EXPECT_DOUBLE_EQ(choice.chosenResolution(), 5e6);
  HvReadCalibDlg custom({}, 1234);
  // The host is shared with the dialogs above, so only the messages added from here on are
  // counted.
  const int before = static_cast<int>(host.messages.size());
  for (const char* bad : {"abc", "-2", "0"}) {
    custom.resolutionEdit()->setText(bad);
    custom.onAccept();
  }
  EXPECT_EQ(host.messages.size(), before + 3);
}

TEST(CalibrationDialogs, ScaleBarLength) {
  TestHost host;
  HvScaleBarDlg plain(false, eUnitMm);
  // Without a calibration there is no unit to choose: the length is in pixels, unit 0, whatever
  // unit was passed in.
  EXPECT_EQ(plain.unitBox(), nullptr);
  EXPECT_EQ(plain.getUnit(), 0);
  HvScaleBarDlg calibrated(true, eUnitMm);
  EXPECT_EQ(calibrated.getUnit(), eUnitMm);
  calibrated.unitBox()->setCurrentIndex(0);
  EXPECT_EQ(calibrated.getUnit(), 0);
  for (const char* bad : {"0", "-1", "abc", "1.000,5"}) {  // a grouped number is none
    calibrated.lengthEdit()->setText(bad);
    // Each of the four refused texts brings one message, and the dialog stays open for the next
    // try.
    calibrated.onAccept();
  }
  EXPECT_EQ(host.messages.size(), 4);
  // A point or a comma before the fraction, whatever the locale.
  for (const char* half : {"0.5", "0,5", "\uff10.\uff15"}) {
    calibrated.lengthEdit()->setText(QString::fromUtf8(half));
    EXPECT_FLOAT_EQ(calibrated.getLength(), 0.5f) << half;
  }
  // The field still holds the last text, the full-width one, and it is accepted as it stands.
  calibrated.onAccept();
  EXPECT_EQ(calibrated.result(), QDialog::Accepted);
}

namespace {
// The controller asks through its own virtual message(), so its questions land here and not in the
// host. The answer is Cancel until a test changes it, so a question does no harm by default.
class TestController : public MeasureController {
 public:
  using MeasureController::MeasureController;
  int message(const QString& t, int) override {
    asked << t;
    return answer;
  }
  QStringList asked;
  int answer = kMeasureMsgCancel;
};

// Holds its manager by value, so deleting the view ends the manager with it, as a closed tab
// would.
class FakeView : public MeasureView {
 public:
  HvMeasureManager* manager() override { return &m; }
  int viewType() const override { return type; }
  double scale() const override { return zoom; }
  HvMeasureManager m;
  // 1 is an image view, whose own resolution counts; 0 is a live one, which uses the calibration
  // chosen in the bar.
  int type = 1;
  double zoom = 1;
};
}  // namespace

// The plain host's message box offers the buttons asked for and answers with the one pressed.
TEST(MeasureWiring, TheMessageBoxOffersAndAnswersYesAndNo) {
  MeasureHost host;
  struct Case {
    int buttons, pressed;
    QStringList offered;
  } cases[] = {{kMeasureMsgYes | kMeasureMsgNo, kMeasureMsgNo, {"&Yes", "&No"}},
               {kMeasureMsgYes, kMeasureMsgYes, {"&Yes"}},
               {kMeasureMsgOk | kMeasureMsgCancel, kMeasureMsgOk, {"OK", "Cancel"}}};
  for (const Case& c : cases) {
    QStringList offered;
    // Queued before the call, since message() blocks in the box's own event loop; the timer fires
    // inside that loop and presses the button.
    QTimer::singleShot(0, [&offered, &c] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      QAbstractButton* press = nullptr;
      for (QAbstractButton* b : box->buttons()) {
        offered << b->text();
        // Found by its standard role, so the choice does not hang on the button's text.
        const auto role = box->standardButton(b);
        if ((c.pressed == kMeasureMsgYes && role == QMessageBox::Yes) ||
            (c.pressed == kMeasureMsgNo && role == QMessageBox::No) ||
            (c.pressed == kMeasureMsgOk && role == QMessageBox::Ok))
          press = b;
      }
      // If the expected button is missing, the box is still closed, so the test fails instead of
      // hanging.
      if (press)
        press->click();
      else
        box->reject();
    });
    EXPECT_EQ(host.message("?", c.buttons), c.pressed);
    // The order of the buttons depends on the platform's style, so only the set of texts is
    // compared.
    offered.sort();
    QStringList expected = c.offered;
    expected.sort();
    EXPECT_EQ(offered, expected);
  }
}

TEST(MeasureWiring, TranslatedFormatsAreFilledNotRun) {
  // The doubled backslashes are literal characters in the text, and they come through unchanged.
  EXPECT_EQ(fillPrintf("Frame %d x %d of %d x %d.\\r\\nGo on?", {"1", "2", "3", "4"}),
            "Frame 1 x 2 of 3 x 4.\\r\\nGo on?");
  // "%.0f" takes the only argument, "%%" becomes one percent sign, "%s" has no argument left and
  // becomes empty, and "%n" stays as text.
  EXPECT_EQ(fillPrintf("Zoom %.0f%%, %s %n", {"200"}), "Zoom 200%,  %n");
  EXPECT_EQ(fillPrintf("%1 exists", {"10X"}), "10X exists");
}

TEST(MeasureWiring, AClosedViewIsLetGoSafely) {
  TestHost app;
  HvMeasureBar bar;
  HvMeasureInfo info;
  MeasureController ctl(&bar, &info, nullptr);
  auto gone = std::make_unique<FakeView>();
  // The controller now knows a view that is destroyed on the next line, without being told through
  // setCurrentView. Switching to the next view must not reach into the old one.
  ctl.setCurrentView(gone.get());
  gone.reset();  // the tab closed before the next one is current
  FakeView next;
  ctl.setCurrentView(&next);
  EXPECT_EQ(ctl.currentView(), &next);
  // No view means nothing to measure, so the bar is disabled.
  ctl.setCurrentView(nullptr);
  EXPECT_FALSE(bar.isEnabled());
}

// Runs one session from start to end, each step building on the shapes, units and resolution left
// by the one before. The controller links the parts: bar clicks reach the view's manager, its
// shapes fill the table, and table clicks and edits go back to the shapes.
TEST(MeasureWiring, TableBarAndManagerStayInStep) {
  // Static members, so they are set before any shape exists and keep their values after this test.
  HvShape::m_fW = 1920;
  HvShape::m_fH = 1080;
  g_iMulti = 0;
  TestHost app;  // the application's host: texts and default pens
  app.defaults[eArbLine].color = QColor("gold");
  HvMeasureBar bar;
  HvMeasureInfo info;
  TestController ctl(&bar, &info, nullptr);
  FakeView view;
  ctl.setCurrentView(&view);
  EXPECT_TRUE(bar.isEnabled());
  ctl.onShapeClicked(eActLine);
  EXPECT_EQ(view.m.measureMode(), eModeLine);
  for (QPointF p : {QPointF(0, 0), QPointF(30, 40)}) {
    QMouseEvent e(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Moves to the point before pressing, as a real pointer would; two presses complete the shape.
    view.m.mouseMove(p);
    view.m.mousePress(&e, p);
  }
  ctl.onShapeClicked(eActRect);
  for (QPointF p : {QPointF(100, 100), QPointF(130, 120)}) {
    QMouseEvent e(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    view.m.mouseMove(p);
    view.m.mousePress(&e, p);
  }
  ASSERT_EQ(info.rows().size(), 2);
  // 30 across and 40 down give 50 pixels, with no calibration yet.
  EXPECT_DOUBLE_EQ(info.rows()[0].length, 50);
  EXPECT_EQ(info.rows()[0].lineColor, QColor("gold"));
  EXPECT_TRUE(bar.exportAction()->isEnabled());
  EXPECT_EQ(info.chosenRows(), QList<int>{1});  // the new current shape

  // A click in the table selects in the view.
  info.onCellSingleClicked(info.table()->model()->index(0, 3));
  EXPECT_EQ(view.m.curShape(), view.m.getShapeListRef()[0]);
  EXPECT_FALSE(view.m.getShapeListRef()[1]->focused());

  // Calibrated: magnification 1 is 1e6 px/m in µm; the view's own resolution counts for an image view.
  ctl.setCalibrations({{"10X", 1e6, eUnitMm}});
  bar.setMagnifyIndex(1);
  // Choosing a calibration also switches the bar to the unit stored with it.
  EXPECT_EQ(bar.currentUnitIndex(), eUnitMm);
  // An image view without a resolution of its own counts as uncalibrated, even though a
  // calibration is chosen.
  EXPECT_EQ(ctl.getResolution(), 0);
  view.m.setResolution(1e6);
  bar.setUnitIndex(eUnitUm);
  EXPECT_DOUBLE_EQ(info.rows()[0].length, 50);  // 1 µm a pixel
  bar.setUnitIndex(eUnitMm);
  // 50 pixels are 50 µm, which is 0.05 mm.
  EXPECT_DOUBLE_EQ(info.rows()[0].length, 0.05);
  view.type = 0;  // live: the chosen calibration
  EXPECT_EQ(ctl.getResolution(), 1e6);

  // An in-place edit goes to the shape.
  tagShapeItem row = info.getShapeItem(1);
  row.name = "box";
  // Unlike updateShapeItem, this counts as a user's edit and is passed on, so the shape itself
  // gets the new name.
  info.modifyShapeItem(row);
  EXPECT_EQ(view.m.getShapeListRef()[1]->name(), "box");

  // CSV of the visible rows.
  view.m.setVisible(view.m.getShapeListRef()[0], false);
  // The line was hidden directly in the manager, so the table is refreshed before the export reads
  // its rows.
  ctl.updateMMInfoItem(true);
  QTemporaryDir dir;
  // Takes the place of the file dialog and returns the chosen path.
  ctl.askSaveFile = [&](const QString&) { return dir.filePath("m.csv"); };
  ctl.onExportClicked();
  QFile f(dir.filePath("m.csv"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().split('\n');
  // The header, the rectangle and the empty rest after the last line end; the hidden line is left
  // out.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[1].startsWith("ids_rect,box,"));
  // The folder of the last export is kept as the working folder.
  EXPECT_EQ(ctl.workDir(), dir.path());
  // A name typed without an extension gets the table's; the dialog's one file type has a name.
  ctl.askSaveFile = [&](const QString&) { return dir.filePath("typed"); };
  ctl.onExportClicked();
  EXPECT_TRUE(QFile::exists(dir.filePath("typed.csv")));
  EXPECT_FALSE(QFile::exists(dir.filePath("typed")));
  EXPECT_TRUE(QRegularExpression(R"(^\w[^()]* \(\*\.csv\)$)").match(MeasureController::kCsvFilter).hasMatch());

  // Keys: arrows move the selection, Delete asks first.
  view.m.choseShape(1, false);
  EXPECT_TRUE(ctl.handleKeyEvent(Qt::Key_Right));
  // One key press moves the shape by one pixel, and the return value says the key was used.
  EXPECT_EQ(view.m.getShapeListRef()[1]->getPt(0), QPointF(101, 100));
  ctl.handleKeyEvent(Qt::Key_Delete);  // the question is not answered with OK
  EXPECT_EQ(ctl.asked, QStringList{"ids_deleteitem"});
  EXPECT_EQ(view.m.getShapeListRef().size(), 2);

  // Scale bar of 100 µm at 1e6 px/m: 100 pixels.
  view.type = 1;
  ctl.askScaleBar = [](bool calibrated, int, float& length, int& unit) {
    EXPECT_TRUE(calibrated);
    length = 100;
    // The dialog's unit decides, not the bar's, which is still mm; 100 mm would give 100,000
    // pixels.
    unit = eUnitUm;
    return true;
  };
  ctl.onScaleBarClicked();
  ASSERT_EQ(view.m.getShapeListRef().size(), 3);
  EXPECT_DOUBLE_EQ(view.m.getShapeListRef()[2]->getLength(), 100);
  // The scale bar is a shape like the others and gets its own row.
  EXPECT_EQ(info.rows().size(), 3);

  // A zoomed view asks first; No ends the action. A reduced camera frame ends it on Yes.
  ctl.showCalibration = [](HvCalibrationDlg*) {};
  view.zoom = 2;
  ctl.answer = kMeasureMsgNo;
  ctl.onCalibrationClicked();
  EXPECT_EQ(view.m.calibrationShape(), nullptr);
  view.zoom = 1;
  // The camera runs at 1280 by 720 while it could give 2560 by 1440, so calibrating would start
  // from a reduced frame.
  ctl.cameraFrameSizes = [](QSize& current, QSize& largest) {
    current = QSize(1280, 720), largest = QSize(2560, 1440);
    return true;
  };
  ctl.answer = kMeasureMsgYes;
  ctl.onCalibrationClicked();
  EXPECT_EQ(view.m.calibrationShape(), nullptr);
  // With the hook gone and the zoom at 1 there is nothing left to ask, so the next click starts
  // the calibration.
  ctl.cameraFrameSizes = nullptr;

  // Calibration ends with a new record chosen with its unit.
  ctl.onCalibrationClicked();
  EXPECT_NE(view.m.calibrationShape(), nullptr);
  // No scale bar can be added while the calibration line is being drawn; the action comes back
  // when it ends.
  EXPECT_FALSE(bar.scaleBarAction()->isEnabled());
  ctl.onCalibrationComplete({"40X", 4e6, eUnitNm});
  EXPECT_EQ(view.m.calibrationShape(), nullptr);
  EXPECT_TRUE(bar.scaleBarAction()->isEnabled());
  // Entry 0 is no calibration and "10X" is 1, so the added "40X" is 2.
  EXPECT_EQ(bar.magnifyIndex(), 2);
  EXPECT_EQ(bar.currentUnitIndex(), eUnitNm);
  // An empty record means the dialog was left without a result: nothing is added and the two
  // records stay.
  ctl.onCalibrationComplete(Calibration{});
  EXPECT_EQ(ctl.calibrations().size(), 2);
}
