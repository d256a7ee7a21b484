/*
 * Runs the two dialogs of the object count: one edits the outline, label and limit options, the
 * other lists the measured objects and exports them. The options come from the profile or from the
 * caller, fill the controls, and go back to the members and the profile when OK has accepted the
 * limits. In the result dialog the ResultTable holds the records and their order, and the visible
 * list is rebuilt from it after a sort or new results. Both dialogs are built from templates, so
 * RegisterCountResources has to run before either is created.
 */
#include "count/count_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "count/count_ids.h"
#include "workbook/workbook.h"
#include "i18n/i18n.h"
#include "platform/winapp.h"
#include "shell/app.h"
#include "view/measure_hook.h"
#include "view/scope_view.h"
#include "widgets/controls.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace count {

using namespace cids;

namespace {

// The position in each table is the stored value as well as the combo box index, so a reordering
// would change what saved options mean. The dialog relies on some of them: style 2 has no colour,
// method 1 uses the label colour and method 2 has no label type.
constexpr const char* kStyleKeys[] = {"ids_objcountosoutline", "ids_objcountosfilled", "ids_none"};
constexpr const char* kApproximationKeys[] = {"ids_objcountappnone", "ids_circle", "ids_ellipse"};
constexpr const char* kMethodKeys[] = {"ids_xor", "ids_true", "ids_false"};
constexpr const char* kTypeKeys[] = {"ids_index", "ids_sheet4", "ids_perimeter"};

// Accepts only tables of exactly three keys, which is why the index is limited to 0..2; a table of
// another length does not compile.
void fill(QComboBox* c, const char* const (&keys)[3], int selected) {
  c->clear();
  for (const char* k : keys) c->addItem(WToQt(i18n_string(k)));
  c->setCurrentIndex(std::clamp(selected, 0, 2));
}

// A combo box without a selection reports -1, which is read here as the first entry.
int selection(const QComboBox* c) { return c->currentIndex() < 0 ? 0 : std::min(c->currentIndex(), 2); }

}  // namespace

double CurrentUnitRatio() { return CurrentLengthUnit().ratio; }
// Two decimals without an application object; otherwise the setting is held to 0..6, so 9 gives 6.
int CurrentDecimals() {
  const CScopeApp* app = theApp();
  return std::clamp(app ? app->measureDecimals : 2, 0, 6);
}

