/*
 * Takes a set of open images or files through the focus-stacking wizard and hands the resulting
 * job to the progress dialog. RunEdfSheet and RunEdfSheetOnFiles run the sheet modally and, after
 * Finish, copy its state into an EdfJob. The pages hold references to one shared EdfWizardData,
 * put their choices there and save settings to the profile, so a later page sees what an earlier
 * one chose. The path forks after the method page: method 2 leads to the reference page, the other
 * methods to the pyramid page and then alignment. The templates have to be registered before a
 * sheet opens.
 */
#include "compose/edf_sheet.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>

#include "compose/edf_progress.h"
#include "i18n/i18n.h"
#include "platform/winapp.h"
#include "shell/app.h"
#include "shell/mainframe.h"
#include "view/scope_view.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace compose {

namespace {

// Templates (wide for open images / compact) and controls.
constexpr int kDlgSelect = 1248;
// Each pair is one layout under two ids; EdfWizardData::Template picks between them by mode. The
// pages also return these ids from OnWizardNext and OnWizardBack as jump targets, so a page must
// be constructed with the same id that its neighbours return.
constexpr int kDlgMethodWide = 1319, kDlgMethod = 1328, kDlgPydWide = 1318, kDlgPyd = 496;
constexpr int kDlgAlignWide = 1338, kDlgAlign = 1332, kDlgFmWide = 1322, kDlgFm = 1325;
constexpr int kOpenList = 1244, kSelectedList = 1239, kAdd = 1249, kAddAll = 1253, kDelete = 1256, kClear = 1259;
constexpr int kMethodCombo = 1143, kText1 = 1141, kText2 = 1177, kText3 = 1182, kDesc = 1145;
constexpr int kDetail = 1421, kTotal = 1423, kBackground = 1425, kDefaults = 1092;
// Control ids are unique within a template, not across them: kAngle equals kDetail (1421) and
// kAngleLabel equals kText2 (1177). Lookups go through the page's own dialog, which keeps them
// apart.
constexpr int kNone = 1197, kShiftScale = 1207, kRotate = 1206, kAngleLabel = 1177, kAngle = 1421;
constexpr int kAutoRef = 1059;

WString text(const char* key) { return i18n_string(key); }

QSlider* slider(const CDialog& d, int id) { return d.ControlAs<QSlider>(id); }

void buildSelect(DialogBuilder& b) {
  BuildImagePicker(b, {kOpenList, kSelectedList, kAdd, kAddAll, kDelete, kClear},
                   {u"Open:", u"Selected:", u"Add>>", u"Add all", u"Delete", u"Clear"});
}

void buildMethod(DialogBuilder& b) {
  b.Combo(kMethodCombo);
  b.Label(kText1, u"")->setWordWrap(true);
  b.Stretch();
}

// The pairing of slider and value label here is repeated in CEdfPydPage::OnInitDialog and show();
// a change to one has to be made in all three.
void buildPyd(DialogBuilder& b) {
  for (auto [label, id, value] : {std::tuple{u"Detail Clarity:", kDetail, kText1}, std::tuple{u"Total Brightness:", kTotal, kText2},
                                  std::tuple{u"Background Brightness:", kBackground, kText3}}) {
    b.Label(-1, label);
    b.BeginRow();
    b.Slider(id, kEdfSliderMin, kEdfSliderMax)->setMinimumWidth(240);
    b.Label(value, u"0")->setMinimumWidth(40);
    b.EndRow();
  }
  b.BeginRow();
  b.Button(kDefaults, u"Defaults");
  b.Stretch();
  b.EndRow();
  b.Label(kDesc, u"")->setWordWrap(true);
}

void buildAlign(DialogBuilder& b) {
  b.BeginGroup(-1, u"Auto Align");
  b.Radio(kNone, u"None", true);
  b.Radio(kShiftScale, u"Shift + Scale");
  b.Radio(kRotate, u"Shift + Scale + Rotate");
  b.EndGroup();
  b.Label(kAngleLabel, u"Maximum Angle:");
  b.BeginRow();
  b.Slider(kAngle, kAngleSliderMin, kAngleSliderMax)->setMinimumWidth(240);
  b.Label(kText1, u"1.0")->setMinimumWidth(48);
  b.EndRow();
  b.Label(kDesc, u"")->setWordWrap(true);
}

void buildFm(DialogBuilder& b) {
  b.Check(kAutoRef, u"Determine the reference image automatically");
  b.Stretch();
}

// Rows come in the order Qt reports them, which need not be ascending. A missing list gives an
// empty result, the same as no selection.
std::vector<int> selectedRows(const QListWidget* list) {
  std::vector<int> rows;
  if (!list) return rows;
  for (const QModelIndex& i : list->selectionModel()->selectedRows()) rows.push_back(i.row());
  return rows;
}

}  // namespace

