/*
 * Turns a line of known real length into a resolution in pixels per metre and keeps it in the
 * application's calibration table. The view's line arrives through SetLine, and FormatResult gives
 * the text that goes with it when DrawCalibrationLineD2D draws the line. Adding, choosing,
 * deleting and importing each change the table or its current index and then call applyCurrent,
 * which saves the table, passes the value to the view, fills the list again and notifies the live
 * frame. RegisterCalibrateResources supplies the dialog and menu templates that OnInitDialog
 * completes.
 */
#include "view/calibrate_dlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "i18n/i18n.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "view/magn.h"
#include "platform/d2d.h"
#include "platform/dpi.h"
#include "widgets/filedlg.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

using namespace calib;

namespace {

// The row in the unit list is the index into both arrays, so the names here, the factors in
// kMetres and kUnitCount must change together.
const char16_t* const kUnits[] = {u"nm", u"µm", u"mm", u"cm", u"m", u"in"};
constexpr double kMetres[] = {1e-9, 1e-6, 1e-3, 1e-2, 1, 0.0254};
constexpr int kUnitCount = 6;
const WString kMagnFilter = u"Calibration File (*.magn)|*.magn|All Files (*.*)|*.*||";

MenuItem item(UINT id, const char16_t* text) { return MenuItem{id, text, {}}; }

}  // namespace

// An index out of range, such as the -1 of a combo box with nothing chosen, gives 0, which
// AddEntry refuses as a length.
double calib::MetresPerUnit(int i) { return i >= 0 && i < kUnitCount ? kMetres[i] : 0; }

void calib::RegisterCalibrateResources() {
  RegisterMenuTemplate({kMenuCalibrate,
                        {MenuItem::Popup(u"&Table", {item(kCmdImport, u"&Import..."), item(kCmdExport, u"&Export...")})}});
  RegisterDialogTemplate({kDlgCalibrate, "IDD_CALIBRATE", u"Calibrate", [](DialogBuilder& b) {
                            b.Field(u"Line length (pixels):", b.Edit(kPixels, true));
                            b.BeginRow();
                            b.Field(u"&Real length:", b.Edit(kLength));
                            QComboBox* unit = b.Combo(kUnit);
                            // Added in array order, as AddEntry passes the chosen row straight to
                            // MetresPerUnit.
                            for (const char16_t* u : kUnits) unit->addItem(WToQt(u));
                            b.EndRow();
                            b.Field(u"&Name:", b.Edit(kName));
                            b.BeginRow();
                            b.Stretch();
                            b.Button(kAdd, u"&Add", true);
                            b.EndRow();
                            b.BeginGroup(IDC_STATIC, u"Calibrations");
                            b.BeginRow();
                            b.Combo(kEntries)->setMinimumWidth(180);
                            b.Button(kDelete, u"&Delete");
                            b.EndRow();
                            b.Check(kEndPoints, u"&End-point lines");
                            b.EndGroup();
                            b.BeginRow();
                            auto* menu = new QToolButton;
                            menu->setText(QStringLiteral("Table"));
                            menu->setProperty("i18nText", QStringLiteral("&Table"));
                            menu->setPopupMode(QToolButton::InstantPopup);
                            b.Custom(kMenuButton, menu);
                            b.Stretch();
                            b.Button(IDCANCEL, u"Close");
                            b.EndRow();
                          }});
}

// An edit of the length and a change of unit share one handler, since both call for the same
// repaint. The import and export commands arrive from the popup menu that OnInitDialog builds.
GL_MESSAGE_MAP(CCalibrateDlg, CDialog, [](MessageMapOf<CCalibrateDlg>& m) {
  m.Command(kAdd, &CCalibrateDlg::OnAdd)
      .Notify(kEntries, CBN_SELCHANGE, &CCalibrateDlg::OnEntryChange)
      .Command(kDelete, &CCalibrateDlg::OnDelete)
      .Command(kEndPoints, &CCalibrateDlg::OnEndPoints)
      .Notify(kLength, EN_CHANGE, &CCalibrateDlg::OnLengthChange)
      .Notify(kUnit, CBN_SELCHANGE, &CCalibrateDlg::OnLengthChange)
      .Command(kCmdImport, &CCalibrateDlg::OnImport)
      .Command(kCmdExport, &CCalibrateDlg::OnExport);
})

