/*
 * Lets the user set marks on an image view by mouse click and sorts them into classes. The
 * counting dialog takes the view's class list into its model, filters the events of the view's
 * viewport and draws the marks through the view's overlay. A change to classes or marks goes into
 * the model first, then refresh() rebuilds the list and repaints the view. Detaching undoes these
 * hooks and has to come before a switch to another view. The add, export and name dialogs fill a
 * public member in OnOK, which the caller reads after DoModal returns IDOK; the management dialog
 * hands its result over through the profile.
 */
#include "count/manual_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

#include "workbook/workbook.h"
#include "i18n/i18n.h"
#include "image/dib_convert.h"
#include "platform/d2d.h"
#include "platform/display_list.h"
#include "platform/dpi.h"
#include "platform/gdi.h"
#include "platform/winapp.h"
#include "shell/app.h"
#include "shell/helpers.h"
#include "view/export_options.h"
#include "view/scope_view.h"
#include "widgets/controls.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace count {

using namespace mids;

namespace {
// The order matters: the position in this array is the combo index, which is kept as
// options.weight and later turned into a font weight by FontWeightOf.
constexpr const char* kWeightKeys[] = {"ids_fontweightnormal", "ids_fontweightbold", "ids_fontweightheavy"};
constexpr const char16_t* kManualSection = u"CountManual";

// Doubles each ampersand, because a single one in a menu text marks the shortcut letter: "R&D"
// becomes "R&&D" and is displayed as "R&D".
WString MenuText(const WString& name) {
  WString out;
  for (char16_t c : name) {
    out.push_back(c);
    if (c == u'&') out.push_back(u'&');  // shown as it stands, not as an underlined letter
  }
  return out;
}
}  // namespace