// The returned widget has no parent, so it belongs to the caller until a layout or parent adopts
// it.
QListWidget* MakeImageList(bool multi) {
  auto* l = new QListWidget;
  l->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  l->setMinimumSize(180, 200);
  return l;
}

void BuildImagePicker(DialogBuilder& b, const ImagePageLists::Ids& ids, const ImagePickerTexts& texts) {
  b.BeginRow();
  b.BeginGroup(-1, texts.available);
  b.Custom(ids.available, MakeImageList(true));
  b.EndGroup();
  b.BeginGroup(-1, u"");
  b.Button(ids.add, texts.add);
  b.Button(ids.addAll, texts.addAll);
  b.Button(ids.remove, texts.remove);
  b.Button(ids.clear, texts.clear);
  b.Stretch();
  b.EndGroup();
  b.BeginGroup(-1, texts.selected);
  b.Custom(ids.selected, MakeImageList(true));
  b.EndGroup();
  b.EndRow();
}

// ---- the image lists ----

ImagePageLists::ImagePageLists(CDialog& dialog, Ids ids, ImageSelection& selection, std::function<void()> changed)
    : dialog_(dialog), ids_(ids), selection_(selection), changed_(std::move(changed)) {}

QListWidget* ImagePageLists::Available() const { return dialog_.ControlAs<QListWidget>(ids_.available); }
QListWidget* ImagePageLists::Selected() const { return dialog_.ControlAs<QListWidget>(ids_.selected); }

// Wires up selection changes only; the owner connects the button clicks, as
// CEDFSelectPage::OnInitDialog does. Run it once per set of widgets, because a second run would
// connect the signals again. The dialog is the connection context, so the connections end with it.
void ImagePageLists::Init() {
  if (QListWidget* a = Available()) {
    a->clear();
    for (const ImageListEntry& e : selection_.available()) a->addItem(WToQt(e.name));
    QObject::connect(a, &QListWidget::itemSelectionChanged, &dialog_, [this] { Update(); });
  }
  if (QListWidget* s = Selected()) QObject::connect(s, &QListWidget::itemSelectionChanged, &dialog_, [this] { Update(); });
  Refill();
}

void ImagePageLists::Refill() {
  if (QListWidget* s = Selected()) {
    // Clearing a list with selected rows would emit itemSelectionChanged and run Update on a
    // half-filled list. With signals blocked, the single Update below sees the final content.
    const QSignalBlocker quiet(s);
    s->clear();
    for (const ImageListEntry& e : selection_.selected()) s->addItem(WToQt(e.name));
  }
  Update();
}

// Derives the four button states from the widgets as they are now, then tells the owner. A missing
// list counts as empty, so its buttons are disabled.
void ImagePageLists::Update() {
  const QListWidget* a = Available();
  const QListWidget* s = Selected();
  dialog_.GetDlgItem(ids_.add).EnableWindow(a && !a->selectedItems().isEmpty());
  dialog_.GetDlgItem(ids_.addAll).EnableWindow(a && a->count() > 0);
  dialog_.GetDlgItem(ids_.remove).EnableWindow(s && !s->selectedItems().isEmpty());
  dialog_.GetDlgItem(ids_.clear).EnableWindow(s && s->count() > 0);
  if (changed_) changed_();
}

