/*
 * Fills dialog pages from the marker store and the application's profile, and writes them back
 * when applied. The marker and text pages copy their record from the store in the constructor,
 * show it in OnInitDialog, and in OnApply gather the controls into a form that is merged into that
 * record. The record goes back to the store, and a change number is posted to the main window,
 * from where the live frame passes it to its capture. The capture options page has no record and
 * keeps most values in the profile. RegisterOverlaySheet has to run before a page is opened, as it
 * supplies the templates.
 */
#include "capture/overlay_sheet.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>

#include <algorithm>

#include "camera/capdeck_settings.h"
#include "capture/video_frame.h"
#include "i18n/i18n.h"
#include "platform/dpi.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "widgets/controls.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace {

// ---- the marker page ----
constexpr int kType = 1143, kIcon = 1126, kColour = 1071, kColourLabel = 1070, kScaleBox = 1059;
// Index i in both arrays names one row, a label and its spin box, and also stands for size1 to
// size4 of the record; keep them in step.
constexpr int kSizeLabel[4] = {1076, 1082, 1088, 1092}, kSizeEdit[4] = {1077, 1084, 1090, 1094};
constexpr int kXLabel = 1267, kYLabel = 1270, kXEdit = 1275, kYEdit = 1279, kRotationLabel = 1296, kRotation = 1298;
// ---- the text overlay page ----
constexpr int kPosition = 1143, kFontSize = 1147, kScaleSize = 1690, kBackground = 1152, kWeight = 1156, kDate = 1160;
// Some numbers recur on other pages: 1059 is also kScaleBox and kMarkerAndWatermark, 1066 also
// kMono. A lookup goes through the dialog it is given, so an id has to be unique only within its
// own page.
constexpr int kShowScale = 1059, kMagnification = 1172, kShowClarity = 1066, kScaleColour = 1297, kDateColour = 1099,
              kClarityColour = 1128;
// ---- the capture options page ----
constexpr int kWithMeasurement = 1143, kMarkerAndWatermark = 1059, kWithGrid = 1067, kFocusNew = 1069, kDpi = 1041,
              kMono = 1066;

WString Text(const char* key) { return i18n_string(key); }

// The order of the keys decides each entry's index, and the records store such indexes, so
// reordering a list changes what a stored number means. The combo must exist, as it is used
// without a null test.
void Fill(QComboBox* c, std::initializer_list<const char*> keys) {
  c->clear();
  for (const char* k : keys) c->addItem(WToQt(Text(k)));
}

// Gives -1 both for a list without a selection and for one the page does not have, such as the
// scale size in the astronomy edition.
int Selection(const CDialog& d, int id) {
  const auto* c = d.ControlAs<QComboBox>(id);
  return c ? c->currentIndex() : -1;
}
// The index is brought into the list: 9 in a list of three selects entry 2, while a negative index
// or an empty list leaves nothing selected. The list must therefore be filled first.
void Select(const CDialog& d, int id, int index) {
  if (auto* c = d.ControlAs<QComboBox>(id)) c->setCurrentIndex(std::clamp(index, -1, c->count() - 1));
}

CColorButton* ColourButton(const CDialog& d, int id) { return dynamic_cast<CColorButton*>(d.Control(id)); }
// "Automatic" stands for the button's default colour.
void ShowColour(const CDialog& d, int id, uint32_t colour) {
  if (CColorButton* b = ColourButton(d, id)) b->SetColor(colour == b->AutomaticColor() ? CColorButton::kAutomatic : colour);
}
// Automatic comes back as the real default colour through EffectiveColor, so a record never
// receives the kAutomatic marker from here. A page without the button yields 0.
uint32_t ColourOf(const CDialog& d, int id) {
  const CColorButton* b = ColourButton(d, id);
  return b ? b->EffectiveColor() : 0;
}

bool Ticked(const CDialog& d, int id) { return d.IsDlgButtonChecked(id) == BST_CHECKED; }
void Tick(CDialog& d, int id, bool on) { d.CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED); }

