/*
 * Runs a two-page property sheet that arranges chosen images on pages and posts each drawn page to
 * the main window. The image page edits the shared selection and refits the grid, which lives on
 * the parameters page along with the apply flag. Edits on the parameters page go to its members,
 * and texts, spacing and page size also go to the kept settings. RenderInput joins both: kept
 * settings from there, grid, auto flag and font from the members. Drawing is started from the
 * image page's OnApply alone, and only while the apply flag is set.
 */
#include "compose/page_layout.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QPageSetupDialog>
#include <QPrinter>

#include <cmath>

#include "i18n/i18n.h"
#include "platform/message.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "view/print.h"
#include "view/scope_view.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace compose {

namespace {

constexpr int kDlgImgList = 106, kDlgPageset = 107;
// The dialog template and the ImagePageLists object both take this id set, so the controls that
// are built are the ones looked up later.
constexpr ImagePageLists::Ids kIds = kImagePickerIds;
constexpr int kAdd = kIds.add, kAddAll = kIds.addAll, kRemove = kIds.remove, kClear = kIds.clear;
constexpr int kTitle = 1513, kFooter = 1514, kRows = 1502, kColumns = 1503, kAuto = 1504, kRowSpacing = 1515,
              kColSpacing = 1516, kFontLabel = 1512, kFontButton = 1074, kDefaultSize = 1507, kPrinterSize = 1508,
              kWidth = 1505, kHeight = 1506, kPaper = 1510, kChange = 1509, kQuarter = 1511;

// The function-local static holds the one replaceable dialog function; SetMosaicPageSetup assigns
// through the returned reference. The default edits the printer that ViewPrinter returns by
// reference, so an accepted setup stays on that object.
MosaicPageSetupFn& pageSetup() {
  static MosaicPageSetupFn fn = [](QWidget* parent) -> std::optional<MosaicPaperChoice> {
    QPrinter& printer = ViewPrinter();
    QPageSetupDialog dlg(&printer, parent);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    // fullRect covers the whole sheet including margins. Inches become whole thousandths by
    // truncation: 8.2677 inches gives 8267.
    const QRectF paper = printer.pageLayout().fullRect(QPageLayout::Inch);
    return MosaicPaperChoice{static_cast<int>(paper.width() * 1000), static_cast<int>(paper.height() * 1000),
                             printer.resolution(), printer.resolution()};
  };
  return fn;
}

// The menu font with a height of 16 units.
QFont pageFont() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  f.setPixelSize(16);
  return f;
}

// A QFont sized in pixels reports a point size of -1, so its points are worked out at 96 dots per
// inch. The 16 pixel page font gives 16 * 72 / 96 = 12; 17 pixels gives 12.75, shown as 13.
WString fontText(const QFont& f) {
  const int points = f.pointSizeF() > 0 ? static_cast<int>(std::ceil(f.pointSizeF())) : static_cast<int>(std::ceil(f.pixelSize() * 72.0 / 96.0));
  return Format(u"%s  %d", QtToW(f.family()), points);
}

}  // namespace

void SetMosaicPageSetup(MosaicPageSetupFn fn) { pageSetup() = std::move(fn); }

void RegisterPageLayoutResources() {
  RegisterDialogTemplate({kDlgImgList, "IDD_PROPPAGE_MOSAICMEDIUM", u"Image List", [](DialogBuilder& b) {
                            BuildImagePicker(b, kImagePickerIds);
                          }});
  RegisterDialogTemplate({kDlgPageset, "IDD_PROPPAGE_MOSAICSET", u"Parameters", [](DialogBuilder& b) {
                            b.Field(u"Title", b.Edit(kTitle));
                            b.Field(u"Footer", b.Edit(kFooter));
                            b.BeginGroup(-1, u"Arrangement");
                            b.BeginRow();
                            b.Field(u"Rows", b.Edit(kRows));
                            b.Field(u"Columns", b.Edit(kColumns));
                            b.Check(kAuto, u"Auto");
                            b.EndRow();
                            b.BeginRow();
                            b.Field(u"Row spacing", b.Edit(kRowSpacing));
                            b.Field(u"Col spacing", b.Edit(kColSpacing));
                            b.EndRow();
                            b.BeginRow();
                            b.Label(kFontLabel, u"System font");
                            b.Stretch();
                            b.Button(kFontButton, u"Font...");
                            b.EndRow();
                            b.EndGroup();
                            b.BeginGroup(-1, u"Page Size");
                            b.Radio(kDefaultSize, u"Default size", true);
                            b.Radio(kPrinterSize, u"Use printer's size");
                            b.BeginRow();
                            b.Field(u"Width", b.Edit(kWidth));
                            b.Field(u"Height", b.Edit(kHeight));
                            b.EndRow();
                            b.BeginRow();
                            // Starting text only, in thousandths of an inch; OnChange overwrites
                            // it with the chosen paper in the same form.
                            b.Label(kPaper, u"8267 x 11692");
                            b.Stretch();
                            b.Button(kChange, u"Change...");
                            b.EndRow();
                            b.Check(kQuarter, u"Use 1/4 Size");
                            b.EndGroup();
                          }});
}