// The controls are made inside the callbacks, so each dialog that is built gets its own set.
void RegisterCountResources() {
  RegisterDialogTemplate({kDlgOptions, "IDD_COUNT_OPTIONS", u"Count Options", [](DialogBuilder& b) {
                            b.BeginRow();
                            b.Field(u"Approximation:", b.Combo(kApproximation));
                            b.Check(kWithHoles, u"With holes");
                            b.EndRow();
                            b.BeginGroup(IDC_STATIC, u"Outline");
                            b.Field(u"Style:", b.Combo(kStyle));
                            b.Field(u"Color:", b.Custom(kOutlineColor, new CColorButton(255, 10)));
                            b.EndGroup();
                            b.BeginGroup(IDC_STATIC, u"Label");
                            b.Field(u"Method:", b.Combo(kMethod));
                            b.Field(u"Color:", b.Custom(kLabelColor, new CColorButton(255, 10)));
                            b.Field(u"Type:", b.Combo(kLabelType));
                            b.EndGroup();
                            b.Check(kArea, u"Area");
                            b.Field(u"Minimum:", b.Edit(kAreaMin));
                            b.Field(u"Maximum:", b.Edit(kAreaMax));
                            b.Check(kPerimeter, u"Perimeter");
                            b.Field(u"Minimum:", b.Edit(kPerimeterMin));
                            b.Field(u"Maximum:", b.Edit(kPerimeterMax));
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgResult, "IDD_COUNT_RESULT", u"Result", [](DialogBuilder& b) {
                            auto* list = new QTreeWidget;
                            list->setRootIsDecorated(false);
                            list->setSelectionMode(QAbstractItemView::ExtendedSelection);
                            list->setSelectionBehavior(QAbstractItemView::SelectRows);
                            list->setMinimumSize(640, 320);
                            b.Custom(kResultList, list);
                            b.BeginRow();
                            b.Button(kResultExport, u"Export");
                            b.Stretch();
                            // With the id of Cancel, the base dialog closes the window and no
                            // handler is needed here.
                            b.Button(IDCANCEL, u"Close");
                            b.EndRow();
                          }});
}

// ---- options ----

GL_MESSAGE_MAP(CCountOptionsDlg, CDialog, [](MessageMapOf<CCountOptionsDlg>& m) {
  // Style, method, area and perimeter have handlers of their own because other controls depend on
  // them; those handlers end in OnChange, where the remaining controls go directly.
  m.Notify(kStyle, CBN_SELCHANGE, &CCountOptionsDlg::OnStyle)
      .Notify(kMethod, CBN_SELCHANGE, &CCountOptionsDlg::OnMethod)
      .Notify(kApproximation, CBN_SELCHANGE, &CCountOptionsDlg::OnChange)
      .Notify(kLabelType, CBN_SELCHANGE, &CCountOptionsDlg::OnChange)
      .Command(kArea, &CCountOptionsDlg::OnArea)
      .Command(kPerimeter, &CCountOptionsDlg::OnPerimeter)
      .Command(kWithHoles, &CCountOptionsDlg::OnChange)
      .Command(kOutlineColor, &CCountOptionsDlg::OnChange)
      .Command(kLabelColor, &CCountOptionsDlg::OnChange);
  for (int id : {kAreaMin, kAreaMax, kPerimeterMin, kPerimeterMax}) m.Notify(id, EN_CHANGE, &CCountOptionsDlg::OnChange);
})

CCountOptionsDlg::CCountOptionsDlg(double resolution, CWinApp& profile, QWidget* parent)
    : CDialog(kDlgOptions, parent), resolution_(resolution), profile_(profile) {
  // This form starts from the options saved last.
  ReadCountOptions(profile, outline, settings);
}

CCountOptionsDlg::CCountOptionsDlg(double resolution, const OutlineSettings& o, const CountSettings& s, CWinApp& profile,
                                   QWidget* parent)
    : CDialog(kDlgOptions, parent), outline(o), settings(s), edit_(true), resolution_(resolution), profile_(profile) {
  // This form edits the caller's options, which may be out of range, so they are clamped first.
  // With edit_ set, OK stays off until something is changed.
  ClampChoices(outline, settings);
}

// Null when the control is missing or of another class; the callers test for that.
CColorButton* CCountOptionsDlg::colorButton(int id) const { return dynamic_cast<CColorButton*>(Control(id)); }

// Built anew on each call, so it follows a change of the current length unit.
UnitScale CCountOptionsDlg::scale() const { return UnitScale{resolution_, CurrentUnitRatio()}; }

BOOL CCountOptionsDlg::OnInitDialog() {
  // The base class comes first because the lines below need the controls to exist.
  CDialog::OnInitDialog();
  const LengthUnitInfo unit = CurrentLengthUnit();
  // Without a calibration the limits are in pixels, and the area label then goes without the
  // square sign.
  const bool calibrated = scale().Calibrated();
  const WString abbreviation = calibrated ? unit.abbreviation : WString(u"px");
  SetDlgItemText(kArea, calibrated ? Format(u"%s (%s%s)", i18n_string("ids_sheet4"), abbreviation, i18n_string("ids_square"))
                                   : Format(u"%s (%s)", i18n_string("ids_sheet4"), abbreviation));
  SetDlgItemText(kPerimeter, Format(u"%s (%s)", i18n_string("ids_perimeter"), abbreviation));
  fill(ControlAs<QComboBox>(kStyle), kStyleKeys, outline.style);
  fill(ControlAs<QComboBox>(kApproximation), kApproximationKeys, outline.approximation);
  fill(ControlAs<QComboBox>(kMethod), kMethodKeys, settings.labelMethod);
  fill(ControlAs<QComboBox>(kLabelType), kTypeKeys, settings.labelType);
  CheckDlgButton(kWithHoles, outline.withHoles ? 1 : 0);
  // The buttons show their automatic entry for the automatic colour.
  for (auto [id, c] : {std::pair{kOutlineColor, outline.color}, std::pair{kLabelColor, settings.labelColor}})
    if (CColorButton* b = colorButton(id)) b->SetColor(c == 255 ? CColorButton::kAutomatic : c);
  // The enabling rules here are repeated in OnStyle, OnMethod, OnArea and OnPerimeter; change them
  // together, or the dialog opens in a state that the first click alters.
  GetDlgItem(kOutlineColor).EnableWindow(outline.style != 2);
  GetDlgItem(kLabelColor).EnableWindow(settings.labelMethod == 1);
  GetDlgItem(kLabelType).EnableWindow(settings.labelMethod != 2);
  CheckDlgButton(kArea, settings.areaOn ? 1 : 0);
  CheckDlgButton(kPerimeter, settings.perimeterOn ? 1 : 0);
  // The limits are shown from their stored texts, not formatted from numbers.
  SetDlgItemText(kAreaMin, settings.areaMinText);
  SetDlgItemText(kAreaMax, settings.areaMaxText);
  SetDlgItemText(kPerimeterMin, settings.perimeterMinText);
  SetDlgItemText(kPerimeterMax, settings.perimeterMaxText);
  for (int id : {kAreaMin, kAreaMax}) GetDlgItem(id).EnableWindow(settings.areaOn != 0);
  for (int id : {kPerimeterMin, kPerimeterMax}) GetDlgItem(id).EnableWindow(settings.perimeterOn != 0);
  // As the last step this also takes back an enabling by OnChange, should filling the controls
  // have raised change notifications.
  GetDlgItem(IDOK).EnableWindow(!edit_);
  return TRUE;
}

// Outside edit mode OK is on from the start, so there is nothing to do.
void CCountOptionsDlg::OnChange() {
  if (edit_) GetDlgItem(IDOK).EnableWindow(TRUE);
}

void CCountOptionsDlg::OnStyle() {
  GetDlgItem(kOutlineColor).EnableWindow(selection(ControlAs<QComboBox>(kStyle)) != 2);
  OnChange();
}

void CCountOptionsDlg::OnMethod() {
  const int m = selection(ControlAs<QComboBox>(kMethod));
  GetDlgItem(kLabelColor).EnableWindow(m == 1);
  GetDlgItem(kLabelType).EnableWindow(m != 2);
  OnChange();
}

// The texts of a disabled limit stay in the fields, so ticking the box again brings them back.
void CCountOptionsDlg::OnArea() {
  for (int id : {kAreaMin, kAreaMax}) GetDlgItem(id).EnableWindow(IsDlgButtonChecked(kArea) != 0);
  OnChange();
}

void CCountOptionsDlg::OnPerimeter() {
  for (int id : {kPerimeterMin, kPerimeterMax}) GetDlgItem(id).EnableWindow(IsDlgButtonChecked(kPerimeter) != 0);
  OnChange();
}

// Checks the limits before anything is changed. On bad input the options and the profile stay as
// they were and the dialog stays open.
void CCountOptionsDlg::OnOK() {
  const LimitTexts texts{GetDlgItemText(kAreaMin), GetDlgItemText(kAreaMax), GetDlgItemText(kPerimeterMin),
                         GetDlgItemText(kPerimeterMax)};
  // The limits are applied to a copy, so a failure halfway leaves no mixture of old and new ones.
  CountSettings next = settings;
  // A negative result means that all limits were accepted; otherwise it is the position of the bad
  // field.
  const int bad = ApplyLimits(next, IsDlgButtonChecked(kArea) != 0, IsDlgButtonChecked(kPerimeter) != 0, texts, scale());
  if (bad >= 0) {
    // The order must match that of the texts above: a result of 2 moves the focus to the minimum
    // perimeter.
    GotoDlgCtrl(std::array{kAreaMin, kAreaMax, kPerimeterMin, kPerimeterMax}[static_cast<size_t>(bad)]);
    AfxMessageBox(i18n_string("ids_inputv"), MB_OK | MB_ICONERROR);
    return;
  }
  // Has to come before the label choices are read: the copy still holds the old ones and would
  // overwrite them.
  settings = std::move(next);
  outline.style = selection(ControlAs<QComboBox>(kStyle));
  outline.approximation = selection(ControlAs<QComboBox>(kApproximation));
  settings.labelMethod = selection(ControlAs<QComboBox>(kMethod));
  settings.labelType = selection(ControlAs<QComboBox>(kLabelType));
  // If the button is not found, the earlier colour is kept.
  if (const CColorButton* b = colorButton(kLabelColor)) settings.labelColor = b->EffectiveColor();
  if (const CColorButton* b = colorButton(kOutlineColor)) outline.color = b->EffectiveColor();
  outline.withHoles = IsDlgButtonChecked(kWithHoles) ? 1 : 0;
  WriteCountOptions(profile_, outline, settings);
  CDialog::OnOK();
}

// ---- results ----

GL_MESSAGE_MAP(CCountResultDlg, CDialog, [](MessageMapOf<CCountResultDlg>& m) {
  m.Command(kResultExport, &CCountResultDlg::ExportToExcel);
})

CCountResultDlg::CCountResultDlg(ResultTable table, const void* image, QWidget* parent)
    : CDialog(kDlgResult, parent), table_(std::move(table)), image_(image) {
  setProperty(CScopeView::kToolWindowProperty, true);
}

QTreeWidget* CCountResultDlg::list() const { return ControlAs<QTreeWidget>(kResultList); }

BOOL CCountResultDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  QTreeWidget* l = list();
  l->header()->setSectionsClickable(true);
  l->header()->setSortIndicatorShown(false);
  // The table does the sorting, not the Qt list. The arrow is set from the table's direction after
  // the click, and the rows are then filled in again in the new order.
  QObject::connect(l->header(), &QHeaderView::sectionClicked, l, [this](int column) {
    table_.ClickHeader(column);
    list()->header()->setSortIndicatorShown(true);
    list()->header()->setSortIndicator(column, table_.ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
    Refill();
  });
  QObject::connect(l, &QTreeWidget::itemSelectionChanged, l, [this] { onSelectionChanged(); });
  // Columns first, as the rows are filled in by column index.
  buildColumns();
  Refill();
  GetDlgItem(kResultExport).EnableWindow(table_.size() > 0);
  return TRUE;
}

// The set of columns depends on the approximation, so this has to run again when that changes.
void CCountResultDlg::buildColumns() {
  QStringList headers;
  for (const char* k : ResultColumnKeys(table_.approximation())) headers << WToQt(i18n_string(k));
  list()->setColumnCount(headers.size());
  list()->setHeaderLabels(headers);
  // Shares the visible width equally, but with at least 60 pixels a column: 646 pixels and 8
  // columns give 80 each. The inner maximum prevents a division by zero.
  const int width = std::max(60, (list()->viewport()->width() - 6) / std::max<int>(1, static_cast<int>(headers.size())));
  for (int c = 0; c < headers.size(); ++c) list()->setColumnWidth(c, width);
}

void CCountResultDlg::Refill() {
  // Clearing the list can change the selection; the flag keeps onSelectionChanged from reporting
  // that as a choice of the user.
  refilling_ = true;
  QTreeWidget* l = list();
  l->setUpdatesEnabled(false);
  l->clear();
  for (const ResultTable::Row& r : table_.Rows(CurrentUnitRatio(), CurrentDecimals())) {
    auto* item = new QTreeWidgetItem;
    for (size_t c = 0; c < r.cells.size(); ++c) item->setText(static_cast<int>(c), WToQt(r.cells[c]));
    // The number travels with the item, so a selected row leads back to its record whatever the
    // sort order.
    item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(r.data));
    l->addTopLevelItem(item);
  }
  l->setUpdatesEnabled(true);
  refilling_ = false;
}