// The type's picture (the template's icons 225 to 229): a cross, a rectangle, a circle or a pair.
QPixmap MarkerIcon(int type) {
  QPixmap p(32, 32);
  // A new pixmap's pixels are undefined until it is filled. Type 0 returns just this empty
  // picture.
  p.fill(Qt::transparent);
  if (type <= 0) return p;
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(QColor(220, 0, 0), 2));
  // Types 4 and 5 are the pairs: both get the cross, then 4 adds the rectangle and 5 the circle,
  // all centred on (16, 16).
  const bool cross = type == 1 || type == 4 || type == 5;
  if (cross) {
    g.drawLine(16, 3, 16, 29);
    g.drawLine(3, 16, 29, 16);
  }
  if (type == 2 || type == 4) g.drawRect(7, 9, 18, 14);
  if (type == 3 || type == 5) g.drawEllipse(QPoint(16, 16), 10, 10);
  return p;
}

void PostChange(int which) {
  // Posted rather than sent, so the handler runs later from the message queue and not inside
  // OnApply. Without a main window nothing is posted.
  if (CWnd* main = AfxGetMainWnd()) main->PostMessage(ids::kMsgMarkerChanged, static_cast<WPARAM>(which), 0);
}

bool Astronomy() { return theApp() && theApp()->astronomy; }

// Builds both editions' page. The astronomy one leaves out the scale bar group, so kShowScale,
// kScaleSize and kScaleColour have no control there, and code shared by the editions has to cope
// with that.
void TextOverlayTemplate(DialogBuilder& b, bool astronomy) {
  b.Field(u"Position:", b.Combo(kPosition));
  b.Field(u"Font size:", b.Combo(kFontSize));
  b.Field(u"Font weight:", b.Combo(kWeight));
  b.Field(u"Background:", b.Combo(kBackground));
  if (!astronomy) {
    b.BeginGroup(IDC_STATIC, u"Scale Bar");
    b.Check(kShowScale, u"Show");
    b.Field(u"Size:", b.Combo(kScaleSize));
    b.Field(u"Colour:", b.Custom(kScaleColour, new CColorButton(kScaleDefaultColour, 8)));
    b.EndGroup();
  }
  b.Check(kMagnification, u"Show magnification");
  b.BeginGroup(IDC_STATIC, u"Date and Time");
  b.Field(u"Type:", b.Combo(kDate));
  b.Field(u"Colour:", b.Custom(kDateColour, new CColorButton(kDateDefaultColour, 8)));
  b.EndGroup();
  b.BeginGroup(IDC_STATIC, u"Clarity Factor");
  b.Check(kShowClarity, u"Show");
  b.Field(u"Colour:", b.Custom(kClarityColour, new CColorButton(kClarityDefaultColour, 8)));
  b.EndGroup();
}

}  // namespace

// ---- the marker ----

GL_MESSAGE_MAP(CMarkerGeoPage, CDialog, [](MessageMapOf<CMarkerGeoPage>& m) {
  m.Notify(kType, CBN_SELCHANGE, &CMarkerGeoPage::OnTypeChanged);
})

CMarkerGeoPage::CMarkerGeoPage() : CPropertyPage(kDlgMarkerGeo, i18n_string("ids_markergeo")) { marker_get_markergeo(&record); }

// The order matters: the list is filled before a type is selected, and UpdateControls runs after
// the values are set because it empties the size boxes the type does not use.
BOOL CMarkerGeoPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  Fill(ControlAs<QComboBox>(kType),
       {"ids_marker", "ids_markercross", "ids_rect", "ids_markercircle", "ids_markercr", "ids_markercc"});
  // A stored type outside the six entries is shown as the nearest one, for example 9 as 5.
  Select(*this, kType, std::clamp(record.type, 0, 5));
  const uint32_t sizes[4] = {record.size1, record.size2, record.size3, record.size4};
  for (int i = 0; i < 4; ++i)
    if (auto* s = ControlAs<QSpinBox>(kSizeEdit[i])) s->setValue(static_cast<int>(sizes[i]));
  ControlAs<QSpinBox>(kXEdit)->setValue(record.xOffset);
  ControlAs<QSpinBox>(kYEdit)->setValue(record.yOffset);
  // The record counts in thousandths of the unit shown: 90000 appears as 90, and a remainder below
  // 1000 is not shown.
  ControlAs<QSpinBox>(kRotation)->setValue(static_cast<int>(record.rotation / 1000));
  ShowColour(*this, kColour, record.colour);
  // Bit 0 alone belongs to the scale; the other bits stay in the record and are kept by
  // ApplyMarkerGeo.
  Tick(*this, kScaleBox, record.flags & 1);
  UpdateControls();
  SetModified(FALSE);  // filling the controls is no change
  return TRUE;
}