// ---- image list page ----

CPageImgList::CPageImgList(CMosaicSheet& sheet)
    : CPropertyPage(kDlgImgList, i18n_string("ids_mosaicimage")),
      lists(*this, kIds, sheet.selection, nullptr),
      sheet_(sheet) {}

BOOL CPageImgList::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  connect(ControlAs<QPushButton>(kAdd), &QPushButton::clicked, this, [this] {
    lists.AddSelected();
    changed(true, false);
  });
  connect(ControlAs<QPushButton>(kAddAll), &QPushButton::clicked, this, [this] {
    lists.AddAll();
    changed(false, false);
  });
  connect(ControlAs<QPushButton>(kRemove), &QPushButton::clicked, this, [this] {
    // With nothing marked the click ends here, so it neither refits the grid nor raises the apply
    // flag.
    if (lists.Selected()->count() == 0 || lists.Selected()->selectedItems().isEmpty()) return;
    lists.RemoveSelected();
    changed(false, false);
  });
  connect(ControlAs<QPushButton>(kClear), &QPushButton::clicked, this, [this] {
    lists.ClearAll();
    changed(false, true);
  });
  lists.Init();
  if (lists.Available()->count() > 1) lists.Available()->item(1)->setSelected(true);
  return TRUE;
}

// Follows every change of the selection. Clearing resets the grid to 1 x 1; otherwise the grid is
// refitted to the image count if Auto is on or autoAlways is set. "Add" passes autoAlways, so it
// replaces a grid typed by hand, while "add all" and "remove" leave such a grid alone.
void CPageImgList::changed(bool autoAlways, bool clear) {
  CPagePageset& p = sheet_.params;
  const int n = static_cast<int>(sheet_.selection.selected().size());
  if (clear) {
    p.columns = p.rows = 1;
  } else if (autoAlways || p.autoGrid) {
    const MosaicGrid g = AutoMosaicGrid(n);
    p.columns = g.columns;
    p.rows = g.rows;
  }
  p.ShowGrid();
  p.applyFlag = n > 0 ? 1 : 0;
  SetModified(p.applyFlag);
  lists.Update();
}

// Returning FALSE keeps the sheet open, and the flag stays set after a failed Compose so that
// Apply can be tried again. With the flag at 0, OK closes without drawing the same pages a second
// time.
BOOL CPageImgList::OnApply() {
  CPagePageset& p = sheet_.params;
  if (p.applyFlag && !sheet_.selection.selected().empty()) {
    if (!sheet_.Compose()) return FALSE;
    p.applyFlag = 0;
    SetModified(FALSE);
  }
  return CPropertyPage::OnApply();
}

// ---- parameters page ----

CPagePageset::CPagePageset(CMosaicSheet& sheet)
    : CPropertyPage(kDlgPageset, i18n_string("ids_mosaicpar")), font(pageFont()), sheet_(sheet) {
  // The kept page size seeds both the current size and the remembered printer size, matching the
  // printer radio button that OnInitDialog checks.
  const MosaicKept& k = KeptMosaicSettings();
  width = printerWidth = k.pageWidth;
  height = printerHeight = k.pageHeight;
}

// Each range check must directly follow the exchange of its own edit, because it refers to the
// control exchanged last.
void CPagePageset::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, kTitle, title);
  DDX_Text(dx, kFooter, footer);
  DDX_Text(dx, kRows, rows);
  DDV_MinMaxInt(dx, rows, 1, kMosaicGridMax);
  DDX_Text(dx, kColumns, columns);
  DDV_MinMaxInt(dx, columns, 1, kMosaicGridMax);
  DDX_Text(dx, kRowSpacing, rowSpacing);
  DDX_Text(dx, kColSpacing, colSpacing);
  DDX_Text(dx, kWidth, width);
  DDX_Text(dx, kHeight, height);
}