// Replaces the image together with its records, so that an export does not pair new numbers with
// an old picture. The image is kept as a plain pointer and read at export, so it must stay valid
// until then or until the next call.
void CCountResultDlg::SetResults(const void* image, std::vector<SegmResult> records, int approximation) {
  image_ = image;
  if (table_.SetResults(std::move(records), approximation)) buildColumns();
  Refill();
  GetDlgItem(kResultExport).EnableWindow(table_.size() > 0);
}

// Reports the whole selection each time, in list order and not in the order of the clicks. An
// empty list tells the receiver that nothing is selected any more.
void CCountResultDlg::onSelectionChanged() {
  if (refilling_ || !onSelection) return;
  std::vector<int> numbers;
  QTreeWidget* l = list();
  for (int i = 0; i < l->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = l->topLevelItem(i);
    const qlonglong number = item->data(0, Qt::UserRole).toLongLong();
    // Rows with a negative number do not stand for an object and are left out.
    if (item->isSelected() && number >= 0) numbers.push_back(static_cast<int>(number));
  }
  onSelection(numbers);
}

// Writes the headings, the data rows in their own sheet rows and the picture below them, then
// saves and opens the workbook.
void CCountResultDlg::ExportToExcel() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  workbook::Workbook book;
  const std::vector<const char*> keys = ResultColumnKeys(table_.approximation());
  for (size_t c = 0; c < keys.size(); ++c) book.Text(0, static_cast<uint16_t>(c), i18n_string(keys[c]));
  const std::vector<ResultTable::Row> rows = table_.DataRows(CurrentUnitRatio(), CurrentDecimals());
  for (size_t i = 0; i < rows.size(); ++i) {
    // Row 0 holds the headings, so the first record goes to row 1.
    const uint32_t row = static_cast<uint32_t>(i + 1);
    // Column 0 is written as a number from the row's data; the other cells go in as formatted
    // text, which is why the loop below starts at 1.
    book.Number(row, 0, static_cast<double>(rows[i].data));
    for (size_t c = 1; c < rows[i].cells.size(); ++c) book.Text(row, static_cast<uint16_t>(c), rows[i].cells[c]);
  }
  book.FitColumns();
  if (image_) {
    // One empty row below the last data row, at two thirds of the image's pixel size.
    const auto* h = DibHeader(image_);
    // With 3 data rows in rows 1 to 3, row 4 stays empty and the picture starts in row 5. An image
    // 600 pixels wide is shown 400 wide. The height can be negative in a DIB stored top-down,
    // hence the absolute value.
    book.Picture(static_cast<uint32_t>(rows.size() + 2), 0, workbook::BitmapFileBytes(image_), h->biWidth,
                 std::abs(h->biHeight), h->biWidth * 2.0 / 3.0, std::abs(h->biHeight) * 2.0 / 3.0);
  }
  const workbook::ExportOutcome outcome = workbook::SaveAndOpen(book, u"count");
  // The wait cursor is removed before the outcome is reported, so that it does not cover a message
  // box.
  QApplication::restoreOverrideCursor();
  workbook::ReportOutcome(outcome);
}

}  // namespace count
