/*
 * Runs the magnification calibration dialogs and the table of stored calibrations, all built in
 * code from translated texts. A measured pixel length and a typed real length become a resolution
 * in pixels per metre, which leaves the first dialog through signals. The table page keeps its
 * record list and its rows in step and opens an editor for one record at a time. Two further
 * dialogs pick a resolution for a view and a length for a scale bar. Typed numbers go through one
 * decimal parser, and a resolution is accepted only when it is finite and above zero.
 */
#include "calibration_dialogs.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "measure_host.h"
#include "measure_items.h"
#include "vocabulary.h"

namespace {

// The item order is a contract: callers turn the index into a unit number. Without the pixel entry
// nm is index 0 and inch is 5; with it pixels take 0 and each unit moves up by one. The box is
// editable but its line edit is read-only, so a unit can be picked and not typed.
QComboBox* unitChoice(QWidget* parent, bool withPixels, const char* separator) {
  auto* c = new QComboBox(parent);
  c->setEditable(true);
  c->lineEdit()->setReadOnly(true);
  const QString sep = QString::fromLatin1(separator);
  if (withPixels) c->addItem(mtr("IDD_CALIBRATE.pi"));
  c->addItem(mtr("ids_nm") + sep + "(nm)");
  c->addItem(mtr("ids_um") + sep + "(" + mtr("ids_abbrum") + ")");
  c->addItem(mtr("ids_mm") + sep + "(mm)");
  c->addItem(mtr("ids_cm") + sep + "(cm)");
  c->addItem(mtr("ids_m") + sep + "(m)");
  c->addItem(mtr("ids_in") + sep + "(in)");
  return c;
}

// Starts with no item selected and an empty text, so the user must pick or type a name. The listed
// values are suggestions only; other text is accepted.
QComboBox* magnificationChoice(QWidget* parent) {
  auto* c = new QComboBox(parent);
  c->setEditable(true);
  c->addItems({"4X", "10X", "20X", "40X", "100X"});
  c->setCurrentIndex(-1);
  c->setEditText(QString());
  return c;
}

double parse(const QString& text, bool* ok = nullptr) { return parseDecimal(text, ok); }

// A resolution is usable only above 0 and finite.
bool usable(double resolution) { return resolution > 0 && std::isfinite(resolution); }

// The text is a format with one string placeholder, written "%1" or "%s"; the name is never a format itself.
QString duplicateText(const QString& name) {
  QString t = mtr("ids_calibratedlgmagnificationexists");
  const int at = t.contains("%1") ? static_cast<int>(t.indexOf("%1")) : static_cast<int>(t.indexOf("%s"));
  // A translation without a placeholder still yields a useful message, with the name added after a
  // space.
  if (at < 0) return t + " " + name;
  // Both placeholders are two characters long, so at + 2 skips either one. With the text "%1
  // exists" and the name 10X the result is "10X exists"; a percent sign inside the name is left as
  // it is.
  return t.left(at) + name + t.mid(at + 2);
}

}  // namespace

// ---- HvCalibrationDlg

