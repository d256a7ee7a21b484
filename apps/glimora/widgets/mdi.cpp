/*
 * Runs a tabbed main window whose child frames each sit in a host window that asks the child
 * before it closes. AddChild wraps a child in its host; after that Qt's activation signal drives
 * the state: the frame updates active_, sends WM_MDIACTIVATE to the child losing the front and
 * then to the one gaining it, refreshes the menu and calls OnChildActivated. Menu items and
 * accelerators both end in RouteCommand, so a command takes the same path whatever started it.
 * Closing goes through the host, whose deletion takes the child with it.
 */
#include "widgets/mdi.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QTabBar>

#include "i18n/i18n.h"
#include "platform/winapp.h"
#include "widgets/cmdui.h"
#include "widgets/resource.h"

namespace {

// The MDI window of a child frame: asks the frame before it closes.
class ChildHost final : public QMdiSubWindow {
 public:
  explicit ChildHost(CMDIChildWnd* child) : child_(child) { setAttribute(Qt::WA_DeleteOnClose); }
  bool force = false;

 protected:
  // Ignoring the event makes close() return false, which is how CloseFrame learns of a refusal. An
  // accepted close deletes the host because of WA_DeleteOnClose.
  void closeEvent(QCloseEvent* e) override {
    if (!force && child_ && !child_->QueryClose()) {
      e->ignore();
      return;
    }
    QMdiSubWindow::closeEvent(e);
  }

 private:
  CMDIChildWnd* child_;
};

}  // namespace

GL_MESSAGE_MAP(CMDIChildWnd, CWnd,
               [](MessageMapOf<CMDIChildWnd>& m) { m.On(WM_MDIACTIVATE, &CMDIChildWnd::OnMdiActivate); })

CMDIChildWnd::CMDIChildWnd(int resourceId, QWidget* parent) : QtWnd<QWidget>(parent), resourceId_(resourceId) {}

CMDIFrameWnd* CMDIChildWnd::MainFrame() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* f = dynamic_cast<CMDIFrameWnd*>(WndOfWidget(w))) return f;
  return nullptr;
}

QMdiSubWindow* CMDIChildWnd::SubWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

void CMDIChildWnd::MDIActivate() {
  if (QMdiSubWindow* s = SubWindow())
    if (s->mdiArea()) s->mdiArea()->setActiveSubWindow(s);
}

// False means that the child refused or that it sits in no ChildHost, as before AddChild.
bool CMDIChildWnd::CloseFrame(bool force) {
  auto* host = dynamic_cast<ChildHost*>(SubWindow());
  if (!host) return false;
  host->force = force;
  return host->close();
}

BOOL CMDIChildWnd::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
  // A frame may be its own view; without the second test it would call itself here without end.
  if (view_ && view_ != this && view_->OnCmdMsg(id, code, ui)) return TRUE;
  return CWnd::OnCmdMsg(id, code, ui);
}

BOOL CMDIChildWnd::DestroyWindow() {
  if (auto* host = dynamic_cast<ChildHost*>(SubWindow())) {
    // The frame's own window is destroyed first, while the object surely exists. The result is
    // kept in a local, so nothing of the object is read after the close.
    const BOOL r = CWnd::DestroyWindow();
    host->force = true;
    host->close();  // deletes the host and this frame
    return r;
  }
  return QtWnd<QWidget>::DestroyWindow();
}

LRESULT CMDIChildWnd::OnMdiActivate(WPARAM activated, LPARAM) {
  const UINT msg = ActivationMessage();
  if (msg)
    if (CMDIFrameWnd* f = MainFrame()) ::SendMessage(f->m_hWnd, msg, activated, 0);  // forwards the frame's
  return 0;
}

GL_MESSAGE_MAP(CMDIFrameWnd, CWnd, [](MessageMapOf<CMDIFrameWnd>&) {})

CMDIFrameWnd::CMDIFrameWnd(int resourceId, QWidget* parent)
    : QtWnd<QMainWindow>(parent), resourceId_(resourceId), mdi_(new QMdiArea(this)) {
  mdi_->setViewMode(QMdiArea::TabbedView);
  mdi_->setTabsClosable(true);
  mdi_->setTabsMovable(true);
  mdi_->setDocumentMode(true);
  setCentralWidget(mdi_);
  connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* s) {
    // Qt passes null when no sub-window is active; the previous child is then told of its
    // deactivation and active_ becomes null.
    CMDIChildWnd* now = s ? dynamic_cast<CMDIChildWnd*>(WndOfWidget(s->widget())) : nullptr;
    if (now == active_) return;
    CMDIChildWnd* before = active_;
    // Set before the messages go out, so that a nested signal for the same child stops at the
    // comparison above.
    active_ = now;
    if (before && IsWindow(before->m_hWnd)) ::SendMessage(before->m_hWnd, WM_MDIACTIVATE, 0, 0);
    if (now) ::SendMessage(now->m_hWnd, WM_MDIACTIVATE, 1, 0);
    UpdateMenu();
    OnChildActivated(now, before);
  });
}