// Builds the layout of four dialogs from control ids. The dialog classes below find their controls
// by the same ids and cast them to the widget type created here, so a changed id or widget type
// has to be changed in both places.
void RegisterManualCountResources() {
  RegisterDialogTemplate({kDlgManual, "IDD_COUNT_MANUAL", u"Manual Count", [](DialogBuilder& b) {
                            auto* list = new QTreeWidget;
                            list->setRootIsDecorated(false);
                            list->setMinimumSize(420, 200);
                            b.Custom(kList, list);
                            b.BeginRow();
                            b.Button(kAdd, u"Add...");
                            b.Button(kDelete, u"Delete");
                            b.Button(kReset, u"Reset");
                            b.Button(kPreset, u"Preset");
                            b.Check(kErase, u"Erase");
                            b.Button(kExport, u"Export");
                            b.EndRow();
                            b.BeginRow();
                            b.Check(kShowSequence, u"Show the sequence");
                            b.Stretch();
                            b.Button(IDCANCEL, u"Close");
                            b.EndRow();
                          }});
  RegisterDialogTemplate({kDlgAdd, "IDD_COUNT_MANUAL_ADD", u"Add", [](DialogBuilder& b) {
                            b.Field(u"Type:", b.Edit(kAddName));
                            b.Field(u"Color:", b.Custom(kAddColor, new CColorButton(0, 10)));
                            b.Field(u"Size:", b.Combo(kAddSize));
                            b.Field(u"Shape:", b.Combo(kAddShape));
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgManage, "IDD_COUNT_MANUAL_MAN", u"Management", [](DialogBuilder& b) {
                            b.BeginRow();
                            auto* list = new QTreeWidget;
                            list->setRootIsDecorated(false);
                            // With single selection, selectedRow() in the management dialog sees
                            // one row or none.
                            list->setSelectionMode(QAbstractItemView::SingleSelection);
                            list->setMinimumSize(320, 200);
                            b.Custom(kManageList, list);
                            b.EndRow();
                            b.BeginRow();
                            b.Button(kManageRename, u"Rename...");
                            b.Button(kManageRemove, u"Remove");
                            b.Stretch();
                            b.EndRow();
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgExport, "IDD_EXPORTOPTIONS", u"Export Options", [](DialogBuilder& b) {
                            b.Field(u"Size:", b.Label(kExportSize, u"100%"));
                            b.BeginRow();
                            b.Label(IDC_STATIC, u"25%");
                            // The slider holds the zoom, while the label above it shows
                            // options.sizePercent, which is read after SetZoom has taken the
                            // slider's value.
                            QSlider* s = b.Slider(kExportZoom, 25, 400);
                            s->setTickInterval(25);
                            s->setTickPosition(QSlider::TicksBelow);
                            s->setMinimumWidth(240);
                            b.Label(IDC_STATIC, u"400%");
                            b.EndRow();
                            b.Field(u"Font Weight:", b.Combo(kExportWeight));
                            b.BeginRow();
                            b.Button(kExportDefaults, u"Defaults");
                            b.Stretch();
                            b.EndRow();
                            b.OkCancel();
                          }});
}

// ---- add ----

CCountManualAddDlg::CCountManualAddDlg(size_t position, CWinApp& profile, QWidget* parent)
    : CDialog(kDlgAdd, parent), position_(position), profile_(profile) {}

// Fills the two combos in the order of kSizeKeys and kShapeNames. OnOK turns the chosen index
// straight back into a size or a shape, so the order of these arrays is part of the stored data.
BOOL CCountManualAddDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (auto* b = dynamic_cast<CColorButton*>(Control(kAddColor))) b->SetColor(CColorButton::kAutomatic);
  auto* size = ControlAs<QComboBox>(kAddSize);
  for (const char* k : kSizeKeys) size->addItem(WToQt(i18n_string(k)));
  // Sizes count from 1 and combo entries from 0: a stored 3 selects index 2. The clamp comes
  // before the subtraction, so a profile value out of range still selects an existing entry.
  size->setCurrentIndex(std::clamp(profile_.GetProfileInt(kManualSection, u"size", 3), kSizeMin, kSizeMax) - 1);
  auto* shape = ControlAs<QComboBox>(kAddShape);
  for (const char16_t* n : kShapeNames) shape->addItem(WToQt(n));
  // Shapes count from 0 like the combo, so the stored number is the index and needs no shift.
  shape->setCurrentIndex(std::clamp(profile_.GetProfileInt(kManualSection, u"shape", 0), 0, kShapeCount - 1));
  return TRUE;
}

// Collects the input into added before the base class closes the dialog, since OnAdd reads it once
// DoModal has returned. The name loses its outer blanks and is otherwise passed on as typed, even
// when empty.
void CCountManualAddDlg::OnOK() {
  const auto* b = dynamic_cast<CColorButton*>(Control(kAddColor));
  added.name = Trim(GetDlgItemText(kAddName));
  // The automatic entry is a marker and not a colour to store, so it is replaced by the default
  // for position_, which OnAdd sets to the number of classes before the new one. A missing colour
  // button takes the same path.
  added.color = b && b->GetColor() != CColorButton::kAutomatic ? b->GetColor() : DefaultClassColor(position_);
  // A combo without a selection reports -1; max lifts that to 0 before the shift, so the smallest
  // result is size 1 and the cast to an unsigned byte cannot wrap.
  added.size = static_cast<uint8_t>(std::max(0, ControlAs<QComboBox>(kAddSize)->currentIndex()) + 1);
  added.shape = static_cast<uint8_t>(std::max(0, ControlAs<QComboBox>(kAddShape)->currentIndex()));
  // Size and shape become the preselection of the next add dialog. Cancel does not come through
  // here and leaves the earlier values.
  profile_.WriteProfileInt(kManualSection, u"size", added.size);
  profile_.WriteProfileInt(kManualSection, u"shape", added.shape);
  CDialog::OnOK();
}

// ---- the count image's options ----

GL_MESSAGE_MAP(CManualCountExportDlg, CDialog, [](MessageMapOf<CManualCountExportDlg>& m) {
  m.On(WM_HSCROLL, &CManualCountExportDlg::OnScroll).Command(kExportDefaults, &CManualCountExportDlg::OnDefaults);
})

CManualCountExportDlg::CManualCountExportDlg(int imageHeight, CWinApp& profile, QWidget* parent)
    : CDialog(kDlgExport, parent), options(imageHeight, profile), profile_(profile) {}

BOOL CManualCountExportDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* weight = ControlAs<QComboBox>(kExportWeight);
  for (const char* k : kWeightKeys) weight->addItem(WToQt(i18n_string(k)));
  weight->setCurrentIndex(options.weight);
  // The value is set before the signal is connected, so filling the dialog does not run SetZoom;
  // the show() at the end writes the label for the first time.
  ControlAs<QSlider>(kExportZoom)->setValue(options.zoom);
  QObject::connect(ControlAs<QSlider>(kExportZoom), &QSlider::valueChanged, this, [this](int v) {
    options.SetZoom(v);
    show();
  });
  show();
  return TRUE;
}

