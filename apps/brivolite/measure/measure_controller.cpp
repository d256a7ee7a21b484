/*
 * Connects the tool bar, the table and the keyboard to the manager of the current view, and
 * answers the shapes' questions as the measure host. Bar signals and keys become calls on that
 * manager; its messages come back through onRecvCustomMsg and change the table, while table
 * messages go the other way through onRecvTableMsg. Both directions name a shape by its index in
 * the manager's list. The manager is looked up anew for each action, and without one the action is
 * dropped. Resolution and unit come from the manager or from the bar's chosen calibration,
 * depending on the view type.
 */
#include "measure_controller.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QWidget>

#include "calibration_dialogs.h"
#include "i18n/qt_texts.h"
#include "safefile/safefile_qt.h"
#include "hvshape.h"
#include "info_dialog.h"
#include "measure_bar.h"
#include "measure_items.h"
#include "measure_manager.h"
#include "measure_table.h"
#include "vocabulary.h"

int modeOfTool(int tool) {
  // Indexed by the tool's position, so the order must follow the bar: tool 0 gives mode 1, tool 4
  // gives mode 9. Values outside 0-23 give 0 instead of reading past the table.
  static constexpr int kModes[24] = {1,  10, 11, 12, 9,  8,  6,  7,  13, 14, 25, 26,
                                     21, 5,  2,  3,  15, 16, 17, 19, 20, 18, 4,  22};
  return tool >= 0 && tool < 24 ? kModes[tool] : 0;
}

MeasureController::MeasureController(HvMeasureBar* bar, HvMeasureInfo* table, QWidget* window)
    : m_bar(bar), m_table(table), m_window(window), m_texts(&measureHost()) {
  // The questions are std::function members so that a caller can replace them after construction.
  // An empty name means cancelled, which onExportClicked checks.
  askSaveFile = [this](const QString& dir) {
    return QFileDialog::getSaveFileName(m_window, QString(), dir, kCsvFilter, nullptr, QFileDialog::HideNameFilterDetails);
  };
  // The output arguments are written only on acceptance; after false the caller's values are
  // unchanged.
  askScaleBar = [this](bool calibrated, int unit, float& length, int& chosen) {
    HvScaleBarDlg dlg(calibrated, unit, m_window);
    if (dlg.exec() != QDialog::Accepted) return false;
    length = dlg.getLength();
    chosen = dlg.getUnit();
    return true;
  };
  askResolution = [this](const QList<Calibration>& list, double current, double& chosen) {
    HvReadCalibDlg dlg(list, current, m_window);
    if (dlg.exec() != QDialog::Accepted) return false;
    chosen = dlg.chosenResolution();
    return true;
  };
  // show() returns at once, unlike exec() above. The calibration therefore goes on through the
  // dialog's signals while the user works in the view.
  showCalibration = [](HvCalibrationDlg* dlg) { dlg->show(); };
  connect(m_bar, &HvMeasureBar::clicked, this, &MeasureController::onShapeClicked);
  connect(m_bar, &HvMeasureBar::scaleBarClicked, this, &MeasureController::onScaleBarClicked);
  connect(m_bar, &HvMeasureBar::deleteAllClicked, this, &MeasureController::onDeleteAllClicked);
  connect(m_bar, &HvMeasureBar::calibrationClicked, this, &MeasureController::onCalibrationClicked);
  connect(m_bar, &HvMeasureBar::curUnitChanged, this, &MeasureController::onUnitIndexChanged);
  connect(m_bar, &HvMeasureBar::curMagnifyChanged, this, &MeasureController::onMagnifyIndexChanged);
  connect(m_bar, &HvMeasureBar::exportClicked, this, &MeasureController::onExportClicked);
  connect(m_table, &HvMeasureInfo::postTableMsg, this, &MeasureController::onRecvTableMsg);
  // Must come after m_texts has taken the earlier host in the initializer list. Were this object
  // already in force then, m_texts would point to itself and text() would call itself without end.
  setMeasureHost(this);
}

MeasureController::~MeasureController() {
  // The earlier host returns only if this one is still in force; a host installed later stays.
  if (&measureHost() == this) setMeasureHost(m_texts);
}

QString MeasureController::text(const QString& key) const { return m_texts->text(key); }

tagShapeProperty MeasureController::defaultProperty(int type) const { return m_texts->defaultProperty(type); }

// Null both without a view and when the view has no manager, so each caller tests the result.
HvMeasureManager* MeasureController::manager() const { return m_view ? m_view->manager() : nullptr; }

