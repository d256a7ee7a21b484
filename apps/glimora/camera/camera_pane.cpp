/*
 * Shows the device list, one capture panel and the collapsible setting groups for the open camera.
 * Panels and groups are registered as specs beforehand, and the constructor builds them all once;
 * later they are only shown or hidden. SetCamera drives the rest: it fills the shared state_,
 * which the dialogs read through pointers, picks a panel variant, updates the groups and then
 * tells the dialogs. Camera events, network parameters and lock changes are passed on to the
 * dialogs, and the overlay states are posted to the main window.
 */
#include "camera/camera_pane.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "camera/devices.h"
#include "i18n/i18n.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"

namespace {

std::vector<CameraGroupSpec>& GroupSpecs() {
  // Created on the first call, so a registration works however early it comes.
  static std::vector<CameraGroupSpec> specs;
  return specs;
}
std::vector<CapturePanelSpec>& PanelSpecs() {
  static std::vector<CapturePanelSpec> specs;
  return specs;
}
CCameraPane* thePane = nullptr;

using ids::kMsgOverlayState;

}  // namespace

void RegisterCameraGroup(CameraGroupSpec spec) {
  auto& v = GroupSpecs();
  // Registering a key again replaces the earlier group. The stable sort below keeps groups of
  // equal order in the order they were registered.
  v.erase(std::remove_if(v.begin(), v.end(), [&](const CameraGroupSpec& s) { return s.key == spec.key; }), v.end());
  v.push_back(std::move(spec));
  std::stable_sort(v.begin(), v.end(), [](const CameraGroupSpec& a, const CameraGroupSpec& b) { return a.order < b.order; });
}

void RegisterCapturePanel(CapturePanelSpec spec) {
  // A later registration of a variant wins.
  for (CapturePanelSpec& s : PanelSpecs())
    for (int v : spec.variants) s.variants.erase(std::remove(s.variants.begin(), s.variants.end(), v), s.variants.end());
  // An earlier spec may have lost all its variants by now. Its panel is still built by the pane,
  // but no variant ever shows it.
  PanelSpecs().push_back(std::move(spec));
}

CCameraPane* TheCameraPane() { return thePane; }

// Returns the number that capture panels are registered under, or -1 for no camera. A network
// camera with exposure, ROI and focus zones gets 11, with zones alone 6, with ROI alone 3 and with
// neither 2.
int ChoosePanelVariant(int kind, uint32_t familyFlags, const PylvexModel* model, const StrelnetDevice* net, int family,
                       bool stillSizes) {
  switch (kind) {
    case kKindNative:
      if (model && (model->flag & model_flag::kTriggerKinds)) return model->still > 0 ? 13 : 8;
      return 0;
    case kKindNetwork: {
      const bool exposure = net && !net->range[STRELNET_PARA_EXPOTIME].disabled;
      const bool roi = net && (net->flag & STRELNET_FLAG_WB_ROI);
      const bool zones = net && (net->flag & STRELNET_FLAG_FOCUS_ZONE);
      // Without exposure control the ROI flag makes no difference. A null net also ends here, with
      // 4.
      if (!exposure) return zones ? 7 : 4;
      return roi && zones ? 11 : zones ? 6 : roi ? 3 : 2;
    }
    case kKindCamera:
      if (familyFlags & family_flag::kKfa) return 5;
      if (familyFlags & family_flag::kKfc) return 14;
      if (familyFlags & family_flag::kKfb) return (familyFlags & family_flag::kKfbNewer) ? 12 : 10;
      (void)family;
      return stillSizes ? 9 : 1;
    default:
      return -1;
  }
}

// ---------------------------------------------------------------------------------------------------------

CCameraGroup::CCameraGroup(const CameraGroupSpec& spec, CCameraBaseDlg* dialog, QWidget* parent)
    : QWidget(parent), spec_(spec), dialog_(dialog) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  title_ = new QToolButton(this);
  title_->setObjectName(QString::fromStdString("group." + spec.key));
  title_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  title_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  title_->setAutoRaise(true);
  title_->setStyleSheet("QToolButton { font-weight: bold; text-align: left; }");
  v->addWidget(title_);
  dialog_->setParent(this);
  // Turns the dialog from a window of its own into an ordinary child widget that the group's
  // layout can place.
  dialog_->setWindowFlags(Qt::Widget);
  dialog_->AdoptParent();
  v->addWidget(dialog_);
  QObject::connect(title_, &QToolButton::clicked, this, [this] { SetCollapsed(!collapsed_); });
  Retitle();
}

// Only changes the display; the pane's destructor writes the collapsed state to the profile.
void CCameraGroup::SetCollapsed(bool on) {
  collapsed_ = on;
  dialog_->setVisible(!on);
  title_->setArrowType(on ? Qt::RightArrow : Qt::DownArrow);
  // The white-balance rectangle over the live video follows the group.
  if (spec_.role == "whitebalance") dialog_->pane.PostWhiteBalanceRoiState();
}