BOOL CPagePageset::OnInitDialog() {
  filling_ = true;
  CPropertyPage::OnInitDialog();
  UpdateData(FALSE);
  filling_ = false;
  for (int id : {kRows, kColumns, kWidth, kHeight}) GetDlgItem(id).EnableWindow(FALSE);
  // OnAuto and OnQuarter flip their members instead of reading the boxes, so the boxes must start
  // out checked like autoGrid and quarter, which start at 1.
  CheckDlgButton(kAuto, 1);
  CheckDlgButton(kQuarter, 1);
  CheckRadioButton(kDefaultSize, kPrinterSize, kPrinterSize);
  SetDlgItemText(kFontLabel, fontText(font));
  for (int id : {kTitle, kFooter, kRowSpacing, kColSpacing, kWidth, kHeight, kRows, kColumns})
    connect(ControlAs<QLineEdit>(id), &QLineEdit::textChanged, this, [this, id] {
      // QLineEdit emits textChanged for text set by code as well, hence the filling_ guard around
      // the programmatic updates.
      if (!filling_) readBack(id);
    });
  connect(ControlAs<QAbstractButton>(kAuto), &QAbstractButton::clicked, this, [this] { OnAuto(); });
  connect(ControlAs<QAbstractButton>(kDefaultSize), &QAbstractButton::clicked, this, [this] { OnDefaultSize(); });
  connect(ControlAs<QAbstractButton>(kPrinterSize), &QAbstractButton::clicked, this, [this] { OnPrinterSize(); });
  connect(ControlAs<QAbstractButton>(kChange), &QAbstractButton::clicked, this, [this] { OnChange(); });
  connect(ControlAs<QAbstractButton>(kQuarter), &QAbstractButton::clicked, this, [this] { OnQuarter(); });
  connect(ControlAs<QAbstractButton>(kFontButton), &QAbstractButton::clicked, this, [this] { OnFont(); });
  return TRUE;
}

// Can be called before this page has been created; the members then wait for UpdateData in
// OnInitDialog.
void CPagePageset::ShowGrid() {
  if (!Control(kRows)) return;
  // Without the guard, writing Rows would run readBack while Columns still shows its old number.
  // Going from 2 x 2 to 3 columns and 4 rows, the old 2 would be read back over the new 3.
  filling_ = true;
  SetDlgItemInt(kRows, rows);
  SetDlgItemInt(kColumns, columns);
  filling_ = false;
}

void CPagePageset::Changed() {
  applyFlag = sheet_.selection.selected().empty() ? 0 : 1;
  SetModified(applyFlag);
}

// Reads all edits into the members but stores just the edited one in the kept settings. If the
// exchange fails, nothing is kept and the apply flag is untouched. Rows and Columns fall to the
// default case because RenderInput takes the grid from the members.
void CPagePageset::readBack(int edited) {
  if (!UpdateData(TRUE)) return;
  MosaicKept& k = KeptMosaicSettings();
  // Texts longer than the kept buffers are cut.
  switch (edited) {
    case kTitle: k.title = title = CapMosaicTitle(title); break;
    case kFooter: k.footer = footer = CapMosaicFooter(footer); break;
    case kRowSpacing: k.rowSpacing = rowSpacing; break;
    case kColSpacing: k.colSpacing = colSpacing; break;
    case kWidth: k.pageWidth = width; break;
    case kHeight: k.pageHeight = height; break;
    default: break;
  }
  Changed();
}

// Switching Auto off keeps the last computed grid as the starting point for typing; switching it
// on discards typed numbers.
void CPagePageset::OnAuto() {
  autoGrid = !autoGrid;
  GetDlgItem(kRows).EnableWindow(!autoGrid);
  GetDlgItem(kColumns).EnableWindow(!autoGrid);
  if (autoGrid) {
    const MosaicGrid g = AutoMosaicGrid(static_cast<int>(sheet_.selection.selected().size()));
    columns = g.columns;
    rows = g.rows;
    ShowGrid();
  }
  Changed();
}

// printerWidth and printerHeight are left alone here, so OnPrinterSize can bring the printer's
// size back later. Width and Height become editable, and typed values reach the kept settings
// through readBack.
void CPagePageset::OnDefaultSize() {
  MosaicKept& k = KeptMosaicSettings();
  height = k.pageHeight = 1280;
  width = k.pageWidth = 1024;
  filling_ = true;
  SetDlgItemInt(kWidth, width);
  SetDlgItemInt(kHeight, height);
  filling_ = false;
  GetDlgItem(kChange).EnableWindow(FALSE);
  GetDlgItem(kQuarter).EnableWindow(FALSE);
  GetDlgItem(kWidth).EnableWindow(TRUE);
  GetDlgItem(kHeight).EnableWindow(TRUE);
  Changed();
}

// Replaces any typed size with the remembered printer size and locks the edits, since that size
// now changes only through "Change..." and the quarter box.
void CPagePageset::OnPrinterSize() {
  MosaicKept& k = KeptMosaicSettings();
  height = k.pageHeight = printerHeight;
  width = k.pageWidth = printerWidth;
  filling_ = true;
  SetDlgItemInt(kWidth, width);
  SetDlgItemInt(kHeight, height);
  filling_ = false;
  GetDlgItem(kWidth).EnableWindow(FALSE);
  GetDlgItem(kHeight).EnableWindow(FALSE);
  GetDlgItem(kChange).EnableWindow(TRUE);
  GetDlgItem(kQuarter).EnableWindow(TRUE);
  Changed();
}