CCalibrateDlg::CCalibrateDlg(QWidget& owner, QWidget& surface, std::function<void(double)> setResolution)
    : CDialog(kDlgCalibrate, &owner), surface_(surface), setResolution_(std::move(setResolution)) {
  // Qt keeps a tool window above its parent, so the dialog stays in sight while the user works in
  // the view.
  setWindowFlag(Qt::Tool, true);
}

CCalibrateDlg::~CCalibrateDlg() = default;

BOOL CCalibrateDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (auto* button = ControlAs<QToolButton>(kMenuButton)) {
    auto* menu = new QMenu(button);
    if (const MenuTemplate* t = FindMenuTemplate(kMenuCalibrate); t && !t->popups.empty()) {
      CCalibrateDlg* self = this;
      // A chosen id is sent to the dialog as WM_COMMAND, so it reaches OnImport or OnExport
      // through the message map.
      BuildMenu(menu, t->popups.front().children, nullptr, [self](UINT id) { ::SendMessage(self->m_hWnd, WM_COMMAND, id, 0); });  // forwards the menu's
      i18n_menu(menu);
    }
    button->setMenu(menu);
  }
  // Row 1 of kUnits is µm.
  if (auto* unit = ControlAs<QComboBox>(kUnit)) unit->setCurrentIndex(1);
  CScopeApp* app = theApp();
  CheckDlgButton(kEndPoints, app && app->endPoint ? BST_CHECKED : BST_UNCHECKED);
  fillEntries();
  // SetLine may have run before the controls existed and then kept just the points; this call
  // writes their length into the field.
  SetLine(a_, b_);
  return TRUE;
}

// Rebuilds the list from the table. Free slots are left out, so row numbers differ from table
// indexes and each row carries its index as item data: with slots 0 and 3 in use, rows 1 and 2
// carry 0 and 3. Row 0 carries -1, for no calibration.
void CCalibrateDlg::fillEntries() {
  auto* box = ControlAs<QComboBox>(kEntries);
  CScopeApp* app = theApp();
  if (!box || !app) return;
  // Without the blocker, clearing and filling would report selection changes, and OnEntryChange
  // would lead through applyCurrent back into this method.
  const QSignalBlocker quiet(box);
  box->clear();
  box->addItem(WToQt(i18n_string("ids_pixel")), -1);
  for (int i = 0; i < CalibrationTable::kEntries; ++i) {
    const CalibrationEntry& e = app->calibration.entries[static_cast<size_t>(i)];
    if (e.name.empty()) continue;
    box->addItem(WToQt(e.name), i);
    // With current at -1 no row matches and the box stays on row 0, which Qt selects when the
    // first item enters an empty box.
    if (i == app->calibration.current) box->setCurrentIndex(box->count() - 1);
  }
  GetDlgItem(kDelete).EnableWindow(app->calibration.Current() != nullptr);
}

// Can be called before the controls exist, as the points are stored either way. AddEntry measures
// these points, not the text of the field.
void CCalibrateDlg::SetLine(QPointF a, QPointF b) {
  a_ = a;
  b_ = b;
  if (Control(kPixels)) SetDlgItemText(kPixels, Format(u"%.2f", PixelLength()));
}

double CCalibrateDlg::PixelLength() const { return std::hypot(b_.x() - a_.x(), b_.y() - a_.y()); }

WString CCalibrateDlg::FormatResult() const {
  WString t = Format(u"%.2f px", PixelLength());
  if (!Control(kLength)) return t;
  bool ok = false;
  const double length = WToQt(GetDlgItemText(kLength)).trimmed().toDouble(&ok);
  const auto* unit = ControlAs<QComboBox>(kUnit);
  if (ok && length > 0 && unit) t += Format(u" = %g %s", length, QtToW(unit->currentText()));
  return t;
}

void CCalibrateDlg::OnLengthChange() { surface_.update(); }

