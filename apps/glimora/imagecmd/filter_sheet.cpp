/*
 * Runs image filters from a four-page property sheet on the image that the caller's slot points
 * to. A change in a control goes through the page's exchange(true), updateControls and save, so
 * the settings are stored before the sample or an Apply reads them back. Apply filters in place
 * through ApplyCurrentFilter, which then refreshes the caller, adds an undo entry and counts the
 * step in applied_; OnUndo works that count down. The pages find their controls by the ids at the
 * top, which the templates at the end give them.
 */
#include "imagecmd/filter_sheet.h"

#include <QBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "i18n/i18n.h"
#include "image/dib.h"
#include "image/dib_convert.h"
#include "imagecmd/adjust_dialogs.h"
#include "imagecmd/imagecmd_ids.h"
#include "imagecmd/texts.h"
#include "imagecmd/kernel_editor.h"
#include "imageops/capture.h"
#include "imageops/quantize.h"
#include "shell/undo.h"
#include "view/scope_view.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace imagecmd {

namespace {

using namespace icids;

constexpr int kSample = 1068, kUndoButton = 8192, kOptionGroup = 1523;
// The shared rows of every page: passes and strength (edit ids; labels before them).
constexpr int kEnhPasses = 1417, kEnhStrength = 1419, kEnhWindow = 1422, kEnhRank = 1424;
// The edge, morphological and kernel pages use the same ids for these rows; the enhance page has
// its own. An id has to be unique within one page, not across the sheet.
constexpr int kPasses = 1287, kStrength = 1528, kThreshold = 1258;
// The position in each of these arrays is the value that is stored and compared, so the order must
// match the captions in the templates. Id 1042 is at position 4, for example, and the code for
// Equalization tests values.filter == 4.
constexpr int kEnhFilter[9] = {1497, 1500, 1517, 1519, 1042, 1400, 1402, 1404, 1521};
constexpr int kEnhSize[3] = {12288, 12289, 12290}, kEnhMapping[4] = {12293, 12294, 12295, 12291}, kEnhLocal = 12292;
constexpr int kEdgeFilter[7] = {1406, 1524, 1531, 1525, 1526, 1040, 1049}, kEdgeSize[3] = {1527, 1056, 1062};
constexpr int kMorFilter[10] = {1085, 1093, 1102, 1110, 1045, 1052, 1058, 1116, 1079, 1122};
constexpr int kMorElement[7] = {1197, 1207, 1206, 1029, 1218, 1224, 1133}, kMorSize[3] = {1140, 1150, 1162};
// 1224 and 1133 are also the last two ids of kMorElement, and the four operation ids are its first
// four. This works because each page looks up ids among its own controls.
constexpr int kKerConvolution = 1224, kKerMorphological = 1133, kKerKind[2] = {kKerConvolution, kKerMorphological},
              kKerOperation[4] = {1197, 1207, 1206, 1029};
constexpr int kKerList = 1136, kKerEdit = 1412, kKerNew = 1413, kKerDelete = 1148;
// Labels.
constexpr int kPassesLabel = 1296, kStrengthLabel = 1529, kEnhStrengthLabel = 1530, kWindowLabel = 1303, kRankLabel = 1310,
              kThresholdLabel = 1168;

template <size_t N>
int IndexOf(const int (&ids)[N], int id) {
  for (size_t i = 0; i < N; ++i)
    if (ids[i] == id) return static_cast<int>(i);
  return -1;
}

}  // namespace

// ---- the sample ----

CFilterSample::CFilterSample(CFilterSheet* sheet, int page) : sheet_(sheet), page_(page) {
  setFixedSize(200, 160);
  setCursor(Qt::SizeAllCursor);
}

void CFilterSample::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The background is painted first because an image smaller than the control covers only part of
  // it, and with no image nothing else is drawn.
  p.fillRect(rect(), palette().color(QPalette::Button));
  const void* image = sheet_ ? sheet_->image() : nullptr;
  if (!image) return;
  const BITMAPINFOHEADER* h = DibHeader(image);
  // biHeight is negative for a top-down DIB, hence the abs. A 600 x 400 image gives a 200 x 160
  // piece; a 100 x 80 image gives all of its 100 x 80 pixels.
  const int w = std::min(h->biWidth, width()), ht = std::min(std::abs(h->biHeight), height());
  PackedDib piece = DibCopyRect(image, origin.x, origin.y, w, ht);
  if (!piece) return;
  // The filter runs on the copied piece, so painting leaves the view's image alone and costs no
  // more for a large image. The result is not checked: a filter that does nothing leaves the plain
  // piece to be drawn.
  RunStoredPage(page_, piece.get());
  p.drawImage(0, 0, DibToQImage(piece.get()));
}