// Writes the size that options currently holds, for example 150 as "150%". It has to be called
// after each change of options, as nothing else updates the label.
void CManualCountExportDlg::show() { SetDlgItemText(kExportSize, Format(u"%d%%", options.sizePercent)); }

// Handles a scroll message the same way as the valueChanged connection does: the slider's present
// value goes into options, then the label follows. The message parameters are not needed.
LRESULT CManualCountExportDlg::OnScroll(WPARAM, LPARAM) {
  options.SetZoom(ControlAs<QSlider>(kExportZoom)->value());
  show();
  return 0;
}

void CManualCountExportDlg::OnDefaults() {
  // The options are reset first and the controls follow from them. If the slider moves,
  // valueChanged passes the default zoom to SetZoom once more; if it already stands there, no
  // signal comes, and the final show() updates the label.
  options.Defaults();
  ControlAs<QSlider>(kExportZoom)->setValue(options.zoom);
  ControlAs<QComboBox>(kExportWeight)->setCurrentIndex(options.weight);
  show();
}

void CManualCountExportDlg::OnOK() {
  // Both controls are read once more here. The weight combo has no change handler, so this is the
  // place where the user's choice of weight reaches options.
  options.Accept(ControlAs<QComboBox>(kExportWeight)->currentIndex(), ControlAs<QSlider>(kExportZoom)->value(), profile_);
  CDialog::OnOK();
}

// ---- names ----

CCountManualNameDlg::CCountManualNameDlg(WStringView initial, const std::vector<CountManualPreset>& presets, QWidget* parent)
    : CNameDlg(initial, 64, false, parent), initial_(initial), presets_(presets) {}

// On a refused name the message appears and the dialog stays open with the typed text, so the user
// can correct it. The caller gets IDOK only together with an accepted name.
void CCountManualNameDlg::OnOK() {
  WString accepted;
  if (!AcceptPresetName(GetDlgItemText(1039), initial_, presets_, accepted)) {
    AfxMessageBox(i18n_string("ids_errsamename"), MB_OK | MB_ICONINFORMATION);
    return;
  }
  name = accepted;
  // Closes directly instead of through the base class's OnOK, so no further handling of the edit
  // text follows once name holds the accepted form.
  EndDialog(IDOK);
}

// ---- management ----

GL_MESSAGE_MAP(CCountManualManDlg, CDialog, [](MessageMapOf<CCountManualManDlg>& m) {
  m.Command(kManageRename, &CCountManualManDlg::Rename).Command(kManageRemove, &CCountManualManDlg::Remove);
})

CCountManualManDlg::CCountManualManDlg(CWinApp& profile, QWidget* parent) : CDialog(kDlgManage, parent), profile_(profile) {
  // Reads a separate list, so edits here do not touch the counting dialog's presets. The read
  // result is not reported, because the counting dialog does that when it opens.
  LoadCountManualPresets(profile, presets);
}

QTreeWidget* CCountManualManDlg::list() const { return ControlAs<QTreeWidget>(kManageList); }

BOOL CCountManualManDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  list()->setHeaderLabels({WToQt(i18n_string("ids_index")), WToQt(i18n_string("ids_name"))});
  // Rename and Remove act on the selected row, so their buttons follow the selection and are
  // usable while exactly one row is selected.
  QObject::connect(list(), &QTreeWidget::itemSelectionChanged, this, [this] {
    const bool one = list()->selectedItems().size() == 1;
    GetDlgItem(kManageRename).EnableWindow(one);
    GetDlgItem(kManageRemove).EnableWindow(one);
  });
  FillList();
  return TRUE;
}

// Rebuilds the rows in the order of presets, so a row's index is also its index in the vector; the
// number shown is one higher. The new rows start unselected, which is why both buttons are
// switched off at the end.
void CCountManualManDlg::FillList() {
  list()->clear();
  for (size_t i = 0; i < presets.size(); ++i)
    list()->addTopLevelItem(new QTreeWidgetItem({WToQt(Format(u"%u", static_cast<unsigned>(i + 1))), WToQt(presets[i].name)}));
  GetDlgItem(kManageRename).EnableWindow(FALSE);
  GetDlgItem(kManageRemove).EnableWindow(FALSE);
}