int ImagePageLists::AddSelected() {
  // The rows must be read before the highlight is cleared below. The clearing is silent because
  // Refill ends in an Update, which then disables the add button.
  const int stop = selection_.Add(selectedRows(Available()));
  if (QListWidget* a = Available()) {
    const QSignalBlocker quiet(a);
    a->clearSelection();
  }
  Refill();
  return stop;
}

int ImagePageLists::AddAll() {
  const int stop = selection_.AddAll();
  if (QListWidget* a = Available()) {
    const QSignalBlocker quiet(a);
    a->clearSelection();
  }
  Refill();
  return stop;
}

void ImagePageLists::RemoveSelected() {
  selection_.Remove(selectedRows(Selected()));
  Refill();
}

void ImagePageLists::ClearAll() {
  selection_.Clear();
  Refill();
}

void ImagePageLists::TellSizeMismatch(int index, bool withIcon) const {
  // The adding methods return -1 when nothing stopped them, so callers can pass their result
  // straight in and no message appears.
  if (index < 0 || static_cast<size_t>(index) >= selection_.available().size()) return;
  AfxMessageBox(i18n_format(text("ids_imagesizenotsame"), {selection_.available()[static_cast<size_t>(index)].name}),
                withIcon ? MB_OK | MB_ICONINFORMATION : MB_OK);
}

// ---- selection page ----

CEDFSelectPage::CEDFSelectPage(EdfWizardData& sheet, std::vector<ImageListEntry> sources)
    : CPropertyPage(kDlgSelect, text("ids_edfself")),
      selection(std::move(sources), {true, true}),
      lists(*this, {kOpenList, kSelectedList, kAdd, kAddAll, kDelete, kClear}, selection, [this] { buttons(); }),
      sheet_(sheet) {}

BOOL CEDFSelectPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // The choice starts empty whenever the page's dialog is created. This comes before lists.Init(),
  // which fills the selected list from the selection.
  selection.Clear();
  connect(ControlAs<QPushButton>(kAdd), &QPushButton::clicked, this, [this] { lists.TellSizeMismatch(lists.AddSelected(), true); });
  connect(ControlAs<QPushButton>(kAddAll), &QPushButton::clicked, this, [this] { lists.TellSizeMismatch(lists.AddAll(), false); });
  connect(ControlAs<QPushButton>(kDelete), &QPushButton::clicked, this, [this] { lists.RemoveSelected(); });
  connect(ControlAs<QPushButton>(kClear), &QPushButton::clicked, this, [this] { lists.ClearAll(); });
  lists.Init();
  return TRUE;
}

void CEDFSelectPage::buttons() {
  // This runs after every list update, including the one inside Init(), so it checks that the page
  // is active before touching buttons that the whole sheet shares.
  if (Sheet() && Sheet()->GetActivePage() == this) Sheet()->SetWizardButtons(selection.selected().size() >= 2 ? PSWIZB_NEXT : 0);
}

BOOL CEDFSelectPage::OnSetActive() {
  if (Sheet()) Sheet()->SetWizardButtons(selection.selected().size() >= 2 ? PSWIZB_NEXT : 0);
  return TRUE;
}

// The wizard's Next and Back leave a page as a change of page does: through OnKillActive.
LRESULT CEDFSelectPage::OnWizardNext() { return OnKillActive() ? 0 : -1; }

BOOL CEDFSelectPage::OnKillActive() {
  // Stacking needs at least two images. FALSE here becomes -1 in OnWizardNext, which keeps the
  // wizard on this page; sheet_.output is then left as it was.
  if (selection.selected().size() < 2) return FALSE;
  sheet_.output = selection.SelectedImages();
  return TRUE;
}