void MeasureController::setCurrentView(MeasureView* view) {
  // The previous view may be gone already: only the guarded manager pointer is touched.
  if (m_connected) disconnect(m_connected, nullptr, this, nullptr);
  m_view = view;
  // Remembered apart from m_view, because the next switch has to disconnect this manager even if
  // its view no longer exists. Without the disconnect, messages from a hidden view would still
  // change the table.
  m_connected = manager();
  if (m_connected)
    connect(m_connected, &HvMeasureManager::postMeasureMsg, this,
            [this](int kind, int a, int) { onRecvCustomMsg(kind, a); });
  resetMeasureStatus();
}

void MeasureController::setCalibrations(const QList<Calibration>& list) {
  m_calibrations = list;
  m_bar->addCalibrations(list);
}

bool MeasureController::askText(QString& text) {
  TextEditDialog dlg(QString(), m_window);
  if (dlg.exec() != QDialog::Accepted) return false;
  text = dlg.getTextString();
  return true;
}

bool MeasureController::editShapeItem(tagShapeItem& row) {
  InfoDialog dlg(m_window);
  dlg.setShapeItem(row);
  if (dlg.exec() != QDialog::Accepted) return false;
  row = dlg.shapeItem();
  return true;
}

// Image and processing views carry their own resolution in the manager. A live view uses the
// calibration chosen in the bar, so its resolution follows the magnification.
double MeasureController::getResolution() const {
  HvMeasureManager* m = manager();
  if (m && (m_view->viewType() == 1 || m_view->viewType() == 2)) return m->resolution();
  return getCurCalibration().resolution;
}

int MeasureController::getUnit() const { return getResolution() > 0 ? m_bar->currentUnitIndex() : 0; }

Calibration MeasureController::getCurCalibration() const {
  // Entry 0 of the box means no calibration, so entry k belongs to m_calibrations[k - 1]. With two
  // calibrations, index 2 gives the second one, while 0 and 3 give an empty one with resolution 0.
  const int k = m_bar->magnifyIndex();
  if (k <= 0 || k > m_calibrations.size()) return {QString(), 0, 0};
  return m_calibrations[k - 1];
}

void MeasureController::addCalibration(const Calibration& c) {
  // The list grows before the box selects the new entry, so a lookup made on the index change
  // already finds it.
  m_calibrations << c;
  m_bar->magnifyBox()->addItem(c.magnification);
  m_bar->setMagnifyIndex(m_bar->magnifyBox()->count() - 1);
  m_bar->setUnitIndex(c.unit);
  emit calibrationsChanged(m_calibrations);
}

void MeasureController::onMagnifyIndexChanged(int index) {
  // Each calibration brings its own unit. Index 0 has none and leaves the unit as it is.
  if (index >= 1 && index <= m_calibrations.size()) m_bar->setUnitIndex(m_calibrations[index - 1].unit);
  if (HvMeasureManager* m = manager()) m->updateAll();
}

void MeasureController::onUnitIndexChanged(int) {
  if (HvMeasureManager* m = manager()) m->updateAll();
}

void MeasureController::onShapeClicked(int tool) {
  HvMeasureManager* m = manager();
  if (!m) return;
  if (tool >= 0 && tool <= 23) {
    m->setMeasureMode(modeOfTool(tool));
  } else if (tool >= eActMoveLeft && tool <= eActMoveDown) {
    // The move tools are consecutive, so the first, eActMoveLeft, gives direction 1 and the next
    // gives 2. Reordering those constants would change the directions.
    m->move(tool - eActMoveLeft + 1, 1);
  } else if (tool == eActDelete) {
    // The Delete and Backspace keys come through here too, so they ask the same question.
    if (message(mtr("ids_deleteitem"), kMeasureMsgOk | kMeasureMsgCancel) == kMeasureMsgOk) m->rmShape();
  }
}

void MeasureController::onScaleBarClicked() {
  HvMeasureManager* m = manager();
  if (!m) return;
  m->setMeasureMode(eModeSelect);
  float length = 0;
  int unit = 0;
  // A zero or negative length is treated like a cancelled dialog.
  if (askScaleBar(getResolution() != 0, getCurCalibration().unit, length, unit) && length > 0)
    m->setScaleBar(length, unit);
}

void MeasureController::onDeleteAllClicked() {
  HvMeasureManager* m = manager();
  if (!m) return;
  if (message(mtr("ids_deleteallitem"), kMeasureMsgOk | kMeasureMsgCancel) == kMeasureMsgOk) m->rmAllShapes();
}