// Returns the index of the selected row, or -1 when there is none; Rename and Remove check for
// that before they use it as an index.
int CCountManualManDlg::selectedRow() const {
  const auto items = list()->selectedItems();
  return items.size() == 1 ? list()->indexOfTopLevelItem(items[0]) : -1;
}

void CCountManualManDlg::Rename() {
  const int row = selectedRow();
  if (row < 0) return;
  // The dialog keeps a reference to presets and not a copy, so the vector has to stay alive and
  // unchanged until DoModal returns. The new name is written after that.
  CCountManualNameDlg dlg(presets[static_cast<size_t>(row)].name, presets, this);
  if (dlg.DoModal() != IDOK) return;
  presets[static_cast<size_t>(row)].name = dlg.name;
  // Changing the text in place, instead of refilling the list, keeps the row selected and the
  // buttons usable.
  list()->topLevelItem(row)->setText(1, WToQt(dlg.name));
}

void CCountManualManDlg::Remove() {
  const int row = selectedRow();
  if (row < 0) return;
  // Later presets move up by one: after removing row 1 of four, the old row 2 is row 1 and shows
  // the number 2. The whole list is therefore refilled rather than a single row taken out.
  presets.erase(presets.begin() + row);
  FillList();
}

void CCountManualManDlg::OnOK() {
  // Stored before the dialog closes, because ManagePresets reads the profile again as soon as
  // DoModal returns IDOK.
  StoreCountManualPresets(profile_, presets);
  CDialog::OnOK();
}

// ---- the dialog ----

GL_MESSAGE_MAP(CCountManualDlg, CDialog, [](MessageMapOf<CCountManualDlg>& m) {
  // The preset and export buttons have no entry here: they open menus set up in OnInitDialog,
  // whose actions call the methods directly.
  m.Command(kAdd, &CCountManualDlg::OnAdd)
      .Command(kDelete, &CCountManualDlg::OnDelete)
      .Command(kReset, &CCountManualDlg::OnReset)
      .Command(kErase, &CCountManualDlg::OnErase)
      .Command(kShowSequence, &CCountManualDlg::OnShowSequence);
})

CCountManualDlg::CCountManualDlg(CScopeView& view, ClassList& viewList, CWinApp& profile)
    : CDialog(kDlgManual, &view), view_(&view), viewList_(&viewList), profile_(profile) {
  setProperty(CScopeView::kToolWindowProperty, true);
  model.Attach(viewList);
  model.showSequence = profile.GetProfileInt(kManualSection, u"showSeq", 0) != 0;
}

// Covers a dialog that is destroyed while still attached. After an earlier detach viewList_ is
// null and the call does nothing.
CCountManualDlg::~CCountManualDlg() { DetachFromView(); }

void CCountManualDlg::DetachFromView() {
  // A non-null viewList_ means attached, which makes a second call harmless. The view itself is
  // checked separately: view_ turns null when the view is destroyed, but the raw viewList_ would
  // not notice, so it is not followed in that case.
  if (!viewList_) return;
  CScopeView* v = view_.data();
  if (v) {
    model.Detach(*viewList_);
    v->viewport()->removeEventFilter(this);
    // The overlay's callback holds a pointer to this dialog. It has to be removed before the
    // dialog ends, or the view would call into a destroyed object at its next paint.
    v->SetToolOverlay({});
    v->viewport()->unsetCursor();
    v->viewport()->update();
  } else {
    // The view is gone with its list: the classes still become the last ones.
    CopyToLastCountClasses(model.classes);
  }
  viewList_ = nullptr;
}

QTreeWidget* CCountManualDlg::list() const { return ControlAs<QTreeWidget>(kList); }