// ---- method page ----

CEdfMethodPage::CEdfMethodPage(EdfWizardData& sheet)
    : CPropertyPage(sheet.Template(kDlgMethodWide, kDlgMethod), text("ids_edfmethod")), sheet_(sheet) {}

BOOL CEdfMethodPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  if (auto* c = ControlAs<QComboBox>(kMethodCombo)) {
    const QSignalBlocker quiet(c);
    // The order of the entries defines the method number: the index is stored as state.method, and
    // index 2 selects the reference branch in OnWizardNext.
    for (const char* k : {"ids_edfc", "ids_edfw", "ids_edff"}) c->addItem(WToQt(text(k)));
    c->setCurrentIndex(sheet_.state.method);
  }
  SetDlgItemText(kText1, text("ids_edfmdesc"));
  return TRUE;
}

BOOL CEdfMethodPage::OnSetActive() {
  // Back is offered only for open images, the one mode in which a selection page exists.
  if (Sheet()) Sheet()->SetWizardButtons(PSWIZB_NEXT | (sheet_.state.mode == EdfMode::kOpenImages ? PSWIZB_BACK : 0));
  return TRUE;
}

BOOL CEdfMethodPage::OnKillActive() {
  // A combo box without a current entry reports -1, which the clamp turns into method 0.
  if (auto* c = ControlAs<QComboBox>(kMethodCombo)) sheet_.state.method = std::clamp(c->currentIndex(), 0, 2);
  sheet_.profile.WriteProfileInt(u"Edf", u"Method", sheet_.state.method);
  return TRUE;
}

// Saves first, so that the pyramid page finds the new method in the shared state when it becomes
// active. The result is the template id of the page to jump to, which overrides the order in which
// the pages were added; -1 stays here.
LRESULT CEdfMethodPage::OnWizardNext() {
  if (!OnKillActive()) return -1;
  const auto* c = ControlAs<QComboBox>(kMethodCombo);
  const int method = c ? c->currentIndex() : sheet_.state.method;
  return method == 2 ? sheet_.Template(kDlgFmWide, kDlgFm) : sheet_.Template(kDlgPydWide, kDlgPyd);
}

LRESULT CEdfMethodPage::OnWizardBack() {
  if (!OnKillActive()) return -1;
  return sheet_.state.mode == EdfMode::kOpenImages ? kDlgSelect : -1; }

// ---- pyramid page ----

CEdfPydPage::CEdfPydPage(EdfWizardData& sheet)
    : CPropertyPage(sheet.Template(kDlgPydWide, kDlgPyd), text("ids_options")), sheet_(sheet) {}

BOOL CEdfPydPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  for (auto [id, value] : {std::pair{kDetail, kText1}, std::pair{kTotal, kText2}, std::pair{kBackground, kText3}}) {
    QSlider* s = slider(*this, id);
    s->setRange(kEdfSliderMin, kEdfSliderMax);
    // The label id is copied into the lambda because the loop variable is gone by the time the
    // slider moves.
    connect(s, &QSlider::valueChanged, this, [this, value = value](int v) { SetDlgItemInt(value, v); });
  }
  connect(ControlAs<QPushButton>(kDefaults), &QPushButton::clicked, this, [this] { OnDefaults(); });
  SetDlgItemText(kDesc, text("ids_edfpdesc"));
  return TRUE;
}

void CEdfPydPage::show(const PyramidValues& v) {
  for (auto [id, value, n] : {std::tuple{kDetail, kText1, v.detail}, std::tuple{kTotal, kText2, v.total},
                              std::tuple{kBackground, kText3, v.background}}) {
    slider(*this, id)->setValue(n);
    // Qt emits valueChanged only when the value differs. If the slider already stands at n, the
    // label would keep its old text without this explicit write.
    SetDlgItemInt(value, n);
  }
}