void MeasureController::onCalibrationClicked() {
  HvMeasureManager* m = manager();
  if (!m) return;
  // A calibration taken at a reduced frame size would not hold at the full one.
  QSize current, largest;
  // cameraFrameSizes may be unset, and it returns false when the sizes aren't known; the check is
  // then skipped. Only the widths are compared.
  if (cameraFrameSizes && cameraFrameSizes(current, largest) && current.width() != largest.width()) {
    QString text = fillPrintf(mtr("ids_videocalibratemax1"),
                              {QString::number(current.width()), QString::number(current.height()),
                               QString::number(largest.width()), QString::number(largest.height())});
    // The translation can hold backslash, r, backslash, n as four plain characters, which become a
    // real line break here.
    text.replace("\\r\\n", "\n");
    if (message(text, kMeasureMsgYes) == kMeasureMsgYes) return;
  }
  // The line is measured in image pixels; a zoomed view makes it easy to misplace.
  if (m_view->scale() != 1.0) {
    // Scale 0.5 is shown as 50, since the text speaks of percent.
    const QString text = fillPrintf(mtr("ids_videozoomfloat"), {QString::number(m_view->scale() * 100)});
    if (message(text, kMeasureMsgYes | kMeasureMsgNo) == kMeasureMsgNo) return;
  }
  // The bar's buttons stay off while the dialog is open. onCalibrationComplete reverses both
  // settings.
  m->enableCalibration(true);
  m_bar->enableBtn(false);
  m->setMeasureMode(eModeSelect);
  auto* dlg = new HvCalibrationDlg(m_calibrations, m_view->viewType() == 1, m_window);
  m_calibrationDlg = dlg;
  if (QWidget* w = m_view->widget()) {
    // Centred across the view, with its top edge at half height. For a view of 1001 x 801 and a
    // dialog 400 wide this gives (300, 400), which mapToGlobal turns into screen coordinates.
    const QPoint at((w->width() - 1) / 2 - dlg->width() / 2, (w->height() - 1) / 2);
    dlg->move(w->mapToGlobal(at));
  }
  connect(m, &HvMeasureManager::calibrationLengthChanged, dlg, &HvCalibrationDlg::onLengthChanged);
  connect(dlg, &HvCalibrationDlg::calibrationComplete, this, &MeasureController::onCalibrationComplete);
  connect(dlg, &HvCalibrationDlg::calibrationApply, this, &MeasureController::onCalibrationApply);
  showCalibration(dlg);
}

void MeasureController::onCalibrationComplete(Calibration c) {
  HvMeasureManager* m = manager();
  if (!m) return;
  m->enableCalibration(false);
  m_bar->enableBtn(true);
  // An empty magnification means that nothing is to be stored. The test follows the two resets
  // above, so the bar comes back in that case too.
  if (c.magnification.isEmpty()) return;
  addCalibration(c);
  m->updateAll();
}

void MeasureController::onCalibrationApply(double resolution) {
  HvMeasureManager* m = manager();
  // Only an image view takes the resolution directly. Written as !(resolution > 0), the test also
  // turns away NaN, which resolution <= 0 would let through.
  if (!m || m_view->viewType() != 1 || !(resolution > 0)) return;
  m->setResolution(resolution);
  m->updateAll();
  emit statusChanged();
}

void MeasureController::onResLabelDoubleClicked() {
  HvMeasureManager* m = manager();
  if (!m) return;
  m_table->choseAllShapes(false);
  double chosen = 0;
  if (askResolution(m_calibrations, m->resolution(), chosen) && chosen > 0) {
    m->setResolution(chosen);
    m->updateAll();
  }
  emit statusChanged();
  m_table->cancelChose(false);
}

void MeasureController::onExportClicked() {
  // Built before the dialog opens, so the file holds the rows as they were at the click.
  const QByteArray csv = exportCsv(m_table->rows());
  QString name = askSaveFile(m_workDir);
  if (name.isEmpty()) return;
  // A name typed without an extension gets the table's.
  if (QFileInfo(name).suffix().isEmpty()) name += ".csv";
  // Written whole or not at all, and a failure is told: the earlier file stays as it was.
  if (const safefile::Result r = safefile::WriteFile(name, csv); !r) {
    const QString text = mtr("ids_savefilefail2").replace("%1", name);
    message(text + " (" + SystemErrorText(r.error) + ")", kMeasureMsgOk);
    return;
  }
  // Reached only after a successful write, so a failed export doesn't change the folder offered
  // next time.
  m_workDir = QFileInfo(name).absolutePath();
}