BOOL CCountManualDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CheckDlgButton(kShowSequence, model.showSequence ? 1 : 0);
  // A stored entry that its digest refuses is not read; the user hears of it once here.
  if (LoadCountManualPresets(profile_, presets) == PresetRead::kBadDigest)
    AfxMessageBox(i18n_string("ids_presetdigest"), MB_OK | MB_ICONWARNING);
  QStringList headers;
  for (const char* k : {"ids_current", "ids_type", "ids_color", "ids_count", "ids_perct"}) headers << WToQt(i18n_string(k));
  list()->setHeaderLabels(headers);
  // Fixed columns, the class names take the rest: the five fit the list without a scroll bar.
  QHeaderView* header = list()->header();
  header->setStretchLastSection(false);
  const int widths[] = {50, 0, 50, 64, 64};
  for (int c = 0; c < 5; ++c) {
    header->setSectionResizeMode(c, c == 1 ? QHeaderView::Stretch : QHeaderView::Fixed);
    // Widths are given for 96 dpi and scaled to the screen: at 144 dpi 50 becomes 75 and 64
    // becomes 96. The 0 marks the stretching column, which gets no size of its own.
    if (widths[c]) header->resizeSection(c, MulDiv(widths[c], ScreenDpiX(), 96));
  }
  QObject::connect(list(), &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
    const int row = list()->indexOfTopLevelItem(item);
    // The list can have more rows than there are classes, as FillClassList goes by RowCount(), so
    // a click on such an extra row ends here.
    if (row < 0 || static_cast<size_t>(row) >= model.classes.size()) return;
    if (column == 2) {
      ShowColorPopup(static_cast<size_t>(row));
      return;
    }
    if (column != 0) return;
    model.ToggleCurrent(static_cast<size_t>(row));
    // The box is set from the model after the toggle, so it shows the erase state the model really
    // holds.
    CheckDlgButton(kErase, model.erase ? 1 : 0);
    // This deletes and recreates all rows, the clicked one included, so item must not be used
    // afterwards.
    refresh();
  });
  presetMenu_ = new QMenu(this);
  // Rebuilt at each opening, so the menu shows the present presets and knows whether saving is
  // possible.
  QObject::connect(presetMenu_, &QMenu::aboutToShow, this, [this] { buildPresetMenu(); });
  ControlAs<QPushButton>(kPreset)->setMenu(presetMenu_);
  exportMenu_ = new QMenu(this);
  exportMenu_->addAction(WToQt(i18n_string("ids_manualexportexcel")), this, [this] { ExportToExcel(); });
  exportMenu_->addAction(WToQt(i18n_string("ids_manualexportclipboard")), this, [this] { ExportToClipboard(); });
  exportMenu_->addAction(WToQt(i18n_string("ids_manualexportimage")), this, [this] { ExportToImage(); });
  ControlAs<QPushButton>(kExport)->setMenu(exportMenu_);
  // From here on the dialog receives the view's clicks and its marks are drawn; the constructor
  // has so far only attached the model.
  hookView();
  FillClassList();
  return TRUE;
}

void CCountManualDlg::hookView() {
  if (!view_) return;
  view_->viewport()->installEventFilter(this);
  // The marks go over the view's picture, through its own drawing.
  view_->SetToolOverlay([this](RenderTarget& rt, SolidColorBrush& brush, TextFormat* format) { drawMarks(rt, brush, format); });
}

void CCountManualDlg::AttachToView(CScopeView& view, ClassList& viewList) {
  if (view_ == &view) return;
  // The old view has to get its classes back before model.Attach takes the new list, and its
  // overlay and event filter go in the same step.
  DetachFromView();
  // The dialog goes with its view: it is a window of the view it counts on, where it was on the screen.
  const QPoint at = pos();
  // Changing the parent hides a widget, so the visible state is noted before and restored at the
  // end; the position is carried over in the same way.
  const bool shown = isVisible();
  // The flags are passed on explicitly, because setParent without them would turn the dialog from
  // a window of its own into a child widget inside the view.
  setParent(&view, windowFlags());
  move(at);
  view_ = &view;
  viewList_ = &viewList;
  model.Attach(viewList);
  hookView();
  FillClassList();
  if (shown) show();
  view.viewport()->update();
}

// Shows the whole model anew, with one row for each of RowCount(). Rows past the classes get texts
// but neither a check box nor a colour. Button states are set here too, so they are right after
// each refresh().
void CCountManualDlg::FillClassList() {
  QTreeWidget* l = list();
  l->clear();
  for (size_t r = 0; r < model.RowCount(); ++r) {
    auto* item = new QTreeWidgetItem;
    if (r < model.classes.size()) {
      item->setCheckState(0, static_cast<int>(r) == model.current ? Qt::Checked : Qt::Unchecked);
      // A COLORREF keeps red in the lowest byte, then green, then blue: 0x0000FF gives QColor(255,
      // 0, 0), which is red.
      const COLORREF c = model.classes[r].color;
      item->setBackground(2, QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)));
    }
    item->setText(1, WToQt(model.NameText(r)));
    item->setText(3, WToQt(model.CountText(r)));
    item->setText(4, WToQt(model.ShareText(r)));
    for (int c = 3; c <= 4; ++c) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    l->addTopLevelItem(item);
  }
  GetDlgItem(kExport).EnableWindow(!model.classes.empty());
  // Delete and Reset work on the current class and need one; Export takes the whole table and
  // needs at least one class.
  GetDlgItem(kDelete).EnableWindow(model.HasCurrent());
  GetDlgItem(kReset).EnableWindow(model.HasCurrent());
}