BOOL CEdfPydPage::OnSetActive() {
  if (Sheet()) Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  // Values are loaded on the first visit (shownMethod_ starts at -1) and after a change of method.
  // Going to the alignment page and back with the same method keeps the sliders as the user left
  // them.
  if (shownMethod_ != sheet_.state.method) {
    shownMethod_ = sheet_.state.method;
    show(LoadPyramidValues(sheet_.profile, shownMethod_));
  }
  return TRUE;
}

// Changes the controls only; the shared state and the profile follow when the page is left through
// OnKillActive.
void CEdfPydPage::OnDefaults() { show(DefaultPyramidValues(sheet_.state.method)); }

PyramidValues CEdfPydPage::Values() const {
  return {std::clamp(slider(*this, kDetail)->value(), kEdfSliderMin, kEdfSliderMax),
          std::clamp(slider(*this, kTotal)->value(), kEdfSliderMin, kEdfSliderMax),
          std::clamp(slider(*this, kBackground)->value(), kEdfSliderMin, kEdfSliderMax)};
}

// Both directions pass through here, so Back keeps the values too. The profile entry is stored for
// the current method, matching the load in OnSetActive.
BOOL CEdfPydPage::OnKillActive() {
  const PyramidValues v = Values();
  sheet_.state.params.param0 = v.detail;
  sheet_.state.params.param1 = v.total;
  sheet_.state.params.param2 = v.background;
  StorePyramidValues(sheet_.profile, sheet_.state.method, v);
  return TRUE;
}

LRESULT CEdfPydPage::OnWizardNext() { return OnKillActive() ? sheet_.Template(kDlgAlignWide, kDlgAlign) : -1; }
LRESULT CEdfPydPage::OnWizardBack() { return OnKillActive() ? sheet_.Template(kDlgMethodWide, kDlgMethod) : -1; }

// ---- alignment page ----

CEdfAlignPage::CEdfAlignPage(EdfWizardData& sheet)
    : CPropertyPage(sheet.Template(kDlgAlignWide, kDlgAlign), text("ids_edfaa")), sheet_(sheet) {}

void CEdfAlignPage::showAngle(int position) {
  // The angle is held in tenths: a result of 25 from MaxAngleFromSlider is shown as 2.5 followed
  // by the angle sign text.
  SetDlgItemText(kText1, Format(u"%.1f%s", MaxAngleFromSlider(position) / 10.0, text("ids_anglesym1")));
}

void CEdfAlignPage::enable() {
  const bool rotate = sheet_.state.autoAlign == 2;
  for (int id : {kAngle, kText1, kAngleLabel}) GetDlgItem(id).EnableWindow(rotate);
}

BOOL CEdfAlignPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  SetDlgItemText(kDesc, text("ids_edfadesc"));
  QSlider* s = slider(*this, kAngle);
  s->setRange(kAngleSliderMin, kAngleSliderMax);
  const int position = std::clamp(SliderFromMaxAngle(sheet_.state.params.maxAngle), kAngleSliderMin, kAngleSliderMax);
  s->setValue(position);
  // The handler connected below ignores movement unless rotation is chosen, and it is not
  // connected yet, so the first text has to be written here.
  showAngle(position);
  connect(s, &QSlider::valueChanged, this, [this](int v) {
    if (sheet_.state.autoAlign == 2) showAngle(v);
  });
  const int radios[] = {kNone, kShiftScale, kRotate};
  // The clamp keeps an out-of-range state value from indexing past the three radio buttons.
  CheckDlgButton(radios[std::clamp(sheet_.state.autoAlign, 0, 2)], 1);
  for (int i = 0; i < 3; ++i)
    connect(ControlAs<QAbstractButton>(radios[i]), &QAbstractButton::clicked, this, [this, i] {
      sheet_.state.autoAlign = i;
      enable();
    });
  enable();
  return TRUE;
}

BOOL CEdfAlignPage::OnSetActive() {
  if (Sheet()) Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
  return TRUE;
}