HvCalibrationDlg::HvCalibrationDlg(const QList<Calibration>& list, bool withApply, QWidget* parent)
    : QDialog(parent), m_list(list) {
  // Registering the type lets a Calibration travel through queued signal connections.
  qRegisterMetaType<Calibration>();
  plainDialog(this, "ids_calibrate");
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // The dialog deletes itself when it closes, so it must live on the heap, and the outcome has to
  // be taken from the signals instead of being read from the dialog later.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(10, 10, 10, 10);
  auto* g = new QGridLayout;
  g->setContentsMargins(1, 1, 1, 1);
  m_magnification = magnificationChoice(this);
  m_length = new QLineEdit(this);
  m_unit = unitChoice(this, false, " ");
  m_pixels = new QLineEdit(this);
  // The pixel count and the resolution are results, filled in by code, so their fields stay
  // disabled.
  m_pixels->setEnabled(false);
  m_res = new QLineEdit(this);
  m_res->setEnabled(false);
  g->addWidget(new QLabel(mtr("ids_beilv"), this), 0, 0);
  g->addWidget(m_magnification, 0, 1, 1, 2);
  g->addWidget(new QLabel(mtr("IDD_CALIBRATE.ac"), this), 1, 0);
  g->addWidget(m_length, 1, 1);
  g->addWidget(m_unit, 1, 2);
  g->addWidget(new QLabel(mtr("IDD_CALIBRATE.pi"), this), 2, 0);
  g->addWidget(m_pixels, 2, 1, 1, 2);
  g->addWidget(new QLabel(mtr("ids_res"), this), 3, 0);
  g->addWidget(m_res, 3, 1);
  g->addWidget(new QLabel(mtr("IDD_CALIBRATE.pm"), this), 3, 2);
  v->addLayout(g);
  m_ok = addOkCancelRow(this, v, true);
  if (withApply) {
    m_apply = new QPushButton(mtr("ids_apply"), this);
    // The cast relies on addOkCancelRow having just added its button row as the last item of this
    // layout. Anything added to v between the two calls would break it.
    static_cast<QHBoxLayout*>(v->itemAt(v->count() - 1)->layout())->addWidget(m_apply);
    connect(m_apply, &QPushButton::clicked, this, &HvCalibrationDlg::onApply);
  }
  connect(m_ok, &QPushButton::clicked, this, &HvCalibrationDlg::onOk);
  connect(m_length, &QLineEdit::textChanged, this, &HvCalibrationDlg::onActualLengthEditTextChanged);
  connect(m_unit, qOverload<int>(&QComboBox::currentIndexChanged), this, &HvCalibrationDlg::onCurUnitIndexChanged);
  connect(m_magnification, &QComboBox::editTextChanged, this, &HvCalibrationDlg::onMagnificationEditChanged);
  connect(this, &QDialog::finished, this, &HvCalibrationDlg::onFinished);
  // The size is fixed after the optional button is in place, so that the hint counts it.
  setFixedSize(sizeHint());
  m_magnification->setFocus();
}

// Takes the length of the calibration line in pixels. Changes of up to 1e-6 are ignored, which
// also means that a first length of 0 does nothing. A real change passes an empty text on, which
// clears the shown resolution and disables OK until a real length is entered again.
void HvCalibrationDlg::onLengthChanged(double length) {
  if (std::fabs(length - m_pixelLength) <= 1e-6) return;
  m_pixelLength = length;
  m_pixels->setText(QString::number(length, 'f', 2));
  onActualLengthEditTextChanged(QString());
}

// The text is stored first because a later change of unit recalculates from it. An empty text
// clears the shown result without dividing, and updateOk then refuses on the empty text.
void HvCalibrationDlg::onActualLengthEditTextChanged(const QString& text) {
  m_lengthText = text;
  if (!text.isEmpty())
    updateRes(parse(text));
  else
    m_res->clear();
  updateOk(m_magnificationText);
}

// Divides pixels by real length and scales to one metre. For example, 200 pixels over 50 with um
// selected gives 4 per um, and 4 * 1e6 = 4000000 pixels per metre. The pixel count is read back
// from its field, so it carries two decimals. A length of 0 gives infinity or not a number, which
// keeps OK disabled.
void HvCalibrationDlg::updateRes(double length) {
  const double pixels = parse(m_pixels->text());
  const double perUnit = pixels / length;
  // Units per metre, in the order of the list made by unitChoice without pixels. Reordering either
  // one alone would scale results wrongly; the clamp keeps an index of -1 inside the table.
  static const double kPerMetre[] = {1e9, 1e6, 1000, 100, 1, 1 / 0.0254};
  m_resolution = perUnit * kPerMetre[std::clamp(m_unit->currentIndex(), 0, 5)];
  m_res->setText(std::isinf(m_resolution) ? QString("inf") : QString::number(m_resolution, 'f', 2));
}

// The typed length keeps its number and only its meaning changes: 5 under mm becomes 5 under cm,
// so the resolution is worked out again.
void HvCalibrationDlg::onCurUnitIndexChanged(int) {
  if (!m_lengthText.isEmpty()) updateRes(parse(m_lengthText));
  updateOk(m_magnificationText);
}

void HvCalibrationDlg::onMagnificationEditChanged(const QString& text) {
  // The new text is passed in because m_magnificationText still holds the previous one at this
  // point.
  updateOk(text);
  m_magnificationText = m_magnification->currentText();
}

void HvCalibrationDlg::updateOk(const QString& magnification) {
  // A resolution of 0, below 0 or not a number would make every later measurement meaningless.
  m_ok->setEnabled(!m_lengthText.isEmpty() && !magnification.isEmpty() && usable(m_resolution) &&
                   !m_res->text().isEmpty());
}

// Names must be unique in the list. A duplicate shows the message and leaves the dialog open, so
// the user can change the name without losing the measurement.
void HvCalibrationDlg::onOk(bool) {
  for (const Calibration& c : m_list)
    if (c.magnification == m_magnificationText) {
      measureHost().message(duplicateText(m_magnificationText), kMeasureMsgOk);
      return;
    }
  accept();
}