void CFilterSample::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // Global coordinates, so that the distance measured at release does not depend on the widget's
  // own position.
  start_ = e->globalPos();
  dragging_ = true;
}

void CFilterSample::mouseReleaseEvent(QMouseEvent* e) {
  if (!dragging_ || e->button() != Qt::LeftButton) return;
  // The sample moves once, at release; nothing follows the mouse during the drag. A release
  // without an earlier left press on this widget has already been turned away.
  dragging_ = false;
  const void* image = sheet_ ? sheet_->image() : nullptr;
  if (!image) return;
  const QPoint d = e->globalPos() - start_;
  // DragSample moves the origin against the mouse and keeps the piece inside the image. From (0,
  // 0), a drag of (-50, -30) over a 600 x 400 image gives (50, 30); the furthest origin there is
  // (400, 240), which is 600 - 200 and 400 - 160.
  const SampleOrigin moved = DragSample(origin, d.x(), d.y(), width(), height(), DibHeader(image)->biWidth, std::abs(DibHeader(image)->biHeight));
  if (moved.x != origin.x || moved.y != origin.y) {
    origin = moved;
    update();
  }
}

// ---- pages ----

CFilterPage::CFilterPage(CFilterSheet* sheet, int index, int templateId, WStringView title)
    : CPropertyPage(templateId, title), sheet_(sheet), index_(index) {}

BOOL CFilterPage::OnSetActive() {
  // Remembers the page, so that the next sheet opens on it.
  StoreFilterPage(index_);
  // Each visit starts at the image's corner again. The kernel page has no sample; the cast then
  // gives null and the line does nothing.
  if (auto* s = dynamic_cast<CFilterSample*>(Control(kSample))) s->origin = {};
  exchange(false);
  updateControls();
  redrawSample();
  return TRUE;
}

BOOL CFilterPage::OnKillActive() {
  // The controls are read and stored before another page takes over, so a page that is left keeps
  // what was typed.
  exchange(true);
  save();
  return TRUE;
}

BOOL CFilterPage::OnApply() {
  // Only the page that is shown filters, once per Apply.
  if (!sheet_ || sheet_->GetActivePage() != this) return TRUE;
  // Storing comes before filtering because ApplyCurrentFilter takes most of the settings from the
  // store, not from this page's members.
  exchange(true);
  save();
  sheet_->ApplyCurrentFilter(*this);
  return CPropertyPage::OnApply();
}

void CFilterPage::Changed() {
  // The order matters. updateControls may correct a value that was just read, as the morphological
  // page does for colour images, so save has to follow it, and the sample has to follow save
  // because it is drawn from the stored settings.
  exchange(true);
  updateControls();
  save();
  redrawSample();
  SetModified(TRUE);
}

void CFilterPage::redrawSample() {
  if (QWidget* s = Control(kSample)) s->update();
}

int CFilterPage::spin(int id) const {
  auto* s = ControlAs<QSpinBox>(id);
  return s ? s->value() : 0;
}

void CFilterPage::setSpin(int id, int value) {
  if (auto* s = ControlAs<QSpinBox>(id)) {
    // Without the blocker, setting one box would call Changed while the others still hold old
    // values, and exchange(true) would copy those back over the members being loaded.
    const QSignalBlocker quiet(s);
    s->setValue(value);
  }
}

void CFilterPage::show(std::initializer_list<int> ids, bool on) {
  for (int id : ids)
    if (QWidget* w = Control(id)) w->setVisible(on);
}

namespace {

template <size_t N>
int Checked(const CDialog& d, const int (&ids)[N], int fallback) {
  // The index of the first checked button is the value. With none checked the caller's fallback is
  // returned; the pages pass the present value, which therefore stays as it was.
  for (size_t i = 0; i < N; ++i)
    if (d.IsDlgButtonChecked(ids[i])) return static_cast<int>(i);
  return fallback;
}

template <size_t N>
void Check(CDialog& d, const int (&ids)[N], int value) {
  for (size_t i = 0; i < N; ++i)
    if (auto* r = d.ControlAs<QAbstractButton>(ids[i])) {
      // Signals are held back for the same reason as in setSpin: loading a page must not look like
      // a choice made by the user.
      const QSignalBlocker quiet(r);
      r->setChecked(static_cast<int>(i) == value);
    }
}

}  // namespace