QMenu* CCountManualDlg::ColorPopup() const { return colorPopup_.data(); }

void CCountManualDlg::ShowColorPopup(size_t row) {
  // Tested before the row is looked at, so a click on another row's colour cell also just closes
  // the open pop-up.
  if (QMenu* open = colorPopup_.data(); open && open->isVisible()) {
    open->close();
    return;
  }
  if (row >= model.classes.size()) return;
  std::vector<COLORREF> colours;
  for (size_t i = 0; i < 20; ++i) colours.push_back(DefaultClassColor(i));
  // The pop-up's callbacks run after this method has returned, so the row is kept in a member.
  // They check it against the classes again, as the list may have become shorter by then.
  colorRow_ = row;
  QMenu* popup = MakeColorPopup(
      this, colours, 5, [this] { return colorRow_ < model.classes.size() ? model.classes[colorRow_].color : 0; },
      [this](COLORREF c) {
        // The automatic entry is the row's default colour.
        if (colorRow_ < model.classes.size() && model.SetColor(colorRow_, c == CColorButton::kAutomatic ? -1 : static_cast<int>(c)))
          refresh();
      });
  // The menu deletes itself on closing. colorPopup_ is a QPointer and turns null with it, so
  // neither the test at the top nor ColorPopup() meets a dead menu.
  popup->setAttribute(Qt::WA_DeleteOnClose);
  colorPopup_ = popup;
  QTreeWidget* l = list();
  // The cell's rectangle is relative to the list's viewport, not to the list with its header, so
  // the viewport has to do the mapping to screen coordinates.
  const QRect cell = l->visualRect(l->model()->index(static_cast<int>(row), 2));
  popup->popup(l->viewport()->mapToGlobal(cell.bottomLeft()));
}

// The common last step after a change to the model: list, buttons and marks are brought up to date
// together. Without a view just the list is rebuilt.
void CCountManualDlg::refresh() {
  FillClassList();
  if (view_) view_->viewport()->update();
}

void CCountManualDlg::OnAdd() {
  CCountManualAddDlg dlg(model.classes.size(), profile_, this);
  if (dlg.DoModal() != IDOK) return;
  model.Add(dlg.added);
  refresh();
}

void CCountManualDlg::OnDelete() {
  model.DeleteCurrent();
  refresh();
}

void CCountManualDlg::OnReset() {
  model.ResetCurrent();
  refresh();
}

void CCountManualDlg::OnErase() {
  model.SetErase(IsDlgButtonChecked(kErase) != 0);
  refresh();
}

QCursor CCountManualDlg::MarkCursor() {
  QPixmap p(32, 32);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  // Each shape is drawn twice, first 3 wide in white, then 1 wide in black. About one pixel of
  // white remains on both sides, so the cursor can be seen on dark and on bright images. The order
  // must stay, or the white would cover the black.
  for (const auto& [colour, width] : {std::pair{QColor(Qt::white), 3.0}, std::pair{QColor(Qt::black), 1.0}}) {
    g.setPen(QPen(colour, width));
    g.drawLine(QPointF(16, 2), QPointF(16, 11));
    g.drawLine(QPointF(16, 21), QPointF(16, 30));
    g.drawLine(QPointF(2, 16), QPointF(11, 16));
    g.drawLine(QPointF(21, 16), QPointF(30, 16));
    g.drawEllipse(QPointF(16, 16), 5, 5);
  }
  return QCursor(p, 16, 16);
}

QCursor CCountManualDlg::EraseCursor() {
  QPixmap p(32, 32);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  // A tilted eraser whose white end is the hot spot.
  const QPolygonF body({QPointF(2, 22), QPointF(16, 8), QPointF(24, 16), QPointF(10, 30)});
  g.setPen(QPen(Qt::black, 1));
  g.setBrush(QColor(255, 160, 180));
  g.drawPolygon(body);
  g.setBrush(Qt::white);
  // Drawn after the body and over its lower end, so the order of the two polygons matters.
  g.drawPolygon(QPolygonF({QPointF(2, 22), QPointF(6, 18), QPointF(14, 26), QPointF(10, 30)}));
  // The hot spot is the middle of the white end's outer edge from (2, 22) to (10, 30): (2 + 10) /
  // 2 = 6 and (22 + 30) / 2 = 26. It has to move along if the shape is changed.
  return QCursor(p, 6, 26);
}