void CPagePageset::OnChange() {
  const std::optional<MosaicPaperChoice> c = pageSetup()(this);
  if (c) {
    // The quarter state goes into the calculation, so the stored printer size already agrees with
    // the box and OnQuarter can toggle from it.
    const MosaicSize s = PrinterPageSize(c->paperWidth, c->paperHeight, c->dpiX, c->dpiY, quarter != 0);
    MosaicKept& k = KeptMosaicSettings();
    width = printerWidth = k.pageWidth = s.width;
    height = printerHeight = k.pageHeight = s.height;
    filling_ = true;
    SetDlgItemInt(kWidth, width);
    SetDlgItemInt(kHeight, height);
    filling_ = false;
    SetDlgItemText(kPaper, Format(u"%d x %d", c->paperWidth, c->paperHeight));
  }
  Changed();
}

void CPagePageset::OnQuarter() {
  // ToggleQuarter receives the state before the click; quarter is flipped only after the size has
  // been converted, and that order must stay.
  const MosaicSize s = ToggleQuarter({printerWidth, printerHeight}, quarter != 0);
  printerWidth = s.width;
  printerHeight = s.height;
  MosaicKept& k = KeptMosaicSettings();
  width = k.pageWidth = printerWidth;
  height = k.pageHeight = printerHeight;
  filling_ = true;
  SetDlgItemInt(kWidth, width);
  SetDlgItemInt(kHeight, height);
  filling_ = false;
  quarter = !quarter;
  Changed();
}

// The font is stored only in this page's member, where RenderInput picks it up; it is not written
// to the kept settings.
void CPagePageset::OnFont() {
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, font, this);
  if (ok) {
    font = chosen;
    SetDlgItemText(kFontLabel, fontText(font));
  }
  Changed();
}

// ---- the sheet ----

MosaicData::MosaicData(std::vector<ImageSourceRef> sources) : selection(EntriesOf(sources, true), {false, false}) {}

MosaicPages::MosaicPages(CMosaicSheet& s) : list(s), params(s) {}

// The base order matters: the selection must exist before the pages, because the image page's
// constructor already uses sheet.selection. CPropertySheet is built last, so page constructors
// must not use the sheet as a window.
CMosaicSheet::CMosaicSheet(std::vector<ImageSourceRef> sources, QWidget* parent)
    : MosaicData(std::move(sources)), MosaicPages(*this), CPropertySheet(i18n_string("ids_mosaicimages"), parent) {
  AddPage(&list);
  AddPage(&params);
}

MosaicRenderInput CMosaicSheet::RenderInput() const {
  MosaicRenderInput in;
  for (const ImageListEntry& e : selection.selected()) in.entries.push_back({e.name, e.image()});
  in.kept = KeptMosaicSettings();
  in.autoGrid = params.autoGrid != 0;
  in.grid = {params.columns, params.rows};
  in.font = params.font;
  return in;
}

bool CMosaicSheet::Compose() {
  const MosaicRenderInput in = RenderInput();
  // The layout is computed before any drawing, so a page size that is too small is reported
  // without a single page having been posted.
  const MosaicLayout layout = LayoutOf(in);
  if (layout.tooSmall) {
    AfxMessageBox(i18n_string("ids_mosaictoosmall"), MB_OK | MB_ICONWARNING);
    return false;
  }
  CScopeApp* app = theApp();
  HWND main = app && app->MainFrame() ? app->MainFrame()->m_hWnd : nullptr;
  const int made = ComposeMosaicPages(in, [main](PackedDib page) {
    // The page moves into the message payload and is posted, so Compose does not wait for the
    // image window to open. A refused post is reported back as false.
    return ::PostMessage(main, ::ids::kMsgPageDib, 0, 0, MakePayload(std::move(page))) != FALSE;
  });
  // Fewer pages than the layout planned counts as failure and leaves the apply flag set.
  if (made < static_cast<int>(layout.pages.size())) {
    AfxMessageBox(i18n_string("ids_memory"), MB_OK | MB_ICONWARNING);
    return false;
  }
  // Both pages' flags are spent by one composing.
  params.applyFlag = 0;
  return true;
}

void RunPageLayout(CScopeApp& app, const std::vector<CScopeView*>& views) {
  std::vector<ImageSourceRef> sources;
  // A live-mode view that is still running answers false to HasImage and drops out here. If no
  // view qualifies the sheet still opens, with the apply flag at 0.
  for (CScopeView* v : views)
    if (v && v->HasImage() && !v->IsHighBitRgb()) sources.push_back({v->path.empty() ? v->title : v->path, v->ImageSlot(), 0});
  CMosaicSheet sheet(std::move(sources), app.MainFrame());
  sheet.DoModal();
}

}  // namespace compose