// Makes all its checks before it touches the table, so a refusal leaves the entries and the
// current index as they were.
bool CCalibrateDlg::AddEntry() {
  CScopeApp* app = theApp();
  if (!app) return false;
  bool ok = false;
  const double length = WToQt(GetDlgItemText(kLength)).trimmed().toDouble(&ok);
  const auto* unit = ControlAs<QComboBox>(kUnit);
  const double metres = ok && unit ? length * MetresPerUnit(unit->currentIndex()) : 0;
  // Written as !(x > 0) so that NaN is refused along with 0 and negative numbers. A line whose
  // ends coincide is refused here too.
  if (!(metres > 0) || !(PixelLength() > 0)) {
    GotoDlgCtrl(kLength);
    AfxMessageBox(i18n_string("ids_calibratelength"), MB_ICONWARNING);
    return false;
  }
  const WString name = Trim(GetDlgItemText(kName));
  if (name.empty()) {
    GotoDlgCtrl(kName);
    AfxMessageBox(i18n_string("ids_calibratename"), MB_ICONWARNING);
    return false;
  }
  if (!CalibrationTable::NameFits(name)) {
    GotoDlgCtrl(kName);
    AfxMessageBox(i18n_format(i18n_string("ids_maxchars"), {Format(u"%u", unsigned(CalibrationTable::kMaxNameLength))}),
                  MB_ICONWARNING);
    return false;
  }
  // An entry of the same name is looked for before a free slot, so a full table still lets an
  // existing calibration be measured again.
  int at = -1;
  for (int i = 0; i < CalibrationTable::kEntries && at < 0; ++i)
    if (app->calibration.entries[static_cast<size_t>(i)].name == name) at = i;
  if (at < 0) at = app->calibration.FirstFree();
  if (at < 0) {
    AfxMessageBox(i18n_string("ids_calibratefull"), MB_ICONWARNING);
    return false;
  }
  // Pixels per metre: a line of 500 px entered as 10 µm gives 500 / 1e-5 = 5e7.
  app->calibration.entries[static_cast<size_t>(at)] = CalibrationEntry{name, PixelLength() / metres};
  app->calibration.current = at;
  applyCurrent();
  return true;
}

// Callers change the table or the current index first and have checked that the application
// exists, which is not tested here. With no current entry the view is given 0.
void CCalibrateDlg::applyCurrent() {
  CScopeApp* app = theApp();
  app->SaveCalibration();
  const CalibrationEntry* e = app->calibration.Current();
  if (setResolution_) setResolution_(e ? e->value : 0);
  fillEntries();
  if (CWnd* main = AfxGetMainWnd()) {
    // The live video's resolution follows the calibration too.
    if (auto* frame = dynamic_cast<CMainFrame*>(main); frame && frame->liveFrame)
      ::SendMessage(frame->liveFrame->m_hWnd, ids::kMsgCalibrationChanged, 0, 0);
    main->SendMessage(WM_IDLEUPDATECMDUI, 0, 0);
  }
}

// An index outside the table, like the -1 of the pixel row, becomes -1 and so clears the
// calibration.
void CCalibrateDlg::ChooseEntry(int tableIndex) {
  CScopeApp* app = theApp();
  if (!app) return;
  app->calibration.current = tableIndex >= 0 && tableIndex < CalibrationTable::kEntries ? tableIndex : -1;
  applyCurrent();
}

void CCalibrateDlg::OnEntryChange() {
  if (auto* box = ControlAs<QComboBox>(kEntries)) ChooseEntry(box->currentData().toInt());
}

// Empties the slot in place instead of closing the gap, so the other entries keep their indexes.
// fillEntries skips a slot with an empty name.
void CCalibrateDlg::DeleteCurrentEntry() {
  CScopeApp* app = theApp();
  if (!app || !app->calibration.Current()) return;
  app->calibration.entries[static_cast<size_t>(app->calibration.current)] = CalibrationEntry{};
  app->calibration.current = -1;
  applyCurrent();
}

void CCalibrateDlg::OnEndPoints() {
  CScopeApp* app = theApp();
  if (!app) return;
  app->endPoint = IsDlgButtonChecked(kEndPoints) == BST_CHECKED ? 1 : 0;
  app->WriteProfileInt(u"Settings", u"EndPoint", app->endPoint);
  // DrawCalibrationLineD2D reads app->endPoint at each draw, so a repaint is enough to switch
  // between handles and end lines.
  surface_.update();
}

bool CCalibrateDlg::ImportMagn() {
  CScopeApp* app = theApp();
  if (!app) return false;
  FileDialogRequest r;
  r.filter = kMagnFilter;
  r.defaultExt = u"magn";
  const std::vector<WString> chosen = FileDialogs().Open(this, r);
  if (chosen.empty()) return false;
  // Loaded into a local table first, so a file that fails to load leaves the application's table
  // alone. A good file replaces the whole table; nothing is merged.
  CalibrationTable t;
  std::string why;
  if (!LoadMagnFile(chosen.front(), t, &why)) {
    AfxMessageBox(i18n_format(i18n_string("ids_errmagn"), {chosen.front(), Utf8ToW(why)}), MB_ICONWARNING);
    return false;
  }
  app->calibration = t;
  applyCurrent();
  return true;
}

