/*
 * Shows the measurement options as a property sheet and carries the choices into the shared
 * settings. A page copies its settings when it is constructed, fills its controls in OnInitDialog
 * and writes back in OnApply, which stops early if the input is refused. Changes that other parts
 * must react to are sent as measurement events with no particular manager, after the setting is
 * stored. The object page works on a property grid instead and leaves loading, applying and
 * resetting to the drawing-defaults functions.
 */
#include "props/optionsheet.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "measure/manager.h"
#include "measure/services.h"
#include "platform/profile.h"
#include "widgets/controls.h"
#include "widgets/resource.h"

namespace props {

namespace {
constexpr int kDecimals = 1143, kFontSize = 1039, kColour = 1071, kSizeUnit = 1066, kLabelName = 1172,
              kAutoName = 1559, kHideMoving = 1067;
// The same number as kDecimals. Control ids need to be unique within one dialog only, and these
// two are on different pages.
constexpr int kAngleUnit = 1143, kShowAll = 1059;
constexpr int kGrid = 1548, kDefaults = 1092;
// A COLORREF holds red in its lowest byte, so this is pure red.
constexpr COLORREF kLabelAutomatic = 0x0000FF;

void RefreshAllMeasureViews() {
  for (CMeasureManager* m : MeasureManagers()) {
    m->redrawPending = true;
    m->Invalidate();
  }
}
}  // namespace

// Must run before the sheet is shown, as the pages refer to their templates by id. It runs on each
// call of ShowMeasureDefaults, so registering a template again has to be possible.
void RegisterOptionSheetTemplates() {
  RegisterUnitTemplates();
  table::RegisterTableDialogs();
  RegisterDialogTemplate({kDlgGeneral, "IDD_GENERAL", u"General", [](DialogBuilder& b) {
                            b.Field(u"Decimal places:", b.Combo(kDecimals));
                            // The range in this text is repeated in DoDataExchange and OnApply of
                            // the general page; change all three together.
                            b.Field(u"Label font size (4-144):", b.Edit(kFontSize));
                            b.Field(u"Label colour:", b.Custom(kColour, new CColorButton(kLabelAutomatic, 10)));
                            b.Check(kSizeUnit, u"Show units in labels");
                            b.Check(kLabelName, u"Show titles in labels");
                            b.Check(kAutoName, u"Name new objects automatically");
                            b.Check(kHideMoving, u"Hide labels while moving");
                            b.Stretch();
                          }});
  RegisterDialogTemplate({kDlgAunit, "IDD_AUNIT", u"Angle Unit", [](DialogBuilder& b) {
                            b.Field(u"Angle unit:", b.Combo(kAngleUnit));
                            b.Check(kShowAll, u"Show angles in all units");
                            b.Stretch();
                          }});
  RegisterDialogTemplate({kDlgProp, "IDD_PROP", u"Object", [](DialogBuilder& b) {
                            b.BeginRow();
                            b.Label(-1, u"Set the default properties of the measurement object:");
                            b.Button(kDefaults, u"Defaults");
                            b.EndRow();
                            b.Custom(kGrid, new QWidget);  // the page puts its grid here
                          }});
}

// ---- general ----

GL_MESSAGE_MAP(CGeneralPage, CPropertyPage, [](MessageMapOf<CGeneralPage>& m) {
  m.Notify(kFontSize, EN_CHANGE, &CGeneralPage::OnChange)
      .Command(kSizeUnit, &CGeneralPage::OnChange)
      .Command(kLabelName, &CGeneralPage::OnChange)
      .Command(kAutoName, &CGeneralPage::OnChange)
      .Command(kHideMoving, &CGeneralPage::OnChange)
      .Command(kColour, &CGeneralPage::OnChange);
})

CGeneralPage::CGeneralPage() : CPropertyPage(kDlgGeneral, Tr("ids_general")) {
  const MeasureSettings& s = Settings();
  // The value is used as an index into a combo box of seven entries, 0 to 6.
  decimals = std::clamp(s.decimals, 0, 6);
  fontSize = s.labelFontSize;
  drawSizeUnit = s.drawSizeUnit, labelName = s.labelName, autoName = s.autoName, hideMoving = s.hideMoving;
  labelColor = s.labelColor;
}

BOOL CGeneralPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  if (auto* c = ControlAs<QComboBox>(kDecimals))
    for (int i = 0; i < 7; ++i) c->addItem(WToQt(Tr(("ids_decimal" + std::to_string(i)).c_str())));
  // A colour equal to the default is shown as the automatic choice, not as a colour picked by the
  // user.
  if (auto* b = dynamic_cast<CColorButton*>(Control(kColour)))
    b->SetColor(labelColor == kLabelAutomatic ? CColorButton::kAutomatic : labelColor);
  // Comes after the combo box is filled, because the selection is set by index and needs its entry
  // to exist.
  UpdateData(FALSE);
  return TRUE;
}

// Serves both directions: UpdateData(FALSE) fills the controls and UpdateData(TRUE) reads them.
// The range check must directly follow the exchange of the field it checks, so that a failure puts
// the focus there.
void CGeneralPage::DoDataExchange(CDataExchange* dx) {
  DDX_CBIndex(dx, kDecimals, decimals);
  DDX_Text(dx, kFontSize, fontSize);
  DDV_MinMaxInt(dx, fontSize, 4, 144);
  DDX_Check(dx, kSizeUnit, drawSizeUnit);
  DDX_Check(dx, kLabelName, labelName);
  DDX_Check(dx, kAutoName, autoName);
  DDX_Check(dx, kHideMoving, hideMoving);
}