// Hands out the resolution without closing the dialog or needing a magnification name.
void HvCalibrationDlg::onApply() {
  if (usable(m_resolution)) emit calibrationApply(m_resolution);
}

// Each way of finishing sends one calibrationComplete, so a listener also learns of a cancel, by a
// default Calibration. The unit is stored from 1, so nm at index 0 becomes 1 and inch becomes 6.
void HvCalibrationDlg::onFinished(int result) {
  if (result == QDialog::Accepted)
    emit calibrationComplete({m_magnificationText, m_resolution, m_unit->currentIndex() + 1});
  else
    emit calibrationComplete(Calibration());
}

// ---- HvCalibEditDlg

HvCalibEditDlg::HvCalibEditDlg(Calibration record, const QList<Calibration>& list, QWidget* parent)
    : QDialog(parent), m_record(record) {
  plainDialog(this, "ids_edit");
  // The names include the record's own; onAccept makes the exception for it.
  for (const Calibration& c : list) m_names << c.magnification;
  auto* v = new QVBoxLayout(this);
  auto* frame = new QFrame(this);
  auto* g = new QGridLayout(frame);
  m_magnification = magnificationChoice(frame);
  m_magnification->setEditText(record.magnification);
  m_res = new QLineEdit(QString::number(record.resolution, 'f', 2), frame);
  m_unit = unitChoice(frame, false, "");
  // Stored units count from 1 and the list from 0: unit 3 selects index 2, mm. A value outside 1
  // to 6 falls to the nearest end.
  m_unit->setCurrentIndex(std::clamp(record.unit - 1, 0, 5));
  g->addWidget(new QLabel(mtr("ids_beilv"), frame), 0, 0);
  g->addWidget(m_magnification, 0, 1);
  g->addWidget(new QLabel(mtr("ids_res"), frame), 1, 0);
  g->addWidget(m_res, 1, 1);
  g->addWidget(new QLabel(mtr("IDD_CALIBRATE.pm"), frame), 1, 2);
  g->addWidget(new QLabel(mtr("ids_unit"), frame), 2, 0);
  g->addWidget(m_unit, 2, 1);
  v->addWidget(frame);
  QPushButton* ok = addOkCancelRow(this, v, false);
  connect(ok, &QPushButton::released, this, &HvCalibEditDlg::onAccept);
  setFixedSize(sizeHint());
}

void HvCalibEditDlg::onAccept() {
  const QString name = m_magnification->currentText();
  // Both fields must be filled and the number must be a usable resolution; otherwise the dialog
  // stays open with a message.
  if (name.isEmpty() || m_res->text().isEmpty() || !usable(parse(m_res->text()))) {
    measureHost().message(mtr("ids_inputv"), kMeasureMsgOk);
    return;
  }
  // Keeping the old name is not a duplicate, so a record can have just its resolution or unit
  // changed.
  if (name != m_record.magnification && m_names.contains(name)) {
    measureHost().message(duplicateText(name), kMeasureMsgOk);
    return;
  }
  accept();
}

// Reads the fields as they stand, so it is meaningful after acceptance. The resolution comes from
// the text: a record of 39.3701 that was opened and left alone comes back as 39.37.
Calibration HvCalibEditDlg::getCalibration() const {
  return {m_magnification->currentText(), parse(m_res->text()), m_unit->currentIndex() + 1};
}

// ---- HvCalibManagerPanel

HvCalibManagerPanel::HvCalibManagerPanel(QWidget* parent) : QWidget(parent), m_table(new QTableWidget(0, 2, this)) {
  m_table->setHorizontalHeaderLabels({mtr("ids_name"), mtr("ids_res")});
  m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  m_table->horizontalHeader()->setStretchLastSection(true);
  m_table->verticalHeader()->hide();
  m_table->verticalHeader()->setDefaultSectionSize(20);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setSelectionMode(QAbstractItemView::SingleSelection);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_edit = new QPushButton(mtr("ids_edit"), this);
  m_delete = new QPushButton(mtr("ids_del"), this);
  m_clear = new QPushButton(mtr("IDD_MAG.cla"), this);
  // Both buttons act on the current row, so they wait for a click on an item.
  m_edit->setEnabled(false);
  m_delete->setEnabled(false);
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(10);
  buttons->addWidget(m_edit);
  buttons->addWidget(m_delete);
  buttons->addWidget(m_clear);
  buttons->addStretch();
  auto* h = new QHBoxLayout(this);
  h->setSpacing(10);
  h->addWidget(m_table);
  h->addLayout(buttons);
  // The default runs the dialog modally and returns its result code. It is set here so that
  // editCalibration can call it without testing for an empty function.
  runEditor = [](HvCalibEditDlg* d) { return d->exec(); };
  connect(m_table, &QTableWidget::itemClicked, this, &HvCalibManagerPanel::onItemClicked);
  connect(m_table, &QTableWidget::itemDoubleClicked, this, &HvCalibManagerPanel::onItemDoubleClicked);
  connect(m_edit, &QPushButton::clicked, this, &HvCalibManagerPanel::onEditBtnClicked);
  connect(m_delete, &QPushButton::clicked, this, &HvCalibManagerPanel::onDeleteBtnClicked);
  connect(m_clear, &QPushButton::clicked, this, &HvCalibManagerPanel::onClearBtnClicked);
}