// Image enhance.
GL_MESSAGE_MAP(CEnhancePage, CPropertyPage, [](MessageMapOf<CEnhancePage>& m) {
  for (int id : kEnhFilter) m.Command(id, &CEnhancePage::Changed);
  for (int id : kEnhSize) m.Command(id, &CEnhancePage::Changed);
  for (int id : kEnhMapping) m.Command(id, &CEnhancePage::Changed);
  m.Command(kEnhLocal, &CEnhancePage::Changed);
  for (int id : {kEnhPasses, kEnhStrength, kEnhWindow, kEnhRank}) m.Notify(id, EN_CHANGE, &CEnhancePage::Changed);
})

CEnhancePage::CEnhancePage(CFilterSheet* sheet)
    : CFilterPage(sheet, kEnhancePage, kDlgEnhance, i18n_string("ids_filterenhance")), values(LoadEnhance()) {
  shared_ = LoadShared();
}

void CEnhancePage::exchange(bool save) {
  if (save) {
    values.filter = Checked(*this, kEnhFilter, values.filter);
    // Filter 4, Equalization, has the mapping and local options; the other filters have a size.
    // Only the set that belongs to the filter is read, so a size of 2 (7 x 7) is still 2 after a
    // visit to Equalization.
    if (values.filter == 4) {
      values.mapping = Checked(*this, kEnhMapping, values.mapping);
      values.local = IsDlgButtonChecked(kEnhLocal) ? 1 : 0;
    } else {
      values.size = Checked(*this, kEnhSize, values.size);
    }
    // The spin boxes are read even while their rows are hidden; a hidden box keeps its value, so
    // nothing is lost.
    shared_ = {spin(kEnhPasses), spin(kEnhStrength)};
    values.window = spin(kEnhWindow);
    values.rank = spin(kEnhRank);
  } else {
    Check(*this, kEnhFilter, values.filter);
    Check(*this, kEnhSize, values.size);
    Check(*this, kEnhMapping, values.mapping);
    CheckDlgButton(kEnhLocal, values.local ? 1 : 0);
    setSpin(kEnhPasses, shared_.passes);
    setSpin(kEnhStrength, shared_.strength);
    setSpin(kEnhWindow, values.window);
    setSpin(kEnhRank, values.rank);
  }
}

void CEnhancePage::save() {
  SaveEnhance(values);
  SaveShared(shared_);
}

void CEnhancePage::updateControls() {
  const bool equalize = values.filter == 4;
  show({kEnhMapping[0], kEnhMapping[1], kEnhMapping[2], kEnhMapping[3], kEnhLocal, kWindowLabel, kEnhWindow}, equalize);
  show({kEnhSize[0], kEnhSize[1], kEnhSize[2], kPassesLabel, kEnhPasses}, !equalize);
  // The window size counts only for local equalization, so its row stays grey until that box is
  // ticked.
  for (int id : {kWindowLabel, kEnhWindow}) GetDlgItem(id).EnableWindow(values.local != 0);
  // Median (7) and rank (8) work without a strength, so its row is hidden for them, as it is for
  // equalization.
  const bool rank = values.filter == 8, median = values.filter == 7;
  show({kRankLabel, kEnhRank}, rank);
  if (equalize || rank || median) show({kEnhStrengthLabel, kEnhStrength}, false);
  else if (values.filter != 6) show({kEnhStrengthLabel, kEnhStrength}, true);
  const bool high = values.filter == 3;
  // High Gauss (3) starts one size up, so the same stored size means another kernel: index 2 is 9
  // x 9 there (5 + 2 * 2) and 7 x 7 for the other filters (3 + 2 * 2).
  for (int i = 0; i < 3; ++i) SetDlgItemText(kEnhSize[i], Format(u"%d x %d", (high ? 5 : 3) + 2 * i, (high ? 5 : 3) + 2 * i));
}

// Edge enhance.
GL_MESSAGE_MAP(CEdgePage, CPropertyPage, [](MessageMapOf<CEdgePage>& m) {
  for (int id : kEdgeFilter) m.Command(id, &CEdgePage::Changed);
  for (int id : kEdgeSize) m.Command(id, &CEdgePage::Changed);
  for (int id : {kPasses, kStrength}) m.Notify(id, EN_CHANGE, &CEdgePage::Changed);
})

CEdgePage::CEdgePage(CFilterSheet* sheet)
    : CFilterPage(sheet, kEdgePage, kDlgEdge, i18n_string("ids_filteredge")), values(LoadEdge()) {
  shared_ = LoadShared();
}