// Fits the page to the selected type through MarkerLayoutFor and leaves the record unchanged. For
// a circle (type 3) the first size row is labelled as the radius, the other three are emptied and
// hidden, and the rotation is hidden too. No selection counts as type 0, which has neither sizes
// nor offsets.
void CMarkerGeoPage::UpdateControls() {
  const int type = std::max(0, Selection(*this, kType));
  const MarkerLayout l = MarkerLayoutFor(type);
  const uint32_t sizes[4] = {record.size1, record.size2, record.size3, record.size4};
  for (int i = 0; i < 4; ++i) {
    const bool shown = i < l.sizes;
    auto* edit = ControlAs<QSpinBox>(kSizeEdit[i]);
    if (shown) {
      // Only an emptied box is refilled, so a number the user typed survives a change between two
      // types that both use it. A box hidden in between returns with the record's number instead.
      if (edit->text().isEmpty()) edit->setValue(static_cast<int>(sizes[i]));
      SetDlgItemText(kSizeLabel[i], Text(l.labels[static_cast<size_t>(i)]));
    } else {
      // The empty text is what the test above looks for when the row is shown again.
      edit->clear();
    }
    edit->setEnabled(shown);
    edit->setVisible(shown);
    GetDlgItem(kSizeLabel[i]).ShowWindow(shown ? SW_SHOW : SW_HIDE);
  }
  // The colour has no flag of its own in the layout and comes and goes with the offsets.
  for (int id : {kXLabel, kYLabel, kXEdit, kYEdit, kColour, kColourLabel}) {
    GetDlgItem(id).EnableWindow(l.offsets);
    GetDlgItem(id).ShowWindow(l.offsets ? SW_SHOW : SW_HIDE);
  }
  if (l.offsets) {
    SetDlgItemText(kXLabel, Text("ids_markerx"));
    SetDlgItemText(kYLabel, Text("ids_markery"));
  }
  for (int id : {kRotationLabel, kRotation}) GetDlgItem(id).ShowWindow(l.rotation ? SW_SHOW : SW_HIDE);
  if (auto* icon = ControlAs<QLabel>(kIcon)) icon->setPixmap(MarkerIcon(l.icon ? type : 0));
}

void CMarkerGeoPage::OnTypeChanged() {
  UpdateControls();
  SetModified(TRUE);
}

// Hands over all the controls and lets ApplyMarkerGeo decide which of them count. For a circle
// only the first size is taken; size2 to size4 survive because the form is merged into the old
// record and not into a fresh one.
BOOL CMarkerGeoPage::OnApply() {
  MarkerGeoForm f;
  f.selection = Selection(*this, kType);
  // The text is taken and not value(): a hidden size box passes on an empty string, where value()
  // would still return a number.
  for (size_t i = 0; i < 4; ++i) f.sizes[i] = QtToW(ControlAs<QSpinBox>(kSizeEdit[i])->cleanText());
  f.offsets = {QtToW(ControlAs<QSpinBox>(kXEdit)->cleanText()), QtToW(ControlAs<QSpinBox>(kYEdit)->cleanText())};
  f.colour = ColourOf(*this, kColour);
  f.scale = Ticked(*this, kScaleBox);
  f.rotation = QtToW(ControlAs<QSpinBox>(kRotation)->cleanText());
  record = ApplyMarkerGeo(record, f);
  // The store is updated before the save and the post, so that what follows finds the new record
  // there.
  marker_set_markergeo(&record);
  ReportCaptureSettingsSave();
  PostChange(kMarkerChanged);
  return CPropertyPage::OnApply();
}

// ---- the text overlay ----