void CCameraGroup::Retitle() {
  const char16_t* t = i18n_string(spec_.key.c_str());
  // Falls back to the spec's English title when the key has no translation.
  title_->setText(WToQt(i18n_has(spec_.key.c_str()) ? WStringView(t) : WStringView(spec_.english)));
  title_->setArrowType(collapsed_ ? Qt::RightArrow : Qt::DownArrow);
}

// ---------------------------------------------------------------------------------------------------------

namespace {

// Scrolls only downwards and is as wide as its widest control, so that no text of a panel is cut.
class ColumnScroll : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  QSize minimumSizeHint() const override {
    return {ColumnWidth(widget() ? widget()->minimumSizeHint().width() : 0), QScrollArea::minimumSizeHint().height()};
  }
  QSize sizeHint() const override {
    return {ColumnWidth(widget() ? widget()->sizeHint().width() : 0), QScrollArea::sizeHint().height()};
  }
  // The column must be the widget already set on this scroll area, because eventFilter compares
  // against widget(). With the horizontal bar off, the width has to come from the size hints.
  void Follow(QWidget* column) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // A layout request means the column's size hint may have changed, so the outer layout is made
    // to ask for this area's hints again.
    if (o == widget() && e->type() == QEvent::LayoutRequest) updateGeometry();
    // The base class watches its widget through the same filter, so the event must still reach it.
    return QScrollArea::eventFilter(o, e);
  }

 private:
  // Leaves room for the vertical bar even while it is hidden, so its appearance does not cover the
  // controls.
  int ColumnWidth(int content) const { return content + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(); }
};

}  // namespace

GL_MESSAGE_MAP(CCameraPane, CWnd, [](MessageMapOf<CCameraPane>& m) {
  m.On(ids::kMsgRebuildDevices, &CCameraPane::OnRebuildDevices);
})

CCameraPane::CCameraPane(CScopeApp* app, QWidget* parent) : QtWnd<QWidget>(parent), app_(app) {
  thePane = this;
  setObjectName("cameraPane");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new ColumnScroll(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto* inner = new QWidget(scroll);
  column_ = new QVBoxLayout(inner);
  column_->setContentsMargins(4, 4, 4, 4);
  scroll->setWidget(inner);
  scroll->Follow(inner);

  // The device list.
  auto* head = new QHBoxLayout;
  devices_ = new QListWidget(inner);
  devices_->setObjectName("devices");
  devices_->setMaximumHeight(110);
  auto* refresh = new QPushButton(inner);
  refresh->setObjectName("refreshDevices");
  refresh->setText(WToQt(i18n_has("ids_refresh") ? WStringView(i18n_string("ids_refresh")) : WStringView(u"Refresh")));
  head->addWidget(devices_, 1);
  column_->addLayout(head);
  column_->addWidget(refresh, 0, Qt::AlignRight);
  QObject::connect(devices_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    const int i = devices_->row(item);
    // The command carries the row number, so the rows must stay in the order of the device list.
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, ids::kCmdDeviceFirst + static_cast<UINT>(i));
  });
  QObject::connect(refresh, &QPushButton::clicked, this, [this] { RebuildDeviceList(); });

  panelHost_ = new QWidget(inner);
  panelHost_->setObjectName("capturePanel");
  auto* ph = new QVBoxLayout(panelHost_);
  ph->setContentsMargins(0, 0, 0, 0);
  column_->addWidget(panelHost_);
  for (const CapturePanelSpec& s : PanelSpecs()) {
    CCameraBaseDlg* d = s.make(*this);
    if (!d) continue;
    d->setParent(panelHost_);
    d->setWindowFlags(Qt::Widget);
    d->AdoptParent();
    // InitPanel ends in OnCameraChanged, and no camera is open yet, so the dialogs must cope with
    // an empty state here.
    d->InitPanel();
    d->hide();
    ph->addWidget(d);
    panels_.emplace_back(s.variants, d);
  }
  for (const CameraGroupSpec& s : GroupSpecs()) {
    CCameraBaseDlg* d = s.make ? s.make(*this) : nullptr;
    if (!d) continue;
    // The group adopts the dialog before InitPanel runs, so the dialog is already a child when it
    // is prepared.
    auto* g = new CCameraGroup(s, d, inner);
    d->InitPanel();
    column_->addWidget(g);
    groups_.push_back(g);
    if (app_) g->SetCollapsed(app_->GetProfileInt(u"CameraPane", Utf8ToW(s.key), 0) != 0);
  }
  column_->addStretch(1);
  RebuildDeviceList();
  // With no camera open yet, this hides all the groups.
  UpdateGroups();
}