// False means either a cancelled file dialog, which gives no message, or a failed write, which
// does.
bool CCalibrateDlg::ExportMagn() {
  CScopeApp* app = theApp();
  if (!app) return false;
  FileDialogRequest r;
  r.filter = kMagnFilter;
  r.defaultExt = u"magn";
  const auto chosen = FileDialogs().Save(this, r);
  if (!chosen) return false;
  if (!SaveMagnFile(*chosen, app->calibration)) {
    AfxMessageBox(Format(u"%s: %s", i18n_string("ids_errsavefile"), *chosen), MB_ICONWARNING);
    return false;
  }
  return true;
}

void CCalibrateDlg::OnCancel() { Close(); }

// The flag makes a second call return at once. The base OnCancel is named in full because this
// class's override would lead back here.
void CCalibrateDlg::Close() {
  if (closing_) return;
  closing_ = true;
  CDialog::OnCancel();
  if (onClosed) {
    // Moved out before the call, so the callback runs once and the member is already empty while
    // it runs.
    auto done = std::move(onClosed);
    onClosed = nullptr;
    done();
  }
  // Close may be running inside a handler of this very dialog, so the object is deleted when
  // control is back in the event loop.
  deleteLater();
}

void DrawCalibrationLineD2D(RenderTarget& rt, QPointF a, QPointF b, const RECT& ir, WStringView result, const QFont& font) {
  SolidColorBrush red(D2DColorOf(RGB(255, 0, 0)));
  rt.DrawLine({static_cast<float>(a.x()), static_cast<float>(a.y())}, {static_cast<float>(b.x()), static_cast<float>(b.y())}, red, 1);
  CScopeApp* app = theApp();
  if (app && app->endPoint) {
    // Through each end a line at right angles to the calibration line, across the image.
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    for (const QPointF& p : {a, b}) {
      // A level line has dy = 0, by which the slope below would divide; its perpendicular is
      // upright. A line of no length also lands here.
      if (std::abs(dy) < 1e-9) {
        rt.DrawLine({static_cast<float>(p.x()), static_cast<float>(ir.top)}, {static_cast<float>(p.x()), static_cast<float>(ir.bottom)}, red, 1);
      } else if (std::abs(dx) < 1e-9) {
        rt.DrawLine({static_cast<float>(ir.left), static_cast<float>(p.y())}, {static_cast<float>(ir.right), static_cast<float>(p.y())}, red, 1);
      } else {
        // The perpendicular y = p.y - (dx/dy)(x - p.x) from the left edge to the right edge of the image.
        const double slope = -dx / dy;
        // For a line from (0, 0) to (100, 50) the slope is -2; through the second end, in an image
        // from x = 0 to 200, y runs from 250 to -150.
        const double y0 = p.y() + slope * (ir.left - p.x()), y1 = p.y() + slope * (ir.right - p.x());
        rt.DrawLine({static_cast<float>(ir.left), static_cast<float>(y0)}, {static_cast<float>(ir.right), static_cast<float>(y1)}, red, 1);
      }
    }
  } else {
    // The handle is 3 px to each side at 96 dpi and, as MulDiv rounds 4.5 up, 5 px at 144 dpi.
    const float h = static_cast<float>(MulDiv(3, ScreenDpiX(), 96));
    for (const QPointF& p : {a, b})
      rt.DrawRectangle({static_cast<float>(p.x()) - h, static_cast<float>(p.y()) - h, static_cast<float>(p.x()) + h + 1,
                        static_cast<float>(p.y()) + h + 1},
                       red, 1);
  }
  // pixelSize() is -1 for a font set in points; the floor of 12 covers that case too.
  if (auto format = MakeTextFormat(font.family(), -static_cast<float>(std::max(12, font.pixelSize())), 400)) {
    format->textAlignment = 2;
    format->paragraphAlignment = 1;
    // At 96 dpi the text box is 800 px wide and 80 px high, centred on the line's middle and
    // ending at it, which keeps the text above the line.
    const float mx = static_cast<float>((a.x() + b.x()) / 2), my = static_cast<float>((a.y() + b.y()) / 2);
    const float w = static_cast<float>(MulDiv(400, ScreenDpiX(), 96)), up = static_cast<float>(MulDiv(80, ScreenDpiX(), 96));
    rt.DrawText(result, format.get(), {mx - w, my - up, mx + w, my}, red);
  }
}