LRESULT CEdfAlignPage::OnWizardBack() { return sheet_.Template(kDlgPydWide, kDlgPyd); }

BOOL CEdfAlignPage::OnWizardFinish() {
  EdfSheetState& s = sheet_.state;
  s.autoAlign = IsDlgButtonChecked(kShiftScale) ? 1 : IsDlgButtonChecked(kRotate) ? 2 : 0;
  sheet_.profile.WriteProfileInt(u"EdfAlign", u"AutoAlign", s.autoAlign);
  if (s.autoAlign == 2) {
    int position = slider(*this, kAngle)->value();
    // A position outside the range falls back to the default, not to the nearest end. The profile
    // receives the slider position while the state receives the converted angle, so the two
    // numbers are not interchangeable.
    if (position < kAngleSliderMin || position > kAngleSliderMax) position = kAngleSliderDefault;
    s.params.maxAngle = MaxAngleFromSlider(position);
    sheet_.profile.WriteProfileInt(u"EdfAlign", u"MaxAngleP", position);
  }
  return TRUE;
}

// ---- reference page ----

CEdfFmPage::CEdfFmPage(EdfWizardData& sheet)
    : CPropertyPage(sheet.Template(kDlgFmWide, kDlgFm), text("ids_edffm")), sheet_(sheet) {}

BOOL CEdfFmPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // On this branch param0 carries the check box as 0 or 1; the pyramid page uses the same field
  // for detail.
  CheckDlgButton(kAutoRef, sheet_.state.params.param0 != 0 ? 1 : 0);
  return TRUE;
}

BOOL CEdfFmPage::OnSetActive() {
  if (Sheet()) Sheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
  return TRUE;
}

LRESULT CEdfFmPage::OnWizardBack() { return sheet_.Template(kDlgMethodWide, kDlgMethod); }

BOOL CEdfFmPage::OnWizardFinish() {
  sheet_.state.params.param0 = IsDlgButtonChecked(kAutoRef) ? 1 : 0;
  sheet_.profile.WriteProfileInt(u"Edf", u"AutoRef", sheet_.state.params.param0);
  return TRUE;
}

// ---- the sheet ----

EdfWizardPages::EdfWizardPages(EdfWizardData& d, std::vector<ImageSourceRef> sources)
    : method(d), pyramid(d), align(d), reference(d) {
  if (d.state.mode == EdfMode::kOpenImages) select.emplace(d, EntriesOf(sources, false));
}

// The base classes are built in their declared order: the data first, because the pages read its
// mode and bind to it, and the property sheet last. Destruction runs the other way, so the sheet
// goes before its pages.
CEdfPropertySheet::CEdfPropertySheet(CWinApp& app, EdfMode mode, std::vector<ImageSourceRef> sources, QWidget* parent)
    : EdfWizardData(app, mode), EdfWizardPages(*this, std::move(sources)), CPropertySheet(text("ids_edf"), parent) {
  SetWizardMode();
  if (select) AddPage(&*select);
  AddPage(&method);
  AddPage(&pyramid);
  AddPage(&align);
  AddPage(&reference);
}

void RegisterEdfSheetResources() {
  RegisterDialogTemplate({kDlgSelect, "IDD_EDF_SELECT", u"Select Images", buildSelect});
  for (auto [wide, compact, key, caption, build] :
       {std::tuple{kDlgMethodWide, kDlgMethod, "IDD_EDF_METHOD", u"Method", &buildMethod},
        std::tuple{kDlgPydWide, kDlgPyd, "IDD_EDF_PYD", u"Options", &buildPyd},
        std::tuple{kDlgAlignWide, kDlgAlign, "IDD_EDF_ALIGN", u"Auto Align", &buildAlign},
        std::tuple{kDlgFmWide, kDlgFm, "IDD_EDF_FM", u"Reference", &buildFm}}) {
    // Both ids share one builder and so the same control ids, which lets the page code ignore the
    // width. The builder pointer is copied because the stored lambda outlives the loop.
    RegisterDialogTemplate({wide, key, caption, [build = build](DialogBuilder& b) {
                              b.root()->setMinimumWidth(520);
                              build(b);
                            }});
    RegisterDialogTemplate({compact, key, caption, [build = build](DialogBuilder& b) {
                              b.root()->setMinimumWidth(360);
                              build(b);
                            }});
  }
  RegisterEdfProgressResources();
}