CMDIFrameWnd::~CMDIFrameWnd() {
  // The MDI area and its windows go after this part of the object: nothing of theirs may reach it.
  disconnect(mdi_, nullptr, this, nullptr);
  // Every window below the area, also those closed and waiting for deletion (no longer in its list).
  for (QMdiSubWindow* s : mdi_->findChildren<QMdiSubWindow*>()) disconnect(s, nullptr, this, nullptr);
  active_ = nullptr;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const {
  QMdiSubWindow* s = mdi_->activeSubWindow();
  // While the main window is inactive Qt may report no active sub-window. The current one still
  // names the child in front, so commands and the menu keep following it.
  if (!s) s = mdi_->currentSubWindow();
  return s ? dynamic_cast<CMDIChildWnd*>(WndOfWidget(s->widget())) : nullptr;
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::Children() const {
  std::vector<CMDIChildWnd*> out;
  for (QMdiSubWindow* s : mdi_->subWindowList())
    if (auto* c = dynamic_cast<CMDIChildWnd*>(WndOfWidget(s->widget()))) out.push_back(c);
  return out;
}

void CMDIFrameWnd::AddChild(CMDIChildWnd* child, const QString& title, bool activate) {
  auto* host = new ChildHost(child);
  host->setWidget(child);
  host->setWindowTitle(title);
  // The child is compared only as an address here, since it is deleted along with its host.
  connect(host, &QObject::destroyed, this, [this, child] {
    if (active_ == child) active_ = nullptr;
    UpdateMenu();
  });
  // Taken before the host is added, because showing the new window may bring it to the front.
  // Without activate the earlier window is then put back.
  QMdiSubWindow* before = mdi_->activeSubWindow();
  mdi_->addSubWindow(host);
  child->AdoptParent();
  host->showMaximized();
  if (activate) mdi_->setActiveSubWindow(host);
  else if (before) mdi_->setActiveSubWindow(before);
}

void CMDIFrameWnd::CloseOtherChildren(CMDIChildWnd* keep) {
  // Children() returns a copy, so closing windows does not disturb the loop. A null keep asks all
  // of them to close.
  for (CMDIChildWnd* c : Children())
    if (c != keep) c->CloseFrame();
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
  if (CMDIChildWnd* c = MDIGetActive())
    if (c->OnCmdMsg(id, code, ui)) return TRUE;
  if (CWnd::OnCmdMsg(id, code, ui)) return TRUE;
  if (CWinApp* app = AfxGetApp()) return app->OnCmdMsg(id, code, ui);
  return FALSE;
}

void CMDIFrameWnd::RouteCommand(UINT id) { ::SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(id, 0), 0); }  // forwards

bool CMDIFrameWnd::TranslateAccelerator(WORD vk, BYTE modifiers) {
  const auto cmd = accel_.Translate(vk, modifiers);
  if (!cmd) return false;
  // A disabled command is not run, as a disabled menu item would not be.
  CCmdUI ui(*cmd);
  // A disabled command still uses up the key. One that no handler answers for is routed as usual.
  if (OnCmdMsg(*cmd, CN_UPDATE_COMMAND_UI, &ui) && ui.enabled == false) return true;
  RouteCommand(*cmd);
  return true;
}

void CMDIFrameWnd::UpdateMenu() {
  CMDIChildWnd* c = MDIGetActive();
  int id = c ? c->ResourceId() : resourceId_;
  if (!FindMenuTemplate(id)) id = resourceId_;
  // Switching between two children with the same resource leaves the menu bar alone. A child
  // resource without a menu template has already fallen back to the frame's own.
  if (id == menuId_) return;
  const MenuTemplate* t = FindMenuTemplate(id);
  if (!t) return;
  menuId_ = id;
  BuildMenuBar(menuBar(), *t, &accel_, [this](UINT cmd) { RouteCommand(cmd); });
  i18n_menu(menuBar());
  for (QAction* a : menuBar()->actions())
    if (a->menu()) UpdateMenuOnShow(a->menu(), [this]() -> CCmdTarget* { return this; });
}

void CMDIFrameWnd::OnChildActivated(CMDIChildWnd*, CMDIChildWnd*) {}