CCameraPane::~CCameraPane() {
  // The groups are child widgets and are deleted only in the base destructor, so they can still be
  // read here.
  if (app_)
    for (CCameraGroup* g : groups_) app_->WriteProfileInt(u"CameraPane", Utf8ToW(g->spec().key), g->collapsed() ? 1 : 0);
  // A pane created later may have taken the pointer over; then it must stay.
  if (thePane == this) thePane = nullptr;
}

// Dialogs fetch this pointer once, in their constructor. The main frame must be known to the
// application by then for them to follow its mask; otherwise they read ownLock_.
const DWORD* CCameraPane::LockMask() const {
  if (app_ && app_->MainFrame()) return &app_->MainFrame()->cameraLockMask;
  return &ownLock_;
}

bool CCameraPane::RebuildDeviceList() {
  const bool changed = RefreshCameraList();
  devices_->clear();
  // A device without a name is listed by its id.
  for (const DeviceEntry& e : CameraDeviceList()) devices_->addItem(WToQt(e.name.empty() ? e.id : e.name));
  return changed;
}

LRESULT CCameraPane::OnRebuildDevices(WPARAM, LPARAM reason) {
  if (reason == 1) RebuildDeviceList();
  return 0;
}

std::vector<CCameraBaseDlg*> CCameraPane::Dialogs() const {
  std::vector<CCameraBaseDlg*> out;
  for (const auto& p : panels_) out.push_back(p.second);
  for (CCameraGroup* g : groups_) out.push_back(g->dialog());
  return out;
}

// Opens a camera in the pane, or with a null capture closes the current one. The dialogs hear
// OnCameraStopping while the old state is still readable, and OnCameraChanged only after the new
// state, panel and groups are in place.
void CCameraPane::SetCamera(HCAPDECK capture, void* camera, int kind, uint32_t familyFlags, const PylvexModel* model,
                            TriggerShared* trigger) {
  if (state_.Open())
    for (CCameraBaseDlg* d : Dialogs()) d->OnCameraStopping();
  // Assigned in place and never reallocated, since the dialogs hold pointers to its members.
  state_ = OpenCameraState{};
  idleTrigger_ = TriggerShared{};
  // With -1 the first codec report of the new camera counts as its starting value and not as a
  // change.
  lastCodec_ = -1;
  if (capture) {
    state_.trigger = trigger;
    state_.capture = capture;
    state_.camera = camera;
    state_.kind = kind;
    state_.familyFlags = familyFlags;
    if (model) {
      // The record is copied, so the dialogs do not depend on how long the caller keeps the model.
      state_.model = *model;
      state_.hasModel = true;
    }
    bool stillSizes = false;
    int family = 0;
    if (kind == kKindNative) {
      state_.colour = !(model && (model->flag & model_flag::kMono));
    } else if (kind == kKindNetwork) {
      if (app_ && app_->net.Strelnet_get_Device && camera)
        app_->net.Strelnet_get_Device(static_cast<HStrelnet>(camera), &state_.netDevice);
      int mono = 0;
      // If the chrome query is missing or fails, the camera keeps the default and counts as
      // colour.
      if (app_ && app_->net.Strelnet_get_Chrome && camera && app_->net.Strelnet_get_Chrome(static_cast<HStrelnet>(camera), &mono) >= 0)
        state_.colour = mono == 0;
    } else {
      state_.colour = capdeck_get_chrome(capture) == 0;
      int w = 0, h = 0;
      // Only chooses between variants 9 and 1, for cameras of none of the KFA, KFB and KFC
      // families.
      stillSizes = capdeck_stillimage_size(capture, &w, &h) != 0;
    }
    state_.panelVariant = ChoosePanelVariant(kind, familyFlags, model, &state_.netDevice, family, stillSizes);
  }
  ShowPanelFor(state_.panelVariant);
  UpdateGroups();
  // Hidden dialogs are told as well, so none keeps showing the previous camera when it appears.
  for (CCameraBaseDlg* d : Dialogs()) d->OnCameraChanged();
  // The live video shows the rectangles the camera's settings work on.
  if (capture) {
    PostAutoExposureState();
    PostWhiteBalanceRoiState();
  }
}

// A variant that no panel has, such as -1 for no camera, hides them all and leaves panel_ null.
void CCameraPane::ShowPanelFor(int variant) {
  panel_ = nullptr;
  for (auto& [variants, d] : panels_) {
    const bool mine = std::find(variants.begin(), variants.end(), variant) != variants.end();
    d->setVisible(mine);
    if (mine) panel_ = d;
  }
}

void CCameraPane::UpdateGroups() {
  for (CCameraGroup* g : groups_) {
    // A group without a predicate is shown for any open camera.
    const bool shown = state_.Open() && (!g->spec().shown || g->spec().shown(state_));
    g->setVisible(shown);
  }
}