// ---- the commands ----

namespace {

// An image without a path is listed under its window title.
std::vector<ImageSourceRef> sourcesOf(const std::vector<CScopeView*>& views) {
  std::vector<ImageSourceRef> out;
  for (CScopeView* v : views)
    if (v && v->HasImage()) out.push_back({v->path.empty() ? v->title : v->path, v->ImageSlot(), v->resolution()});
  return out;
}

void runProgress(CScopeApp& app, EdfJob job) {
  CEDFProgessDlg dlg(std::move(job), app.MainFrame());
  dlg.DoModal();
}

}  // namespace

void RunEdfSheet(CScopeApp& app, EdfMode mode, const std::vector<CScopeView*>& views) {
  std::vector<CScopeView*> usable;
  for (CScopeView* v : views)
    if (v && v->HasImage()) usable.push_back(v);
  if (usable.size() < 2) return;
  std::vector<const void*> images;
  std::vector<uint8_t> flags;
  for (CScopeView* v : usable) {
    images.push_back(v->Image());
    flags.push_back(v->focusFlag);
  }
  if (mode != EdfMode::kOpenImages && !AreEdfFrames(images)) {
    // The engine stacks 24-bit images of one size: say which one does not fit before anything starts.
    for (size_t i = 0; i < images.size(); ++i) {
      // Testing an image alone separates a format failure from a size failure. The pair test then
      // compares it with the first image: with three images where the third differs in size, i = 2
      // fails and the third is named.
      if (!AreEdfFrames({images[i]})) {
        AfxMessageBox(text("ids_watermarkdlg24bit"), MB_OK | MB_ICONINFORMATION);
        return;
      }
      if (!AreEdfFrames({images[0], images[i]})) {
        AfxMessageBox(i18n_format(text("ids_imagesizenotsame"), {EntryName(usable[i]->path.empty() ? usable[i]->title : usable[i]->path)}));
        return;
      }
    }
  }
  CEdfPropertySheet sheet(app, mode, sourcesOf(usable), app.MainFrame());
  // Leaving without Finish starts no job, but settings that pages saved to the profile on the way
  // remain.
  if (sheet.DoModal() != ID_WIZFINISH) return;
  EdfJob job;
  job.mode = mode;
  job.method = sheet.state.method;
  job.autoAlign = sheet.state.autoAlign;
  job.params = sheet.state.params;
  job.focusFlag = CombinedFocusFlag(flags);
  // For open images the list comes from the selection page, which fills output as it is left. The
  // count is checked again because output starts empty.
  job.images = mode == EdfMode::kOpenImages ? sheet.output : images;
  if (job.images.size() < 2) return;
  runProgress(app, std::move(job));
}

void RunEdfSheetOnFiles(CScopeApp& app, const std::vector<WString>& files) {
  if (files.size() < 2) return;
  // No sources are passed, since this mode has no selection page. The job carries paths instead of
  // image pointers, and its focusFlag stays 0.
  CEdfPropertySheet sheet(app, EdfMode::kFiles, {}, app.MainFrame());
  if (sheet.DoModal() != ID_WIZFINISH) return;
  EdfJob job;
  job.mode = EdfMode::kFiles;
  job.method = sheet.state.method;
  job.autoAlign = sheet.state.autoAlign;
  job.params = sheet.state.params;
  job.files = files;
  runProgress(app, std::move(job));
}

}  // namespace compose