// Adds to the table only. The caller must have put the same record at the same index of
// calibrations.
void HvCalibManagerPanel::addRow(const Calibration& c) {
  const int r = m_table->rowCount();
  m_table->insertRow(r);
  auto* name = new QTableWidgetItem(c.magnification);
  auto* res = new QTableWidgetItem(QString::number(c.resolution, 'f', 2));
  name->setTextAlignment(Qt::AlignCenter);
  res->setTextAlignment(Qt::AlignCenter);
  m_table->setItem(r, 0, name);
  m_table->setItem(r, 1, res);
}

// Replaces list and table together, so that row r shows calibrations[r]; editing and deleting
// depend on this match. The last record, if there is one, is shown selected.
void HvCalibManagerPanel::setCalibrations(const QList<Calibration>& list) {
  m_table->setRowCount(0);
  m_clear->setEnabled(!list.isEmpty());
  calibrations = list;
  for (const Calibration& c : list) addRow(c);
  if (m_table->rowCount() > 0) {
    m_table->item(m_table->rowCount() - 1, 0)->setSelected(true);
    m_table->item(m_table->rowCount() - 1, 1)->setSelected(true);
  }
}

void HvCalibManagerPanel::onItemClicked(QTableWidgetItem*) {
  m_edit->setEnabled(true);
  m_delete->setEnabled(true);
}

void HvCalibManagerPanel::onItemDoubleClicked(QTableWidgetItem*) { editCalibration(); }

void HvCalibManagerPanel::onEditBtnClicked() { editCalibration(); }

void HvCalibManagerPanel::editCalibration() {
  const int r = m_table->currentRow();
  // With no current row the index is -1, and the call ends without opening an editor.
  if (r < 0 || r >= calibrations.size()) return;
  HvCalibEditDlg dlg(calibrations[r], calibrations, this);
  if (runEditor(&dlg) != QDialog::Accepted) return;
  const Calibration c = dlg.getCalibration();
  // The cells and the list entry change together, and only after acceptance; a cancelled edit
  // leaves both as they were.
  m_table->item(r, 0)->setText(c.magnification);
  m_table->item(r, 1)->setText(QString::number(c.resolution, 'f', 2));
  calibrations[r] = c;
}

void HvCalibManagerPanel::onDeleteBtnClicked() {
  if (measureHost().message(mtr("ids_deleteitem"), kMeasureMsgOk | kMeasureMsgCancel) != kMeasureMsgOk) return;
  // The row is read after the question is answered, and the range test covers an empty table or no
  // current row.
  const int r = m_table->currentRow();
  if (r >= 0 && r < calibrations.size()) {
    calibrations.removeAt(r);
    m_table->removeRow(r);
  }
  m_clear->setEnabled(!calibrations.isEmpty());
}

// After confirmation the list and the rows go together. Setting the row count to 0 keeps the
// column headers.
void HvCalibManagerPanel::onClearBtnClicked() {
  if (measureHost().message(mtr("ids_deleteallitem"), kMeasureMsgOk | kMeasureMsgCancel) != kMeasureMsgOk) return;
  calibrations.clear();
  m_table->setRowCount(0);
}

// ---- HvReadCalibDlg