void MeasureController::onRecvTableMsg(int kind, int value) {
  HvMeasureManager* m = manager();
  if (!m) return;
  switch (kind) {
    case eMsgRepaint:
      m->updateShapeWithInfo(m_table->getShapeItem(value));
      break;
    case eMsgCurrent:
      m->choseShape(value, false);
      break;
    case eMsgJoined:
      m->choseShape(value, true);
      break;
    case eMsgRange:
      // Two indexes are packed into one int, the first in the low 16 bits: 0x00050002 selects from
      // 2 to 5. The value -1 has to be caught first, because unpacking it would give 65535 twice.
      if (value == -1)
        m->choseShape(-1, -1);
      else
        m->choseShape(value & 0xffff, (value >> 16) & 0xffff);
      break;
    default:
      break;
  }
}

void MeasureController::onRecvCustomMsg(int kind, int value) {
  switch (kind) {
    case eMsgRepaint:
      // Value 0 asks for all rows; another value refreshes only the shapes being edited.
      updateMMInfoItem(value == 0);
      break;
    case eMsgSelectMode:
      m_bar->setSelectMode();
      break;
    case eMsgAdded:
      addMMInfoItem(value);
      break;
    case eMsgRemoved:
      removeMMInfoItem(value);
      break;
    case eMsgCurrent:
      // The message's value isn't used here; the row is found from the manager's current shape.
      if (HvMeasureManager* m = manager()) m_table->choseShapeItem(m->indexOf(m->curShape()), true);
      break;
    case eMsgJoined:
      m_table->choseShapeItem(value, false);
      break;
    default:
      break;
  }
}

void MeasureController::enableBar() { m_bar->setEnable(!m_table->rows().isEmpty()); }

void MeasureController::addMMInfoItem(int index) {
  if (HvMeasureManager* m = manager()) {
    const QList<HvShape*> shapes = m->getShapeListRef();
    // An index outside the list falls back to the current shape, which may be null and then adds
    // no row.
    HvShape* s = index >= 0 && index < shapes.size() ? shapes[index] : m->curShape();
    if (s) {
      tagShapeItem row;
      s->getInfo(index, &row);
      m_table->addShapeItem(row);
    }
  }
  enableBar();
}

void MeasureController::updateMMInfoItem(bool all) {
  HvMeasureManager* m = manager();
  if (!m) return;
  const QList<HvShape*> shapes = m->getShapeListRef();
  for (int i = 0; i < shapes.size(); ++i) {
    HvShape* s = shapes[i];
    // Without all, only focused shapes that are visible and unlocked are refreshed, which saves
    // rewriting each row during a drag.
    if (!all && !(s->visible() && !s->locked() && s->focused())) continue;
    tagShapeItem row;
    s->getInfo(i, &row);
    m_table->updateShapeItem(row);
  }
}

void MeasureController::removeMMInfoItem(int index) {
  m_table->rmShapeItem(index);
  enableBar();
}

void MeasureController::resetMeasureStatus() {
  // The old rows go before the new manager's shapes are added, otherwise rows of two views would
  // mix. enableBar() comes last because it looks at the finished table.
  m_table->rmShapeItem(-1);
  m_bar->setEnabled(m_view && m_view->supportMeasure());
  if (HvMeasureManager* m = manager()) {
    m->setMeasureMode(eModeSelect);
    QList<tagShapeItem> rows;
    m->getShapeItemList(rows);
    for (const tagShapeItem& r : rows) m_table->addShapeItem(r);
  }
  enableBar();
}

// A measurement key counts as handled even without a manager, so keyPressEvent doesn't pass it on
// to the table.
bool MeasureController::handleKeyEvent(int key) {
  switch (key) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      onShapeClicked(eActDelete);
      return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const int dir = key == Qt::Key_Left    ? eDirLeft
                      : key == Qt::Key_Right ? eDirRight
                      : key == Qt::Key_Up    ? eDirUp
                                             : eDirDown;
      if (HvMeasureManager* m = manager()) m->move(dir, 1);
      return true;
    }
    default:
      return false;
  }
}

void MeasureController::keyPressEvent(QKeyEvent* e) {
  if (handleKeyEvent(e->key()))
    e->accept();
  else
    m_table->handleKeyPressEvent(e, false);
}

void MeasureController::keyReleaseEvent(QKeyEvent* e) { m_table->handleKeyReleaseEvent(e); }