BOOL CGeneralPage::OnApply() {
  // Refused input, such as a font size of 200, leaves here before any setting is touched.
  if (!UpdateData(TRUE)) return FALSE;
  MeasureSettings& s = Settings();
  if (decimals != s.decimals) {
    s.decimals = std::clamp(decimals, 0, 6);
    // Sent after the setting is stored, so that those who format values on this event already use
    // the new number of decimals.
    NotifyMeasureEvent(nullptr, 20, nullptr);
  }
  const int size = std::clamp(fontSize, 4, 144);
  if (size != s.labelFontSize) s.labelFontSize = size;  // the label fonts follow the setting when drawn
  // Without the button the colour read in the constructor stays.
  if (auto* b = dynamic_cast<CColorButton*>(Control(kColour))) labelColor = b->EffectiveColor();
  s.labelColor = labelColor;
  s.labelName = labelName != 0, s.autoName = autoName != 0, s.drawSizeUnit = drawSizeUnit != 0;
  s.hideMoving = hideMoving != 0;
  RefreshAllMeasureViews();
  return CPropertyPage::OnApply();
}

// ---- angle unit ----

GL_MESSAGE_MAP(CAunitPage, CPropertyPage, [](MessageMapOf<CAunitPage>& m) {
  m.Command(kShowAll, &CAunitPage::OnChange).Notify(kAngleUnit, CBN_SELCHANGE, &CAunitPage::OnChange);
})

CAunitPage::CAunitPage() : CPropertyPage(kDlgAunit, Tr("ids_angleunit")) {
  unit = std::clamp(Settings().angleUnit, 0, 2);
  showAll = Settings().showAllAngle;
}

BOOL CAunitPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  if (auto* c = ControlAs<QComboBox>(kAngleUnit))
    for (const char* k : {"ids_angle0", "ids_angle1", "ids_angle2"}) c->addItem(WToQt(Tr(k)));
  UpdateData(FALSE);
  return TRUE;
}

void CAunitPage::DoDataExchange(CDataExchange* dx) {
  DDX_CBIndex(dx, kAngleUnit, unit);
  DDX_Check(dx, kShowAll, showAll);
}

BOOL CAunitPage::OnApply() {
  if (!UpdateData(TRUE)) return FALSE;
  MeasureSettings& s = Settings();
  if (unit != s.angleUnit) {
    s.angleUnit = unit;
    NotifyMeasureEvent(nullptr, 19, nullptr);
  }
  // showAll is an integer from the check box and the setting a bool, so it is reduced to true or
  // false before comparing; the event goes out on a real change alone.
  if ((showAll != 0) != s.showAllAngle) {
    s.showAllAngle = showAll != 0;
    NotifyMeasureEvent(nullptr, 21, nullptr);
  }
  return CPropertyPage::OnApply();
}

// ---- drawing defaults ----

GL_MESSAGE_MAP(CPropPage, CPropertyPage, [](MessageMapOf<CPropPage>& m) { m.Command(kDefaults, &CPropPage::OnDefaults); })

CPropPage::CPropPage() : CPropertyPage(kDlgProp, Tr("ids_object")) {}


BOOL CPropPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  if (QWidget* host = Control(kGrid)) {
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    // The control belongs to host as its Qt parent and is deleted with it; the items it shows are
    // a member of the page.
    grid_ = new grid::CPropertyGridCtrl(items_, host);
    grid_->SetBoolLabels(Tr("ids_true"), Tr("ids_false"));
    layout->addWidget(grid_);
    host->setMinimumSize(420, 320);
  }
  BuildDrawingDefaults(items_);
  // Set after the grid is filled, so that loading the defaults does not mark the page as modified.
  items_.onChanged = [this](grid::PropertyItem&) { SetModified(); };
  return TRUE;
}

BOOL CPropPage::OnApply() {
  if (!ApplyDrawingDefaults(items_)) return FALSE;
  return CPropertyPage::OnApply();
}

void CPropPage::OnDefaults() {
  ResetDrawingDefaults(items_);
  SetModified();
}

// ---- the sheet ----

CDefOptionSheet::CDefOptionSheet(DefOptionPages& pages, int startPage, QWidget* parent)
    : CPropertySheet(Tr("ids_measurement"), parent, startPage >= 0 && startPage <= 4 ? startPage : 0) {
  // The order of these calls gives the page numbers that startPage counts, from 0 for general to 4
  // for object. Another number, such as 5, opens the general page; a further page needs the check
  // in the constructor widened.
  AddPage(&pages.general);
  AddPage(&pages.length);
  AddPage(&pages.angle);
  AddPage(&pages.list);
  AddPage(&pages.object);
  UseListLook();
}

bool ShowMeasureDefaults(int startPage, QWidget* parent) {
  RegisterOptionSheetTemplates();
  // Declared before the sheet, which is given pointers to the pages, so that they outlive it.
  DefOptionPages pages;
  CDefOptionSheet sheet(pages, startPage, parent);
  if (sheet.DoModal() != IDOK) return false;
  // Redraws the views even if the general page, which does so itself, was not applied.
  RefreshAllMeasureViews();
  return true;
}

}  // namespace props