// Several groups may share a role, so a visible one is preferred. If none is visible the first
// with that role is returned, even though it is hidden.
CCameraBaseDlg* CCameraPane::Role(std::string_view role) const {
  if (panel_ && role == "capture") return panel_;
  for (CCameraGroup* g : groups_)
    if (g->spec().role == role && g->isVisible()) return g->dialog();
  for (CCameraGroup* g : groups_)
    if (g->spec().role == role) return g->dialog();
  return nullptr;
}

ICapturePanel* CCameraPane::CapturePanel() const { return dynamic_cast<ICapturePanel*>(panel_); }

int CCameraPane::CaptureFormat() const {
  const int v = state_.panelVariant;
  // Variants 0, 8 and 13 are those ChoosePanelVariant gives to library cameras; other cameras
  // report 0.
  if (v != 0 && v != 8 && v != 13) return 0;
  ICapturePanel* p = CapturePanel();
  return p ? p->CaptureFormat() : 0;
}

// The dialog pointer is stored as it is, so the dialog must live as long as the pane. A listener
// with a null dialog is never called.
void CCameraPane::ListenNetworkParam(int code, CCameraBaseDlg* dialog, std::function<void(int)> fn) {
  listeners_.push_back({code, dialog, std::move(fn)});
}

void CCameraPane::OnNetworkParam(int code, int value) {
  // isVisibleTo asks whether the dialog would show if the pane did: a hidden pane still passes
  // values on, a collapsed group does not.
  for (const Listener& l : listeners_)
    if (l.code == code && l.dialog && l.dialog->isVisibleTo(this)) l.fn(value);
  // With reports 1, 2, 2 the first is only remembered, the second calls setLiveCodec(2) and the
  // third does nothing.
  if (code == STRELNET_PARA_CODEC && value != lastCodec_) {
    const bool changed = lastCodec_ != -1;
    lastCodec_ = value;
    if (changed && setLiveCodec) setLiveCodec(value);
  }
}

void CCameraPane::PostAutoExposureState() {
  ICapturePanel* p = CapturePanel();
  // The last argument says which overlay is meant, 0 for auto exposure and 1 for white balance;
  // the one before it switches it on or off.
  if (CWnd* main = AfxGetMainWnd()) main->PostMessage(kMsgOverlayState, p && p->AutoExposureTicked() ? 1 : 0, 0);
}

void CCameraPane::PostWhiteBalanceRoiState() {
  const bool ownFamily = state_.kind == kKindCamera && (state_.familyFlags & (family_flag::kKfa | family_flag::kKfb | family_flag::kKfc));
  const bool netRoi = state_.kind == kKindNetwork && (state_.netDevice.flag & STRELNET_FLAG_WB_ROI);
  // A colour library camera balances on its white-balance rectangle: shown while the group is open, so that
  // the user can put it on a white or grey area.
  const bool native = state_.kind == kKindNative && state_.colour;
  // Other cameras post nothing at all, not even an off state.
  if (!ownFamily && !netRoi && !native) return;
  bool ticked = false;
  for (CCameraGroup* g : groups_) {
    // isHidden looks only at the group's own flag, so the state is right even while the pane is
    // not on screen yet.
    if (g->spec().role != "whitebalance" || g->isHidden() || g->collapsed()) continue;
    // For a library camera an open group is enough; for the others the dialog's ROI choice
    // decides.
    if (native) ticked = true;
    else if (auto* r = dynamic_cast<IRoiTicked*>(g->dialog())) ticked = r->RoiTicked();
  }
  if (CWnd* main = AfxGetMainWnd()) main->PostMessage(kMsgOverlayState, ticked ? 1 : 0, 1);
}

void CCameraPane::OnCameraEvent(int event) {
  // Events 9 to 12 each belong to one role, and other numbers are ignored. Event 11 goes to the
  // capture panel when no group has the exposure role.
  const char* role = event == 9 ? "flatfield" : event == 10 ? "darkfield" : event == 11 ? "exposure" : event == 12 ? "histogram" : nullptr;
  if (!role) return;
  CCameraBaseDlg* d = Role(role);
  if (!d && event == 11) d = panel_;
  if (d) d->Refresh(event);
}

void CCameraPane::OnLockChanged(BOOL set, DWORD bits) {
  // Hidden dialogs are included, because showing a group or panel later does not repeat the lock
  // change.
  for (CCameraBaseDlg* d : Dialogs()) d->OnLockChanged(set, bits);
}

void CCameraPane::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Dialogs with a Qt layout return from Relayout at once; the others move their anchored controls
  // to the new width.
  for (CCameraBaseDlg* d : Dialogs()) d->Relayout();
}