// Erase mode comes before a current class; with neither, the viewport gets back its normal cursor.
// This runs from eventFilter on mouse moves and on entering, so a change of mode shows at the next
// such event.
void CCountManualDlg::followCursor(QWidget* viewport) {
  if (model.erase)
    viewport->setCursor(EraseCursor());
  else if (model.HasCurrent())
    viewport->setCursor(MarkCursor());
  else
    viewport->unsetCursor();
}

void CCountManualDlg::OnShowSequence() {
  model.showSequence = IsDlgButtonChecked(kShowSequence) != 0;
  // Stored at once and not on closing, so the next counting dialog starts with this choice. The
  // list does not depend on it, so a repaint of the view is enough.
  profile_.WriteProfileInt(kManualSection, u"showSeq", model.showSequence ? 1 : 0);
  if (view_) view_->viewport()->update();
}

void CCountManualDlg::buildPresetMenu() {
  presetMenu_->clear();
  QAction* save = presetMenu_->addAction(WToQt(i18n_string("ids_presetsave")), this, [this] { SavePreset(); });
  // SavePreset checks the same two conditions again, since it is public and can be called without
  // this menu.
  save->setEnabled(!model.classes.empty() && presets.size() < kMaxPresets);
  presetMenu_->addAction(WToQt(i18n_string("ids_presetmanage")), this, [this] { ManagePresets(); });
  presetMenu_->addSeparator();
  // Each action keeps the preset's index, not the preset. This works because the menu is rebuilt
  // before it is shown, and LoadPreset still checks the range.
  for (size_t i = 0; i < presets.size(); ++i)
    presetMenu_->addAction(WToQt(MenuText(presets[i].name)), this, [this, i] { LoadPreset(i); });
}

void CCountManualDlg::SavePreset() {
  if (presets.size() >= kMaxPresets || model.classes.empty()) return;
  CCountManualNameDlg dlg(u"", presets, this);
  if (dlg.DoModal() != IDOK) return;
  presets.push_back(model.MakePreset(dlg.name));
  // The full list is written right away, so a saved preset does not depend on how the counting
  // dialog is closed.
  StoreCountManualPresets(profile_, presets);
}

void CCountManualDlg::LoadPreset(size_t index) {
  if (index >= presets.size()) return;
  model.LoadPreset(presets[index]);
  refresh();
}

void CCountManualDlg::ManagePresets() {
  CCountManualManDlg dlg(profile_, this);
  if (dlg.DoModal() != IDOK) return;
  // The management dialog edited its own list and stored it, so this one is emptied and read again
  // from the profile. On Cancel it is left as it was.
  presets.clear();
  LoadCountManualPresets(profile_, presets);
}

void CCountManualDlg::ExportToClipboard() {
  if (model.classes.empty()) return;
  const WString text = model.ClipboardText();
  CopyTextToClipboard(text.c_str(), this);
}

void CCountManualDlg::ExportToExcel() {
  if (model.classes.empty()) return;
  // Override cursors are stacked, so this call needs its matching restore below; a return added in
  // between would leave the wait cursor on. The restore comes before ReportOutcome, so that the
  // outcome is reported with the normal cursor.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  workbook::Workbook book;
  const auto table = model.Table();
  // Table rows are expected to have at least three entries. Empty ones are skipped, and their
  // cells are not written.
  for (size_t r = 0; r < table.size(); ++r)
    for (size_t c = 0; c < 3; ++c)
      if (!table[r][c].empty()) book.Text(static_cast<uint32_t>(r), static_cast<uint16_t>(c), table[r][c]);
  book.FitColumns();
  const workbook::ExportOutcome outcome = workbook::SaveAndOpen(book, u"manual-count");
  QApplication::restoreOverrideCursor();
  workbook::ReportOutcome(outcome);
}