GL_MESSAGE_MAP(CMarkerTxtPage, CDialog, [](MessageMapOf<CMarkerTxtPage>& m) {
  // Lists report a changed selection, check boxes and colour buttons a plain command. The scale's
  // ids are listed for both editions, though the astronomy page has no controls that could raise
  // them.
  for (int id : {kPosition, kFontSize, kScaleSize, kBackground, kWeight, kDate})
    m.Notify(id, CBN_SELCHANGE, &CMarkerTxtPage::OnChanged);
  for (int id : {kShowScale, kMagnification, kShowClarity, kScaleColour, kDateColour, kClarityColour})
    m.Command(id, &CMarkerTxtPage::OnChanged);
})

CMarkerTxtPage::CMarkerTxtPage(bool astronomy)
    : CPropertyPage(astronomy ? kDlgMarkerTxtAstro : kDlgMarkerTxt, i18n_string(astronomy ? "ids_video" : "ids_markertxt")),
      astronomy_(astronomy) {
  marker_get_markertxt(&record);
}

BOOL CMarkerTxtPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  Fill(ControlAs<QComboBox>(kPosition), {"ids_lefttop", "ids_righttop", "ids_leftbottom", "ids_rightbottom"});
  // The scale size list is absent in the astronomy edition, hence the test before Fill.
  for (int id : {kFontSize, kScaleSize})
    if (auto* c = ControlAs<QComboBox>(id))
      Fill(c, {"ids_smallest", "ids_smaller", "ids_small", "ids_medium", "ids_large", "ids_larger", "ids_largest"});
  Fill(ControlAs<QComboBox>(kBackground), {"ids_overlaybgtrans", "ids_overlaybgblack", "ids_overlaybgwhite"});
  Fill(ControlAs<QComboBox>(kWeight), {"ids_fontweightnormal", "ids_fontweightbold", "ids_fontweightheavy"});
  auto* date = ControlAs<QComboBox>(kDate);
  date->clear();
  date->addItem(WToQt(Text("ids_overlaydatenone")));
  // Entry 0 means no date and the samples follow it, so a dateType of 2 selects the second sample.
  // They show the time at which the page was opened.
  for (const WString& s : DateSamples(NowLocal())) date->addItem(WToQt(s));
  // The record counts positions from 1 and the list from 0: a stored 3 selects entry 2, the left
  // bottom.
  Select(*this, kPosition, record.position - 1);
  Select(*this, kFontSize, record.fontSize);
  Select(*this, kScaleSize, record.scaleSize);
  Select(*this, kBackground, record.background);
  Select(*this, kWeight, record.fontWeight);
  Select(*this, kDate, record.dateType);
  Tick(*this, kShowScale, record.showScale);
  Tick(*this, kMagnification, record.showMagnification);
  Tick(*this, kShowClarity, record.showClarity);
  ShowColour(*this, kScaleColour, record.scaleColour);
  ShowColour(*this, kDateColour, record.dateColour);
  ShowColour(*this, kClarityColour, record.clarityColour);
  // Reads the ticks and the date selection, so it has to come after they are set.
  EnableControls();
  SetModified(FALSE);  // filling the controls is no change
  return TRUE;
}

// In the standard edition the magnification depends on the scale bar's tick. The astronomy edition
// has no such box, and its magnification is left enabled.
void CMarkerTxtPage::EnableControls() {
  if (!astronomy_) {
    const bool scale = Ticked(*this, kShowScale);
    for (int id : {kMagnification, kScaleColour, kScaleSize}) GetDlgItem(id).EnableWindow(scale);
  }
  // Greater than 0 rules out both the "none" entry and an empty selection, which is -1.
  GetDlgItem(kDateColour).EnableWindow(Selection(*this, kDate) > 0);
  GetDlgItem(kClarityColour).EnableWindow(Ticked(*this, kShowClarity));
}

void CMarkerTxtPage::OnChanged() {
  SetModified(TRUE);
  EnableControls();
}