void CEdgePage::exchange(bool save) {
  if (save) {
    values.filter = Checked(*this, kEdgeFilter, values.filter);
    values.size = Checked(*this, kEdgeSize, values.size);
    shared_ = {spin(kPasses), spin(kStrength)};
  } else {
    Check(*this, kEdgeFilter, values.filter);
    Check(*this, kEdgeSize, values.size);
    setSpin(kPasses, shared_.passes);
    setSpin(kStrength, shared_.strength);
  }
}

void CEdgePage::save() {
  SaveEdge(values);
  SaveShared(shared_);
}

void CEdgePage::updateControls() {
  const int f = values.filter;
  // Sobel, Roberts and Sculpt (0 to 2) have one fixed form; Laplace and those after it come in
  // three sizes.
  show({kEdgeSize[0], kEdgeSize[1], kEdgeSize[2]}, f >= 3);
  // Sobel (0), Roberts (1) and Variance (4) take neither passes nor strength. Sculpt (2) is the
  // one filter here with these rows but no size.
  show({kPassesLabel, kPasses, kStrengthLabel, kStrength}, f >= 2 && f != 4);
}

// Morphological.
GL_MESSAGE_MAP(CMorPage, CPropertyPage, [](MessageMapOf<CMorPage>& m) {
  for (int id : kMorFilter) m.Command(id, &CMorPage::Changed);
  for (int id : kMorElement) m.Command(id, &CMorPage::Changed);
  for (int id : kMorSize) m.Command(id, &CMorPage::Changed);
  for (int id : {kThreshold, kPasses, kStrength}) m.Notify(id, EN_CHANGE, &CMorPage::Changed);
})

CMorPage::CMorPage(CFilterSheet* sheet)
    : CFilterPage(sheet, kMorPage, kDlgMorPage, i18n_string("ids_filtermorp")), values(LoadMor()) {
  shared_ = LoadShared();
}

void CMorPage::exchange(bool save) {
  if (save) {
    values.filter = Checked(*this, kMorFilter, values.filter);
    values.element = Checked(*this, kMorElement, values.element);
    values.size = Checked(*this, kMorSize, values.size);
    shared_ = {spin(kPasses), spin(kStrength)};
    values.threshold = spin(kThreshold);
  } else {
    Check(*this, kMorFilter, values.filter);
    Check(*this, kMorElement, values.element);
    Check(*this, kMorSize, values.size);
    setSpin(kPasses, shared_.passes);
    setSpin(kStrength, shared_.strength);
    setSpin(kThreshold, values.threshold);
  }
}

void CMorPage::save() {
  SaveMor(values);
  SaveShared(shared_);
}

void CMorPage::updateControls() {
  const void* image = filterSheet() ? filterSheet()->image() : nullptr;
  // Without an image this is false, and every filter stays open to choice.
  const bool colour = image && DibHeader(image)->biBitCount == 24;
  // Gradient, Distance, Thinning and Watershed (6 to 9) are not offered for 24-bit images.
  for (int i = 6; i <= 9; ++i) GetDlgItem(kMorFilter[i]).EnableWindow(!colour);
  // A choice stored while a grey image was open may be one that is now disabled. It falls back to
  // Erode (0), in the member and in the buttons together, so that a later exchange(true) reads the
  // same value.
  if (colour && values.filter >= 6) {
    values.filter = 0;
    Check(*this, kMorFilter, 0);
  }
  const int f = values.filter;
  // The ten filters fall into three groups: 0 to 3 work with a structuring element, 4 to 6 with a
  // size, 7 to 9 with a threshold and no passes. Strength belongs to Top hat (4) and Well (5)
  // alone.
  const bool flat = f <= 3, sized = f >= 4 && f <= 6, thresholded = f >= 7;
  show({kMorElement[0], kMorElement[1], kMorElement[2], kMorElement[3], kMorElement[4], kMorElement[5], kMorElement[6]}, flat);
  show({kMorSize[0], kMorSize[1], kMorSize[2]}, sized);
  show({kPassesLabel, kPasses}, !thresholded);
  show({kThresholdLabel, kThreshold}, thresholded);
  show({kStrengthLabel, kStrength}, f == 4 || f == 5);
}

// Kernel.
GL_MESSAGE_MAP(CKerPage, CPropertyPage, [](MessageMapOf<CKerPage>& m) {
  m.Command(kKerConvolution, &CKerPage::OnKind).Command(kKerMorphological, &CKerPage::OnKind);
  for (int id : kKerOperation) m.Command(id, &CKerPage::Changed);
  for (int id : {kPasses, kStrength}) m.Notify(id, EN_CHANGE, &CKerPage::Changed);
  m.Command(kKerEdit, &CKerPage::OnEdit)
      .Command(kKerNew, &CKerPage::OnNew)
      .Command(kKerDelete, &CKerPage::OnDelete);
})