HvReadCalibDlg::HvReadCalibDlg(QList<Calibration> list, double resolution, QWidget* parent) : QDialog(parent) {
  plainDialog(this, "ids_res");
  // Slot 0 belongs to the custom entry and starts with the resolution passed in. Each record then
  // adds one item and one value, so the choice index is also the index into m_resolutions.
  m_resolutions << resolution;
  auto* v = new QVBoxLayout(this);
  auto* frame = new QFrame(this);
  auto* g = new QGridLayout(frame);
  m_choice = new QComboBox(frame);
  m_choice->addItem(mtr("ids_customize"));
  for (const Calibration& c : list) {
    m_choice->addItem(c.magnification);
    m_resolutions << c.resolution;
  }
  m_res = new QLineEdit(QString::number(resolution, 'f', 2), frame);
  g->addWidget(new QLabel(mtr("ids_beilv"), frame), 0, 0);
  g->addWidget(m_choice, 0, 1);
  g->addWidget(new QLabel(mtr("ids_res"), frame), 1, 0);
  g->addWidget(m_res, 1, 1);
  g->addWidget(new QLabel(mtr("IDD_CALIBRATE.pm"), frame), 1, 2);
  v->addWidget(frame);
  QPushButton* ok = addOkCancelRow(this, v, false);
  connect(ok, &QPushButton::released, this, &HvReadCalibDlg::onAccept);
  connect(m_choice, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &HvReadCalibDlg::onMagnificationIndexChanged);
  setFixedSize(sizeHint());
}

// Shows the value of the chosen entry and lets the user type only under the custom one. Picking a
// record also copies its value to slot 0, so going back to custom starts from the last record
// seen: 10X at 2000000 leaves 2000000 to edit.
void HvReadCalibDlg::onMagnificationIndexChanged(int i) {
  if (i < 0 || i >= m_resolutions.size()) return;
  m_res->setText(QString::number(m_resolutions[i], 'f', 2));
  m_res->setEnabled(i == 0);
  if (i > 0) m_resolutions[0] = m_resolutions[i];
}

void HvReadCalibDlg::onAccept() {
  // An enabled field means the custom entry is active, so its text replaces slot 0. For a record
  // the stored value is used at full precision, not the two decimals shown.
  if (m_res->isEnabled()) {
    bool ok = false;
    const double v = parse(m_res->text(), &ok);
    // Text that is not a number becomes -1, which the test below refuses like a typed 0 or a
    // negative value.
    m_resolutions[0] = ok ? v : -1;
  }
  const int i = std::max(m_choice->currentIndex(), 0);
  if (!usable(m_resolutions.value(i))) {
    measureHost().message(mtr("ids_inputv"), kMeasureMsgOk);
    return;
  }
  accept();
}

// The index is held at 0 or above, so an empty selection reads the custom slot.
double HvReadCalibDlg::chosenResolution() const { return m_resolutions.value(std::max(m_choice->currentIndex(), 0)); }

// ---- HvScaleBarDlg

HvScaleBarDlg::HvScaleBarDlg(bool calibrated, int unit, QWidget* parent)
    : QDialog(parent), m_calibrated(calibrated), m_length(new QLineEdit(this)) {
  plainDialog(this, "ids_scalebar");
  auto* v = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(m_length);
  if (calibrated) {
    m_unit = unitChoice(this, true, "");
    // Pixels are in this list, so the unit number is the index itself: 0 is pixels and 3 is mm,
    // with no shift by one.
    m_unit->setCurrentIndex(std::clamp(unit, 0, 6));
    row->addWidget(m_unit);
  } else {
    row->addWidget(new QLabel(mtr("IDD_CALIBRATE.pi"), this));
  }
  v->addLayout(row);
  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton(mtr("ids_cancel"), this);
  cancel->setAutoDefault(false);
  auto* ok = new QPushButton(mtr("ids_ok"), this);
  ok->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  v->addLayout(buttons);
  // The buttons act on press, not on release. Enter still works, because clicking the default
  // button from the keyboard emits pressed as well.
  connect(ok, &QPushButton::pressed, this, &HvScaleBarDlg::onAccept);
  connect(cancel, &QPushButton::pressed, this, &QDialog::reject);
  setFixedSize(sizeHint());
  m_length->setFocus();
}

float HvScaleBarDlg::getLength() const { return static_cast<float>(parseDecimal(m_length->text())); }

// Without calibration there is no unit list and the answer is 0, the same number that pixels have
// in the list.
int HvScaleBarDlg::getUnit() const { return m_calibrated && m_unit ? m_unit->currentIndex() : 0; }

void HvScaleBarDlg::onAccept() {
  // The comparison is made on the float that callers receive, so a length too small for a normal
  // float is refused along with zero, negative values and not a number.
  if (getLength() > 1.17549435e-38f)
    accept();
  else
    measureHost().message(mtr("ids_inputv"), kMeasureMsgOk);
}