// Positions leave here counted from 0, and ApplyMarkerTxt turns them back into 1 to 4. In the
// astronomy edition the missing scale controls give a size of -1 and a colour of 0; passing
// astronomy_ on makes ApplyMarkerTxt keep the record's own scale size and colour instead.
BOOL CMarkerTxtPage::OnApply() {
  MarkerTxtForm f;
  f.position = std::max(0, Selection(*this, kPosition));
  f.fontSize = Selection(*this, kFontSize);
  f.fontWeight = Selection(*this, kWeight);
  f.background = Selection(*this, kBackground);
  f.dateType = Selection(*this, kDate);
  f.scaleSize = Selection(*this, kScaleSize);
  f.scale = !astronomy_ && Ticked(*this, kShowScale);
  f.magnification = Ticked(*this, kMagnification);
  f.clarity = Ticked(*this, kShowClarity);
  f.scaleColour = ColourOf(*this, kScaleColour);
  f.dateColour = ColourOf(*this, kDateColour);
  f.clarityColour = ColourOf(*this, kClarityColour);
  record = ApplyMarkerTxt(record, f, astronomy_);
  marker_set_markertxt(&record);
  ReportCaptureSettingsSave();
  PostChange(kTextOverlayChanged);
  return CPropertyPage::OnApply();
}

CVideoOverlaySheet::CVideoOverlaySheet(bool astronomy, QWidget* parent)
    : VideoOverlayPages(astronomy), CPropertySheet(i18n_string("ids_videooverlay"), parent) {
  // The order of these calls is the order in the list, and the first page added is the text
  // overlay.
  AddPage(&text);
  AddPage(&marker);
  // The pages in a list on the left, as wide as the wider title in the interface font.
  const QFontMetrics metrics(font());
  int widest = 0;
  for (const CPropertyPage* p : {static_cast<const CPropertyPage*>(&text), static_cast<const CPropertyPage*>(&marker)})
    widest = std::max(widest, metrics.horizontalAdvance(WToQt(p->Title())));
  // A widest title of 100 pixels at 96 dpi gives a list 128 pixels wide, 100 + 8 + 20; very short
  // and very long titles are limited.
  SetListLook(OverlayListWidth(widest, ScreenDpiX()));
}

// ---- the capture options ----

CVideoMsicPage::CVideoMsicPage(bool astronomy) : CPropertyPage(kDlgVideoMisc, i18n_string("ids_capture")), astronomy_(astronomy) {}

// Without an application the fallbacks given here are shown. They are also the defaults for a new
// profile: measurement "yes" (entry 1), no grid, focus on, a resolution of 0 and monochrome on.
BOOL CVideoMsicPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  CScopeApp* app = theApp();
  auto profile = [app](const char16_t* key, int fallback) {
    return app ? app->GetProfileInt(u"Settings", key, fallback) : fallback;
  };
  Fill(ControlAs<QComboBox>(kWithMeasurement), {"ids_merge", "ids_yes", "ids_no"});
  // This option lives in the marker store and not in the profile, so it is read and written apart
  // from the others.
  Tick(*this, kMarkerAndWatermark, marker_get_captureafter() != 0);
  if (astronomy_) {
    GetDlgItem(kMono).ShowWindow(SW_HIDE);
  } else {
    Select(*this, kWithMeasurement, profile(u"CaptureWithMeasurement", 1));
    Tick(*this, kWithGrid, profile(u"CaptureWithGrid", 0) != 0);
  }
  SetDlgItemText(kFocusNew, Text("ids_fnew"));
  // The key must stay spelt the same here and in OnApply; changing one alone would lose the stored
  // choice.
  Tick(*this, kFocusNew, profile(u"FousNew", 1) != 0);
  SetDlgItemInt(kDpi, profile(u"CaptureDPI", 0));
  Tick(*this, kMono, profile(u"CaptureMono", 1) != 0);
  return TRUE;
}

// The resolution is checked before anything is written, so a refused entry such as "72dpi" leaves
// every setting as it was. The focus goes to the faulty field, and FALSE tells the caller that the
// page was not applied.
BOOL CVideoMsicPage::OnApply() {
  const std::optional<int> dpi = ParseCaptureDpi(GetDlgItemText(kDpi));
  if (!dpi) {
    GotoDlgCtrl(kDpi);
    AfxMessageBox(Text("ids_integerinvalid"), MB_OK | MB_ICONINFORMATION);
    return FALSE;
  }
  if (CScopeApp* app = theApp()) {
    app->WriteProfileInt(u"Settings", u"CaptureDPI", *dpi);
    // No selection is stored as 0, the "merge" entry.
    if (!astronomy_) app->WriteProfileInt(u"Settings", u"CaptureWithMeasurement", std::max(0, Selection(*this, kWithMeasurement)));
    app->WriteProfileInt(u"Settings", u"CaptureWithGrid", Ticked(*this, kWithGrid) ? 1 : 0);
    app->WriteProfileInt(u"Settings", u"FousNew", Ticked(*this, kFocusNew) ? 1 : 0);
    app->WriteProfileInt(u"Settings", u"CaptureMono", Ticked(*this, kMono) ? 1 : 0);
  }
  marker_set_captureafter(Ticked(*this, kMarkerAndWatermark) ? 1 : 0);
  ReportCaptureSettingsSave();
  PostChange(kCaptureOptionsChanged);
  return CPropertyPage::OnApply();
}