CKerPage::CKerPage(CFilterSheet* sheet)
    : CFilterPage(sheet, kKerPage, kDlgKerPage, i18n_string("ids_filterkern")), values(LoadKernelValues()), lists_(KernelFolder()) {
  // The argument true allows strengths up to 100, as this page's spin box does; the other pages
  // stop at 10.
  shared_ = LoadShared(true);
}

BOOL CKerPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // Load returns true when it had to make the lists, as in an empty folder, where they come from
  // the built-in set. They are written at once and marked as made, so that the next Load can read
  // the files.
  if (lists_.Load()) {
    SaveKernels();
    KernelLists::MarkMade();
  }
  // The stored selections can be applied only after Load has filled the lists, and FillList then
  // needs them to mark the right row.
  lists_.Select(kConvolution, values.convolution);
  lists_.Select(kMorphological, values.morphological);
  FillList();
  if (auto* box = ControlAs<QListWidget>(kKerList)) {
    connect(box, &QListWidget::currentRowChanged, this, [this] { OnSelChange(); });
    connect(box, &QListWidget::itemDoubleClicked, this, [this] { OnEdit(); });
  }
  return TRUE;
}

void CKerPage::FillList() {
  auto* box = ControlAs<QListWidget>(kKerList);
  if (!box) return;
  // clear and setCurrentRow change the current row. Unblocked, they would reach OnSelChange, which
  // would overwrite the selection in lists_ before it is read below.
  const QSignalBlocker quiet(box);
  box->clear();
  for (const KERNAL& k : lists_.List(values.kind)) box->addItem(WToQt(k.name));
  const int n = box->count();
  int sel = lists_.selected(values.kind);
  // A selection outside the list moves to the first row, or to -1 when the list is empty. With 9
  // kernels, a stored 12 becomes 0.
  if (sel < 0 || sel >= n) sel = n ? 0 : -1;
  // Written back because the blocked signal will not do it; otherwise Chosen and the highlighted
  // row could disagree.
  lists_.Select(values.kind, sel);
  box->setCurrentRow(sel);
}

void CKerPage::exchange(bool save) {
  if (save) {
    values.kind = IsDlgButtonChecked(kKerMorphological) ? 1 : 0;
    values.operation = Checked(*this, kKerOperation, values.operation);
    shared_ = {spin(kPasses), spin(kStrength)};
    // Both selections come from lists_, not from the list box, which shows just one kind at a
    // time. Loading does not touch the box either; that is FillList's work.
    values.convolution = lists_.selected(kConvolution);
    values.morphological = lists_.selected(kMorphological);
  } else {
    Check(*this, kKerKind, values.kind ? 1 : 0);
    Check(*this, kKerOperation, values.operation);
    setSpin(kPasses, shared_.passes);
    setSpin(kStrength, shared_.strength);
  }
}

void CKerPage::save() {
  SaveKernelValues(values);
  SaveShared(shared_);
}

void CKerPage::updateControls() {
  const bool morph = values.kind == 1;
  show({kKerOperation[0], kKerOperation[1], kKerOperation[2], kKerOperation[3]}, morph);
  show({kStrengthLabel, kStrength}, !morph);
}

void CKerPage::OnKind() {
  // Changed would not do here, since the list box has to be refilled too. exchange comes first
  // because FillList and updateControls go by values.kind.
  exchange(true);
  save();
  updateControls();
  FillList();
  SetModified(TRUE);
}

void CKerPage::OnSelChange() {
  // The row goes into lists_ first, because exchange(true) takes the selection from there.
  if (auto* box = ControlAs<QListWidget>(kKerList)) lists_.Select(values.kind, box->currentRow());
  exchange(true);
  save();
  SetModified(TRUE);
}

void CKerPage::OnEdit() {
  const KERNAL* k = lists_.Chosen(values.kind);
  // This check also keeps the two commands apart: edit takes a null kernel to mean a new one, so
  // Edit without a selection must stop here.
  if (!k) {
    AfxMessageBox(i18n_string("ids_pdmuststructure"), MB_OK | MB_ICONWARNING);
    return;
  }
  edit(k);
}

void CKerPage::OnNew() { edit(nullptr); }