// Records the marks in a display list, replays them onto a copy of the picture and opens the
// result as a new image. Cancel, a failed conversion or a failed window all end in false.
bool CCountManualDlg::ExportToImage() {
  CScopeView* v = view_.data();
  if (model.classes.empty() || !v || !v->HasImage()) return false;
  const BITMAPINFOHEADER source = *DibHeader(v->Image());
  // A bitmap stored from top to bottom has a negative height, so -600 has to be taken as 600 rows.
  CManualCountExportDlg dlg(std::abs(source.biHeight), profile_, this);
  if (dlg.DoModal() != IDOK) return false;
  // A copy of the view's picture: the view's own image and header stay as they are.
  QImage picture = DibToQImage(v->Image()).convertToFormat(QImage::Format_RGB32);
  if (picture.isNull()) return false;
  DisplayList marks;
  // The marks are recorded at 96 dpi with origin (0, 0) and scale 1:1, so the view's zoom and
  // scroll position have no influence on the exported image.
  CDC dc(&marks, 96, 96);
  model.DrawMarks(dc, POINT{0, 0}, 1, 1, export_options::FontWeightOf(dlg.options.weight), dlg.options.sizePercent, 96, 96,
                  QtToW(QApplication::font().family()));
  {
    // The block ends the painter before picture is converted below, so all drawing is finished by
    // then.
    QPainter p(&picture);
    marks.Render(p);
  }
  PackedDib out = QImageToDib(picture.convertToFormat(QImage::Format_RGB888));
  CScopeApp* app = theApp();
  if (!out || !app) return false;
  // The marks are drawn at the picture's own scale, so the source's pixel density still holds. It
  // is copied into the new header, and the view's info and resolution go along in args.
  out.header()->biXPelsPerMeter = source.biXPelsPerMeter;
  out.header()->biYPelsPerMeter = source.biYPelsPerMeter;
  auto args = std::make_unique<NewImageArgs>();
  args->info = v->Info();
  args->scale = v->resolution();
  return app->NewImageFrame(std::move(out), std::move(*args)) != nullptr;
}

// Takes a point in the viewport's coordinates and erases or adds a mark there, depending on the
// mode. refresh() runs only when the model reports a change, so a click without effect does not
// rebuild the list.
void CCountManualDlg::ClickAt(POINT client) {
  if (!view_) return;
  if (model.erase) {
    const ViewGeometry g = view_->Geometry();
    // Erasing compares on the screen and not in the image: the callback maps image points to
    // client points with the view's present geometry.
    if (model.EraseAt(client, [&](POINT p) {
          const QPointF c = g.ImageToClient(QPointF(p.x, p.y));
          return POINT{static_cast<LONG>(c.x()), static_cast<LONG>(c.y())};
        }, ScreenDpiX()))
      refresh();
    return;
  }
  // ClientToImage converts its argument in place, so it works on a copy. If it returns false, no
  // mark is added.
  POINT image = client;
  if (!view_->ClientToImage(image)) return;
  if (model.AddMark(image)) refresh();
}

// Called by the view through the overlay while it paints. Origin and zoom are taken from the
// view's geometry each time, so the marks follow scrolling and zooming. It must not call
// refresh(), which would request another repaint from within the paint.
void CCountManualDlg::drawMarks(RenderTarget& rt, SolidColorBrush& brush, TextFormat* format) const {
  if (!view_) return;
  const ViewGeometry g = view_->Geometry();
  const QPointF origin = g.ImageToClient(QPointF(0, 0));
  model.DrawMarksD2D(rt, brush, format, POINT{static_cast<LONG>(origin.x()), static_cast<LONG>(origin.y())},
                     g.zoom.numerator, g.zoom.denominator, ScreenDpiX(), ScreenDpiY());
}

bool CCountManualDlg::eventFilter(QObject* watched, QEvent* event) {
  auto* viewport = qobject_cast<QWidget*>(watched);
  // Events of other objects, or those arriving after the view is gone, go to the base class.
  // Returning true below keeps an event from the view; returning false lets it through.
  if (!view_ || !viewport || viewport != view_->viewport()) return CDialog::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonPress) {
    auto* m = static_cast<QMouseEvent*>(event);
    if (m->button() != Qt::LeftButton) return false;
    ClickAt(POINT{m->pos().x(), m->pos().y()});
    return true;  // other clicks of the view are not handled while the dialog is attached
  }
  // The move itself is passed on, so the view still handles it; just the cursor is set on the way.
  if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) followCursor(viewport);
  return false;
}

}  // namespace count