// ---- registration ----

void RegisterOverlaySheet() {
  RegisterDialogTemplate({kDlgMarkerGeo, "IDD_MARKERGEO", u"Marker", [](DialogBuilder& b) {
                            b.BeginRow();
                            b.Label(IDC_STATIC, u"Type:")->setMinimumWidth(120);
                            b.Combo(kType);
                            b.Custom(kIcon, new QLabel)->setFixedSize(32, 32);
                            b.Stretch();
                            b.EndRow();
                            for (int i = 0; i < 4; ++i) {
                              b.BeginRow();
                              // "Width:" is only a starting text for all four rows; UpdateControls
                              // sets the label of each row it shows.
                              b.Label(kSizeLabel[i], u"Width:")->setMinimumWidth(120);
                              // A spin box limits what is put into it, so a stored size of 0 is
                              // displayed as 1.
                              b.Spin(kSizeEdit[i], 1, 100);
                              b.EndRow();
                            }
                            b.BeginRow();
                            b.Label(kXLabel, u"X:");
                            b.Spin(kXEdit, -50, 50);
                            b.Label(kYLabel, u"Y:");
                            b.Spin(kYEdit, -50, 50);
                            b.EndRow();
                            b.BeginRow();
                            b.Label(kRotationLabel, u"Rotation:");
                            b.Spin(kRotation, 0, 360);
                            b.Label(kColourLabel, u"Colour:");
                            b.Custom(kColour, new CColorButton(kMarkerDefaultColour, 8));
                            b.EndRow();
                            b.Check(kScaleBox, u"Show the graduated scale");
                            b.Stretch();
                          }});
  RegisterDialogTemplate({kDlgMarkerTxt, "IDD_MARKERTXT", u"Text Overlay",
                          [](DialogBuilder& b) { TextOverlayTemplate(b, false); }});
  // Shares its resource name with the standard template; the number tells the two apart.
  RegisterDialogTemplate({kDlgMarkerTxtAstro, "IDD_MARKERTXT", u"Video",
                          [](DialogBuilder& b) { TextOverlayTemplate(b, true); }});
  RegisterDialogTemplate({kDlgVideoMisc, "IDD_VIDEOMISC", u"Capture", [](DialogBuilder& b) {
                            b.Field(u"Capture with Measurement:", b.Combo(kWithMeasurement));
                            b.Check(kMarkerAndWatermark, u"Capture with Marker and Watermark");
                            b.Check(kWithGrid, u"Capture with grids");
                            b.Check(kFocusNew, u"Focus the new image window");
                            b.Field(u"Resolution (DPI, 0: the camera's):", b.Edit(kDpi));
                            b.Check(kMono, u"Capture monochrome cameras as grey images");
                          }});
  CMainFrame::Map()
      .Command(ids::kCmdVideoOverlay,
               [](CMainFrame& frame) {
                 // The sheet is made anew for each command, so its pages start from what the store
                 // holds at that moment.
                 CVideoOverlaySheet sheet(Astronomy(), &frame);
                 sheet.DoModal();
               })
      .Update(ids::kCmdVideoOverlay, [](CMainFrame&, CCmdUI& ui) { ui.Enable(TRUE); });
  // The main frame hands 1926 to the live frame.
  CVideoFrame::Map().On(ids::kMsgMarkerChanged, [](CVideoFrame& f, WPARAM which, LPARAM) -> LRESULT {
    // The number is the one PostChange put into the message, and it tells which of the three pages
    // was applied.
    PutMarkerChange(f.Capture(), static_cast<int>(which));
    return 0;
  });
}