void CKerPage::edit(const KERNAL* k) {
  // The dialog works on lists_ itself and puts the kernel in its sorted place, so after OK there
  // is no result to fetch. What remains is to write the files, show the list again and store the
  // selection it now has.
  CKerStructDlg dlg(lists_, values.kind, k, this);
  if (dlg.DoModal() != IDOK) return;
  SaveKernels();
  FillList();
  exchange(true);
  save();
}

void CKerPage::OnDelete() {
  // An empty list and a list without a selection get different messages, so the empty case is
  // tested first.
  if (lists_.List(values.kind).empty()) {
    AfxMessageBox(i18n_string("ids_pdnostructure"), MB_OK | MB_ICONWARNING);
    return;
  }
  if (!lists_.Chosen(values.kind)) {
    AfxMessageBox(i18n_string("ids_pdselectstructure"), MB_OK | MB_ICONWARNING);
    return;
  }
  if (AfxMessageBox(i18n_string("ids_pddeletesure"), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  lists_.Remove(values.kind, lists_.selected(values.kind));
  // FillList settles on a valid row after the removal, and exchange(true) then picks up that row
  // for the store.
  FillList();
  exchange(true);
  save();
  SetModified(TRUE);
  SaveKernels();
}

void CKerPage::SaveKernels() {
  // Save returns the files it could not write, so there is one message for each and none when both
  // were written.
  for (const WString& f : lists_.Save())
    AfxMessageBox(FormatText("ids_pdkernelfilefailed", {f}), MB_OK | MB_ICONERROR);
}

// ---- the sheet ----

CFilterSheet::CFilterSheet(void** slot, std::function<void()> refresh, CScopeView* view, QWidget* parent)
    : FilterPageSet(this),
      CPropertySheet(i18n_string("ids_pdfilters"), parent, StoredFilterPage() >= 0 && StoredFilterPage() <= 3 ? StoredFilterPage() : 0),
      slot_(slot),
      refresh_(std::move(refresh)),
      view_(view) {
  // The pages are added in the order of their index, since the stored page number is used as the
  // starting position. A number outside 0 to 3, such as 77, opens the first page. The pages are
  // constructed before the CPropertySheet base, so their constructors may keep the sheet pointer
  // but must not call through it.
  AddPage(&enhance);
  AddPage(&edge);
  AddPage(&mor);
  AddPage(&kernel);
}

CFilterSheet::~CFilterSheet() = default;

INT_PTR CFilterSheet::Run() {
  // The sheet's own buttons must exist before the search below, which looks for OK as the default
  // button and then for the layout that holds it.
  if (!Prepare()) return IDCANCEL;
  // A second Run on the same sheet finds the button in place and does not add another.
  if (!undo_) {
    // At the left end of the sheet's buttons.
    QPushButton* ok = nullptr;
    QBoxLayout* row = nullptr;
    for (QPushButton* b : findChildren<QPushButton*>())
      if (b->isDefault()) ok = b;
    for (QBoxLayout* l : findChildren<QBoxLayout*>())
      if (ok && l->indexOf(ok) >= 0) row = l;
    auto* b = new QPushButton(WToQt(i18n_string("ids_pdundo")), this);
    b->setProperty("ctrlId", kUndoButton);
    b->setEnabled(false);
    connect(b, &QPushButton::clicked, this, [this] { OnUndo(); });
    if (row) row->insertWidget(0, b);
    undo_ = b;
  }
  return DoModal();
}

bool CFilterSheet::ApplyCurrentFilter(CFilterPage& page) {
  void* image = this->image();
  if (!image) return false;
  const int bits = DibHeader(image)->biBitCount;
  // The filters work on 8 and 24 bits. Any other depth leads to the conversion offer, and a No or
  // a Cancel leaves the image as it is.
  if (bits != 8 && bits != 24) {
    if (AfxMessageBox(i18n_string("ids_pdconvertbit"), MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
    CColorBitsDlg dlg(this);
    dlg.Bits = 24;  // of the offered depths (24 and 8), the one that keeps the colours
    if (dlg.DoModal() != IDOK || (dlg.Bits != 24 && dlg.Bits != 8)) return false;
    // The offer converts: the chosen depth through the quantiser (deep images through 24 bits first).
    if (DibIsHighBitRgb(*slot_)) {
      void* copy = DibConvert48To24(*slot_);
      if (!copy) return false;
      // The old image is released only once the copy exists, so a failed conversion leaves the
      // slot usable. Images in the slot must come from malloc or its relatives to match this free.
      std::free(*slot_);
      *slot_ = copy;
    }
    // Skipped when the depth is already right: a deep image with 24 chosen was finished by the
    // step above, while with 8 chosen it still goes through the quantiser.
    if (DibHeader(*slot_)->biBitCount != dlg.Bits && DibColorQuantize(slot_, dlg.Bits) != 1) return false;
    if (view_) UndoHistory::Instance().Push(view_->m_hWnd, FormatText("ids_pdcolorquantize", {Format(u"%d", dlg.Bits)}), *slot_);
    ++applied_;
    if (undo_) undo_->setEnabled(true);
    Refresh();
    // This Apply has converted and not filtered; the user presses Apply again for that. Going on
    // would also be wrong because image may point to the DIB that was replaced. The conversion
    // counts as a step of its own, so Undo can take it back.
    return false;
  }
  bool done = false;
  const char* text = "ids_pdenhancement";
  switch (page.index()) {
    case kEnhancePage: done = RunStoredPage(kEnhancePage, image); break;
    case kEdgePage: done = RunStoredPage(kEdgePage, image), text = "ids_pdedge"; break;
    case kMorPage: done = RunStoredPage(kMorPage, image), text = "ids_pdmorphologic"; break;
    case kKerPage: {
      const int kind = kernel.values.kind;
      // The kernel comes straight from the page's list. With none chosen RunKernel gets null and
      // returns false, so nothing is recorded.
      done = RunKernel(image, kernel.lists().Chosen(kind), kernel.values, LoadShared(true));
      text = "ids_pdkernel";
      break;
    }
    default: break;
  }
  // A filter that changed nothing must not add an undo entry, or Undo would seem to do nothing.
  if (!done) return false;
  Refresh();
  // Pushed after the filter has run, so the entry stands for the result; dropping it in OnUndo
  // goes back to the state before.
  if (view_) UndoHistory::Instance().Push(view_->m_hWnd, i18n_string(text), image);
  ++applied_;
  if (undo_) undo_->setEnabled(true);
  return true;
}

void CFilterSheet::OnUndo() {
  // The count covers the steps of this sheet only, so Undo cannot reach edits made before it
  // opened. After two Applies a third Undo returns here.
  if (applied_ == 0) return;
  if (view_) UndoHistory::Instance().Drop(view_->m_hWnd);
  if (--applied_ == 0 && undo_) undo_->setEnabled(false);
  Refresh();
  // The samples are cut from the view's image, so they are stale after an undo. The kernel page
  // has none and is left out.
  for (CFilterPage* p : std::initializer_list<CFilterPage*>{&enhance, &edge, &mor})
    if (QWidget* s = p->Control(kSample)) s->update();
}

// ---- templates ----

namespace {

void SpinRow(DialogBuilder& b, int labelId, const char16_t* label, int id, int lo, int hi) {
  b.BeginRow();
  // The label has an id of its own so that show can hide it with its box; the common minimum width
  // lines the boxes up.
  b.Label(labelId, label)->setMinimumWidth(70);
  b.Spin(id, lo, hi);
  b.Stretch();
  b.EndRow();
}

template <size_t N>
void RadioColumn(DialogBuilder& b, const int (&ids)[N], std::initializer_list<const char16_t*> texts) {
  size_t i = 0;
  // Captions are paired with ids by position, and there must not be more of them than ids, as the
  // index is not checked.
  for (const char16_t* t : texts) b.Radio(ids[i], t, i == 0), ++i;
}

void SampleGroup(DialogBuilder& b, int page) {
  b.BeginGroup(-1, u"Sample");
  // The root is the page being built, and it knows its sheet. With any other root the sample gets
  // a null sheet and paints only its background.
  auto* sheet = dynamic_cast<CFilterPage*>(b.root());
  b.Custom(kSample, new CFilterSample(sheet ? sheet->filterSheet() : nullptr, page));
  b.EndGroup();
}

}  // namespace

void RegisterFilterSheetTemplates() {
  RegisterDialogTemplate({kDlgEnhance, "IDD_ENHANCE", u"Image Enhance", [](DialogBuilder& b) {
                            b.BeginRow();
                            b.BeginGroup(-1, u"Filter type");
                            RadioColumn(b, kEnhFilter, {u"Low Pass", u"High Pass", u"Gauss", u"High Gauss", u"Equalization",
                                                        u"Sharpness", u"Flatten", u"Median", u"Rank"});
                            b.EndGroup();
                            // Sizes and mappings share this box; updateControls shows one set or
                            // the other.
                            b.BeginGroup(kOptionGroup, u"Option");
                            RadioColumn(b, kEnhSize, {u"3 x 3", u"5 x 5", u"7 x 7"});
                            b.Radio(kEnhMapping[0], u"Linear", true);
                            b.Radio(kEnhMapping[1], u"Exp");
                            b.Radio(kEnhMapping[2], u"Log");
                            b.Radio(kEnhMapping[3], u"Best Fit");
                            b.Check(kEnhLocal, u"Local Equalize");
                            b.EndGroup();
                            SampleGroup(b, kEnhancePage);
                            b.EndRow();
                            SpinRow(b, kPassesLabel, u"Passes", kEnhPasses, 1, 10);
                            SpinRow(b, kEnhStrengthLabel, u"Strength", kEnhStrength, 1, 10);
                            SpinRow(b, kWindowLabel, u"Windows", kEnhWindow, 1, 256);
                            SpinRow(b, kRankLabel, u"Rank", kEnhRank, 1, 100);
                          }});
  RegisterDialogTemplate({kDlgEdge, "IDD_EDGE", u"Edge Enhance", [](DialogBuilder& b) {
                            b.BeginRow();
                            b.BeginGroup(-1, u"Filter type");
                            RadioColumn(b, kEdgeFilter, {u"Sobel", u"Roberts", u"Sculpt", u"Laplace", u"Variance", u"Horizontal", u"Vertical"});
                            b.EndGroup();
                            b.BeginGroup(-1, u"Option");
                            RadioColumn(b, kEdgeSize, {u"3 x 3", u"5 x 5", u"7 x 7"});
                            b.EndGroup();
                            SampleGroup(b, kEdgePage);
                            b.EndRow();
                            SpinRow(b, kPassesLabel, u"Passes", kPasses, 1, 10);
                            SpinRow(b, kStrengthLabel, u"Strength", kStrength, 1, 10);
                          }});
  RegisterDialogTemplate({kDlgMorPage, "IDD_MORPAGE", u"Morphological", [](DialogBuilder& b) {
                            b.BeginRow();
                            b.BeginGroup(-1, u"Filter type");
                            RadioColumn(b, kMorFilter, {u"Erode", u"Dilate", u"Open", u"Close", u"Top hat", u"Well", u"Gradient",
                                                        u"Distance", u"Thinning", u"Watershed"});
                            b.EndGroup();
                            // Elements and sizes share this box as well, and for the threshold
                            // filters both sets are hidden.
                            b.BeginGroup(-1, u"Option");
                            RadioColumn(b, kMorElement, {u"2 x 2 Square", u"3 x 1 Row", u"1 x 3 Colomn", u"3 x 3 Cross", u"5 x 5 Circle",
                                                         u"7 x 7 Circle", u"11 x 11 Circle"});
                            RadioColumn(b, kMorSize, {u"3 x 3", u"5 x 5", u"7 x 7"});
                            b.EndGroup();
                            SampleGroup(b, kMorPage);
                            b.EndRow();
                            SpinRow(b, kThresholdLabel, u"Threshold", kThreshold, 1, 100);
                            SpinRow(b, kPassesLabel, u"Passes", kPasses, 1, 10);
                            SpinRow(b, kStrengthLabel, u"Strength", kStrength, 1, 10);
                          }});
  RegisterDialogTemplate({kDlgKerPage, "IDD_KERPAGE", u"Kernel", [](DialogBuilder& b) {
                            b.BeginRow();
                            b.BeginGroup(-1, u"Filter type");
                            b.Radio(kKerConvolution, u"Convolution", true);
                            b.Radio(kKerMorphological, u"Morphological");
                            b.EndGroup();
                            b.BeginGroup(-1, u"Option");
                            RadioColumn(b, kKerOperation, {u"Erode", u"Dilate", u"Open", u"Close"});
                            b.EndGroup();
                            b.BeginGroup(-1, u"Kernels");
                            b.Custom(kKerList, new QListWidget)->setMinimumSize(170, 180);
                            b.BeginRow();
                            b.Button(kKerEdit, u"Edit...");
                            b.Button(kKerNew, u"New...");
                            b.Button(kKerDelete, u"Delete");
                            b.EndRow();
                            b.EndGroup();
                            b.EndRow();
                            SpinRow(b, kPassesLabel, u"Passes", kPasses, 1, 10);
                            // Up to 100 here against 10 on the other pages, in step with
                            // LoadShared(true).
                            SpinRow(b, kStrengthLabel, u"Strength", kStrength, 1, 100);
                          }});
  // Registered along with the pages because Edit and New on the kernel page open the editor's
  // dialog.
  RegisterKernelEditorTemplates();
}

}  // namespace imagecmd
