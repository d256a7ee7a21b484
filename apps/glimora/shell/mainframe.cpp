/*
 * Builds the application's main window and keeps its tool bar, panes and status bar in step with
 * the child frames. Create makes the parts in a fixed order and restores the saved dock layout
 * once they exist; closeEvent writes that layout back when no child refuses to close. In between,
 * a timer runs UpdateCommandUI, which asks the command handlers for the state of buttons, combo
 * boxes and status panes. Messages naming a frame kind switch the status bar's layout unless
 * statusLocked is set. Other areas add their content through app_.hooks, whose entries are tested
 * before use.
 */
#include "shell/mainframe.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QTimer>

#include "i18n/i18n.h"
#include "platform/dpi.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/resources.h"
#include "shell/undo.h"
#include "widgets/autohide.h"
#include "widgets/cmdui.h"
#include "widgets/msgbox.h"

using namespace ids;

// Qt does not allow Q_INIT_RESOURCE inside a namespace, so this function stays at global scope
// instead of moving into the anonymous namespace below.
static void initShellResources() { Q_INIT_RESOURCE(shell); }

namespace {

QString tr16(const char* key) { return WToQt(i18n_string(key)); }

// The camera and folders panes show the pane menu in the interface's language.
class TranslatedMenuPane final : public CDockablePane {
 public:
  using CDockablePane::CDockablePane;

 protected:
  bool OnShowControlBarMenu(QMenu& menu) override {
    LocalizePaneMenu(menu);
    return true;
  }
};

// The title of a frame resource until its view gives one.
WString frameTitle(int resourceId) {
  switch (resourceId) {
    case kResImageFrame: return i18n_string("ids_frameimage");
    case kResBrowseFrame: return i18n_string("ids_framebrowse");
    case kResThumbnailFrame: return i18n_string("ids_framethumbnail");
    case kResDbFrame: return i18n_string("ids_framedatabase");
    case kResCompareFrame: return i18n_string("ids_framecompare");
    case kResVideoFrame: return i18n_string("ids_video");
    case kResEdfFrame: return i18n_string("ids_frameedf");
    case kResStitchFrame: return i18n_string("ids_framestitch");
    default: return {};
  }
}

UINT kindMessage(int resourceId) {
  // Compare, video, EDF and stitch frames have no case and give 0, which tells CreateChildFrame to
  // post nothing for them.
  switch (resourceId) {
    case kResImageFrame: return kMsgImageFrame;
    case kResBrowseFrame: return kMsgBrowseFrame;
    case kResThumbnailFrame: return kMsgThumbnailFrame;
    case kResDbFrame: return kMsgDatabaseFrame;
    default: return 0;
  }
}

}  // namespace

GL_MESSAGE_MAP(CMainFrame, CMDIFrameWnd, [](MessageMapOf<CMainFrame>& m) {
  m.On(kMsgShowPane, &CMainFrame::OnShowPane)
      .On(kMsgImageFrame, &CMainFrame::OnImageFrame)
      .On(kMsgStitchFrame, &CMainFrame::OnStitchFrame)
      .On(kMsgEdfFrame, &CMainFrame::OnEdfFrame)
      .On(kMsgBrowseFrame, &CMainFrame::OnBrowseFrame)
      .On(kMsgThumbnailFrame, &CMainFrame::OnThumbnailFrame)
      .On(kMsgDatabaseFrame, &CMainFrame::OnDatabaseFrame)
      .On(kMsgSpecialFrameGone, &CMainFrame::OnSpecialFrameGone)
      .On(kMsgLiveFailed, &CMainFrame::OnLiveFailed)
      .On(kMsgMarkerChanged, &CMainFrame::OnMarkerChanged)
      .On(kMsgRunCommand, &CMainFrame::OnRunCommand)
      .On(kMsgEdfError, &CMainFrame::OnEdfError)
      .On(kMsgSerPosition, &CMainFrame::OnSerPosition)
      .On(kMsgMeasureBroadcast, &CMainFrame::OnMeasureBroadcast);
  // The pane commands form one range: OnTogglePane and OnUpdateTogglePane subtract kCmdPaneFirst
  // from the command id to get the pane id, so both sets of ids must keep the same spacing.
  m.Command(kCmdAppExit, &CMainFrame::OnExit)
      .Command(kCmdViewToolbar, &CMainFrame::OnViewToolbar)
      .Update(kCmdViewToolbar, &CMainFrame::OnUpdateViewToolbar)
      .Command(kCmdViewStatusBar, &CMainFrame::OnViewStatusBar)
      .Update(kCmdViewStatusBar, &CMainFrame::OnUpdateViewStatusBar)
      .CommandRange(kCmdPaneFirst, kCmdPaneLast, &CMainFrame::OnTogglePane)
      .UpdateRange(kCmdPaneFirst, kCmdPaneLast, &CMainFrame::OnUpdateTogglePane)
      .Command(kCmdWindowCascade, &CMainFrame::OnCascade)
      .Command(kCmdWindowTileHorz, &CMainFrame::OnTile)
      .Notify(kComboTarget, CBN_SELENDOK, &CMainFrame::OnTargetChosen)
      .Update(kComboTarget, &CMainFrame::OnUpdateTarget);
})

// The child frames' own commands that every frame shares.
static void addChildFrameCommands() {
  // The map belongs to the CMDIChildWnd class and not to one main frame, so the entries are added
  // once, however many main frames are constructed.
  static bool done = false;
  if (done) return;
  done = true;
  CMDIChildWnd::Map()
      .Command(kCmdCloseAllButThis,
               [](CMDIChildWnd& f) {
                 if (CMDIFrameWnd* m = f.MainFrame()) m->CloseOtherChildren(&f);
               })
      .Command(kCmdCloseFrame, [](CMDIChildWnd& f) { f.PostMessage(WM_CLOSE); })
      .On(WM_CLOSE, [](CMDIChildWnd& f, WPARAM, LPARAM) -> LRESULT {
        // kCmdCloseFrame ends up here too: it posts WM_CLOSE, so the frame closes after the
        // command's handler has returned and not in the middle of it.
        f.CloseFrame();
        return 0;
      });
}

CMainFrame::CMainFrame(CScopeApp& app) : CMDIFrameWnd(kResMainFrame), app_(app) {
  initShellResources();
  addChildFrameCommands();
  setObjectName("mainframe");
}

CMainFrame::~CMainFrame() {
  // The callback set in Create captures this, while the history is reached through Instance() and
  // is not owned by the window. Clearing it keeps a later change from calling into a destroyed
  // frame.
  UndoHistory::Instance().onChanged = nullptr;
  if (app_.m_pMainWnd == this) app_.m_pMainWnd = nullptr;
}

// Returns false only when createMeasurePanes does. The tool bar, the status bar and the first
// three panes exist by then, but the undo callback, the timer and the saved layout have not been
// reached.
bool CMainFrame::Create() {
  SetWindowText(app_.displayName);
  RegisterShellResources(app_.astronomy);
  Accelerators() = MainFrameAccelerators(app_.astronomy);
  UpdateMenu();

  toolbar_ = new CMFCToolBarEx(static_cast<int>(kCmdViewToolbar), tr16("ids_toolbarmain"), this);
  toolbar_->LoadButtons(MainToolbarButtons(), [this](UINT id) { RouteCommand(id); });
  toolbar_->setIconSize(QSize(ScaleX(16), ScaleY(16)));
  // The zoom box belongs to the image view; the unit box to the measurement table.
  toolbar_->AddCombo(kComboZoom, ScaleX(80), this, true);
  if (!app_.astronomy) toolbar_->AddCombo(kComboUnit, ScaleX(100), this);
  if (app_.astronomy) {
    imageType_ = toolbar_->AddCombo(kComboImageType, ScaleX(110), this);
    for (const char* key : {"ids_lightf", "ids_biasf", "ids_darkf", "ids_flatf", "ids_tricolor"})
      imageType_->addItem(tr16(key));
    // The box starts with the application's current target name; OnTargetChosen writes a new
    // choice back to app_.
    QComboBox* target = toolbar_->AddCombo(kComboTarget, ScaleX(110), this, true);
    target->setEditText(WToQt(app_.targetName));
  }
  addToolBar(Qt::TopToolBarArea, toolbar_);

  status_ = new CMFCStatusBar(this);
  setStatusBar(status_);

  // Panes in their order: camera, folders, undo, the measurement panes, the astronomy pane.
  auto content = [this](const std::function<QWidget*(CMainFrame&)>& f) { return f ? f(*this) : nullptr; };
  // An empty hook gives null content, which makePane replaces with a plain widget. The pane then
  // still exists, and its menu command still finds it.
  makePane(kPaneCamera, "ids_camerapane", u"Camera", content(app_.hooks.cameraPane), Qt::LeftDockWidgetArea);
  makePane(kPaneFolders, "ids_folderspane", u"Folders", content(app_.hooks.foldersPane), Qt::LeftDockWidgetArea);
  // Both panes are looked up by id here, so their makePane calls have to come first.
  Pane(kPaneFolders)->AttachToTabWnd(Pane(kPaneCamera), this, false);
  makePane(kPaneUndo, "ids_undopane", u"Undo History", makeUndoPane(), Qt::RightDockWidgetArea);
  if (!app_.astronomy) {
    // The undo pane is handed over, so it must be made before this call. The last argument is 300
    // pixels at 96 dpi scaled to the screen: at 144 dpi it is 300 * 144 / 96 = 450.
    if (app_.hooks.createMeasurePanes &&
        !app_.hooks.createMeasurePanes(*this, Pane(kPaneUndo), MulDiv(300, ScreenDpiX(), 96)))
      return false;
    if (app_.hooks.setMeasurePaneColors) {
      const QPalette p = palette();
      const QColor t = p.color(QPalette::Text), b = p.color(QPalette::Base), l = p.color(QPalette::Midlight);
      app_.hooks.setMeasurePaneColors(RGB(t.red(), t.green(), t.blue()), RGB(b.red(), b.green(), b.blue()),
                                      RGB(l.red(), l.green(), l.blue()));
    }
  } else {
    makePane(kPaneAstronomy, "ids_astronomypane", u"Astronomy", content(app_.hooks.astronomyPane),
             Qt::RightDockWidgetArea);
    makePane(kPaneHistogram, "ids_histogrampane", u"Histogram", content(app_.hooks.histogramPane),
             Qt::RightDockWidgetArea);
    Pane(kPaneHistogram)->AttachToTabWnd(Pane(kPaneAstronomy), this, false);
  }
  // Brings the camera pane to the front of the tab group it shares with the folders pane. A saved
  // layout restored below can still choose otherwise.
  Pane(kPaneCamera)->raise();

  // The capture library posts these to the views.
  app_.makers->CapdeckRegisterMessages(m_hWnd, std::vector<UINT>(std::begin(kCaptureMessages), std::end(kCaptureMessages)));

  // The list shows one view's history at a time, so changes to the history of another view are
  // ignored.
  UndoHistory::Instance().onChanged = [this](HWND view) {
    if (view == UndoPaneView()) fillUndoPane(view);
  };
  idle_ = new QTimer(this);
  // Four refreshes a second: a state that changes without a direct call to UpdateCommandUI shows
  // up on the next tick.
  idle_->setInterval(250);
  connect(idle_, &QTimer::timeout, this, [this] { UpdateCommandUI(); });
  idle_->start();
  // QMainWindow::restoreState matches saved entries by object name against the tool bars and dock
  // widgets that exist at the time, so it has to follow the making of the panes. With nothing
  // saved, the arrangement built above stays.
  if (auto state = app_.GetProfileBinary(u"Workspace", u"DockState"))
    restoreState(QByteArray(reinterpret_cast<const char*>(state->data()), static_cast<int>(state->size())));
  // The panes that were auto-hidden at the last exit hide at their edges again.
  CAutoHideManager::Of(*this).RestoreState(WToUtf8(app_.GetProfileString(u"Workspace", u"AutoHide", u"")));
  // The hook sees the finished window with its layout restored. UpdateCommandUI follows it, so
  // anything the hook adds to a tool bar gets its state at once and not a tick later.
  if (app_.hooks.mainFrameCreated) app_.hooks.mainFrameCreated(*this);
  UpdateCommandUI();
  return true;
}

void CMainFrame::makePane(int id, const char* captionKey, const char16_t* english, QWidget* content,
                          Qt::DockWidgetArea area) {
  // The English caption is used when the translation tables do not have the key.
  const WString caption = i18n_has(captionKey) ? WString(i18n_string(captionKey)) : WString(english);
  auto* pane = new TranslatedMenuPane(id, caption, this);
  pane->setWidget(content ? content : new QWidget(pane));
  pane->setMinimumWidth(ScaleX(180));
  addDockWidget(area, pane);
  // A second call with the same id would replace this entry while the earlier pane stayed in the
  // window, so an id may be made only once.
  panes_[id] = pane;
}

// The map answers for panes that makePane made, and the search through the child widgets covers
// the others. Null means that no pane has the id, so a caller with an id from outside has to
// check.
CDockablePane* CMainFrame::Pane(int id) const {
  auto it = panes_.find(id);
  if (it != panes_.end()) return it->second;
  // Panes the areas make (the measurement panes) are found by their id too.
  for (CDockablePane* p : findChildren<CDockablePane*>())
    if (p->PaneId() == id) return p;
  return nullptr;
}

bool CMainFrame::ShowPane(int id, bool show, bool activate) {
  // Id 2 also means the folders pane, here and in OnShowPane. The mapping is done by these two and
  // not by Pane, so a direct Pane(2) does not get it.
  CDockablePane* p = Pane(id == 2 ? kPaneFolders : id);
  if (!p) return false;
  p->ShowPane(show, activate);
  return true;
}

void CMainFrame::RaiseFloatingPanes() {
  for (CDockablePane* p : findChildren<CDockablePane*>())
    if (p->isFloating() && p->isVisible()) p->raise();
}

QWidget* CMainFrame::makeUndoPane() {
  undoList_ = new QListWidget();
  undoList_->setObjectName("undolist");
  connect(undoList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // The row number serves as the state index, because fillUndoPane adds one row per state in the
    // history's order. Sorting or filtering the rows would send GoTo to the wrong state.
    UndoHistory::Instance().GoTo(UndoPaneView(), undoList_->row(item));
  });
  return undoList_;
}

void CMainFrame::fillUndoPane(HWND view) {
  if (!undoList_) return;
  // Clearing comes before the lookup, so a view without a history shows an empty list and not the
  // rows of the view before it.
  undoList_->clear();
  const auto* states = UndoHistory::Instance().States(view);
  if (!states) return;
  for (const UndoHistory::State& s : *states)
    undoList_->addItem(s.text.empty() ? tr16("ids_undobase") : WToQt(s.text));
  // Selecting a row from code does not raise itemClicked, so this cannot loop back into GoTo.
  undoList_->setCurrentRow(UndoHistory::Instance().Current(view));
}

CMDIChildWnd* CMainFrame::CreateChildFrame(const std::function<CMDIChildWnd*()>& make, int resourceId, bool notify) {
  // Running tools are cancelled before the new frame is made, and they stay cancelled even if make
  // then returns null.
  if (app_.hooks.cancelAllTools) app_.hooks.cancelAllTools();
  CMDIChildWnd* child = make ? make() : nullptr;
  if (!child) return nullptr;
  AddChild(child, WToQt(frameTitle(resourceId)), true);
  // The 1 is the "activated" argument that the frame handlers test. The message is posted, not
  // sent, so its handler runs after the caller has the child.
  if (notify)
    if (const UINT msg = kindMessage(resourceId)) PostMessage(msg, 1, 0);  // forwards the kind's
  return child;
}

// Each bit is a lock of its own: with a mask of 1, setting 4 gives 5, and clearing 1 then leaves
// 4. Locks are not counted, so one clear undoes any number of sets. The callback runs after the
// mask has changed and gets only this call's bits, even if they were already in that state.
void CMainFrame::LockCameraDialogs(BOOL set, DWORD bits) {
  if (set) cameraLockMask |= bits;
  else cameraLockMask &= ~bits;
  if (onLockChanged) onLockChanged(set, bits);
}

void CMainFrame::SetExposurePaneText(WStringView text, int maximum, int value) {
  // An update that arrives while another layout is up is dropped, so it cannot write into a pane
  // of that layout.
  if (!status_ || status_->Layout() != StatusLayout::Live) return;
  status_->SetPaneText(kStatusExposure, text);
  status_->SetPaneProgress(kStatusExposure, maximum, value);
}

void CMainFrame::SetStitchStatusIcon(int state) {
  if (!status_ || status_->Layout() != StatusLayout::Stitch) return;
  static const char* icons[] = {nullptr, "media-playback-start", "media-playback-pause", "dialog-ok", "media-playback-pause"};
  // State 0 and values outside 1 to 4 clear the icon, so the null entry at index 0 is never used.
  // The limit must follow the length of the icons array. The capture picture stands in where the
  // theme lacks an icon.
  if (state <= 0 || state > 4) status_->SetPaneIcon(kStatusStitch, QIcon());
  else status_->SetPaneIcon(kStatusStitch, QIcon::fromTheme(icons[state], QIcon(":/glimora/capture.svg")));
}

// Runs on each timer tick as well as from direct calls, so the update handlers it reaches should
// be quick and free of side effects.
void CMainFrame::UpdateCommandUI() {
  // The main tool bar and those the areas add.
  for (CMFCToolBarEx* bar : findChildren<CMFCToolBarEx*>(QString(), Qt::FindDirectChildrenOnly))
    for (QAction* a : bar->actions()) {
      if (!a->property("cmdId").isValid()) continue;
      auto* combo = qobject_cast<QComboBox*>(bar->widgetForAction(a));
      // Plain buttons take the common route; only combo boxes need the text handling below.
      if (!combo) {
        UpdateActionFromRoute(a, *this);
        continue;
      }
      // A combo box takes its state and, while nobody types into it, its text from its update handler.
      CCmdUI ui(a->property("cmdId").toUInt());
      // A box whose command nobody on the route answers is disabled, and its text stays as it was.
      if (!OnCmdMsg(ui.m_nID, CN_UPDATE_COMMAND_UI, &ui)) {
        combo->setEnabled(false);
        continue;
      }
      // A handler that answers without setting a state leaves ui.enabled empty, which counts as
      // enabled.
      combo->setEnabled(ui.enabled.value_or(true));
      if (ui.text && combo->isEditable() && !combo->hasFocus() && combo->currentText() != WToQt(*ui.text))
        combo->setEditText(WToQt(*ui.text));
    }
  if (status_) status_->UpdatePanes(*this);
}

void CMainFrame::SetStatusLayoutForActive() {
  // While statusLocked is set the present layout stays, whichever child becomes active; the frame
  // message handlers below keep to the same rule.
  if (!status_ || statusLocked) return;
  CMDIChildWnd* c = MDIGetActive();
  if (!c) {
    status_->SetLayout(StatusLayout::Default);
    return;
  }
  // Kinds 1 and 2 share the live layout. A kind without a case keeps the present layout until a
  // message such as kMsgBrowseFrame changes it.
  switch (c->FrameKind()) {
    case 0: status_->SetLayout(StatusLayout::Image); break;
    case 1:
    case 2: status_->SetLayout(StatusLayout::Live); break;
    case 3: status_->SetLayout(StatusLayout::Ser); break;
    case 4: status_->SetLayout(StatusLayout::Stitch); break;
    case 5: status_->SetLayout(StatusLayout::Edf); break;
    default: break;  // the frame sends its own message
  }
}

void CMainFrame::OnChildActivated(CMDIChildWnd* active, CMDIChildWnd*) {
  // Only the change to no active child is handled here; with a child active, the layout is left to
  // the frame messages.
  if (active) return;
  SetStatusLayoutForActive();
  // A closing window leaves the list only after this signal.
  QTimer::singleShot(0, this, [this] {
    // Both conditions are tested when the event loop gets here, since another child may have been
    // opened or activated by then. Because this is the timer's context object, the call is dropped
    // if the main frame is destroyed first.
    if (!MDIGetActive() && MdiArea()->subWindowList().isEmpty() && app_.hooks.noActiveView) app_.hooks.noActiveView();
  });
}

LRESULT CMainFrame::OnShowPane(WPARAM id, LPARAM) {
  CDockablePane* p = Pane(id == 2 ? kPaneFolders : static_cast<int>(id));
  if (!p) return 0;
  // An auto-hidden pane is shown without being activated, a hidden one is activated as well, and a
  // pane already visible is left alone.
  if (p->IsAutoHidden()) p->ShowPane(true, false);
  else if (!p->isVisible()) p->ShowPane(true, true);
  // Showing the pane may have moved the focus to it; giving it back lets the user go on working in
  // the view.
  if (CMDIChildWnd* c = MDIGetActive())
    if (CWnd* v = c->GetActiveView()) v->SetFocus();
  return 0;
}

LRESULT CMainFrame::OnImageFrame(WPARAM activated, LPARAM) {
  if (activated) SetStatusLayoutForActive();
  // The repaint happens on loss of activation too; only the change of layout depends on the
  // argument.
  if (status_) status_->update();
  return 0;
}

LRESULT CMainFrame::OnStitchFrame(WPARAM activated, LPARAM) {
  // The message itself decides the layout, so the result does not depend on which child is active
  // when it is handled.
  if (activated && status_ && !statusLocked) status_->SetLayout(StatusLayout::Stitch);
  return 0;
}

LRESULT CMainFrame::OnEdfFrame(WPARAM activated, LPARAM) {
  if (activated && status_ && !statusLocked) status_->SetLayout(StatusLayout::Edf);
  return 0;
}

LRESULT CMainFrame::OnBrowseFrame(WPARAM activated, LPARAM) {
  if (activated && status_ && !statusLocked) status_->SetLayout(StatusLayout::Browse);
  return 0;
}

LRESULT CMainFrame::OnThumbnailFrame(WPARAM activated, LPARAM) {
  if (activated && status_ && !statusLocked) {
    status_->SetLayout(StatusLayout::Thumbnail);
    status_->SetPaneIcon(kStatusThumbnail, QIcon(":/glimora/open.svg"));
  }
  if (status_) status_->update();
  return 0;
}

LRESULT CMainFrame::OnDatabaseFrame(WPARAM activated, LPARAM) {
  if (activated && status_ && !statusLocked && status_->Layout() != StatusLayout::Database) {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const int screenWidth = s ? s->availableGeometry().width() : 1024;
    // The pane gets 200/1024 of the available screen width: 375 pixels on a screen 1920 wide, 200
    // when no screen is known. It is set before SetLayout so that the new layout can use it, and
    // it is not worked out again while the database layout is up.
    status_->SetDatabasePaneWidth(MulDiv(screenWidth, 200, 1024));
    status_->SetLayout(StatusLayout::Database);
  }
  if (status_) status_->update();
  return 0;
}

LRESULT CMainFrame::OnSpecialFrameGone(WPARAM, LPARAM) {
  CMDIChildWnd* c = MDIGetActive();
  // A remaining child of kind 0 or above gets its layout back and is told at once that it is
  // active. An active child with a negative kind is left alone, and the default layout returns
  // only when no child is active.
  if (c && c->FrameKind() >= 0) {
    SetStatusLayoutForActive();
    ::SendMessage(c->m_hWnd, WM_MDIACTIVATE, 1, 0);
  } else if (!c && status_ && !statusLocked) {
    status_->SetLayout(StatusLayout::Default);
  }
  return 0;
}

LRESULT CMainFrame::OnLiveFailed(WPARAM, LPARAM code) {
  // The file name travels with the message, and the unique_ptr frees it here. Without a name the
  // box shows an empty second line.
  std::unique_ptr<WString> name = TakePayload<WString>();
  if (liveFrame && IsWindow(liveFrame->m_hWnd)) liveFrame->CloseFrame(true);
  // The code comes in an LPARAM, which may be wider and sign-extended. Cutting it to 32 unsigned
  // bits lets it compare equal to the constants below.
  const auto hr = static_cast<uint32_t>(code);
  const char* key = hr == 0x80040216u                                               ? "ids_filenofound"
                    : (hr == 0x8004022Fu || hr == 0x80040240u || hr == 0x80040265u) ? "ids_videofileformat"
                                                                                    : "ids_videofilestartfail";
  AfxMessageBox(Format(u"%s\n%s", i18n_string(key), name ? *name : WString()), MB_ICONWARNING);
  return 0;
}

LRESULT CMainFrame::OnMarkerChanged(WPARAM w, LPARAM l) {
  if (liveFrame && IsWindow(liveFrame->m_hWnd)) liveFrame->PostMessage(kMsgMarkerChanged, w, l);
  return 0;
}

LRESULT CMainFrame::OnRunCommand(WPARAM cmd, LPARAM) {
  // The command goes through this window's own routing and not straight to the live frame, but it
  // is dropped when no live window exists.
  if (liveFrame && IsWindow(liveFrame->m_hWnd)) SendMessage(WM_COMMAND, cmd, 0);  // forwards the poster's
  return 0;
}

LRESULT CMainFrame::OnEdfError(WPARAM wcode, LPARAM) {
  // The message box below blocks until it is dismissed, so the commands are refreshed before it
  // opens.
  UpdateCommandUI();
  std::unique_ptr<WString> file = TakePayload<WString>();
  const WString name = file ? *file : WString();
  // The codes are negative but arrive in an unsigned WPARAM; the cast through intptr_t brings the
  // sign back, so that -9 matches its case.
  const int code = static_cast<int>(static_cast<intptr_t>(wcode));
  WString text;
  switch (code) {
    case -11: text = i18n_format(i18n_string("ids_maxedf"), {u"512"}); break;
    case -10: text = i18n_string("ids_watermarkdlg24bit"); break;
    case -9: text = i18n_format(i18n_string("ids_imagesizenotsame"), {name}); break;
    case -8: text = Format(u"%s: %s", i18n_string("ids_erropenfile"), name); break;
    case -4: text = i18n_string("ids_actioncanceld"); break;
    case -3: text = i18n_string("ids_memory"); break;
    default: text = i18n_string("ids_errgeneric"); break;
  }
  AfxMessageBox(text, MB_ICONWARNING);
  return 0;
}

LRESULT CMainFrame::OnSerPosition(WPARAM index, LPARAM count) {
  // The index counts from 0 and is shown from 1: index 4 with a count of 120 reads "5/120".
  if (status_) status_->SetPaneText(kStatusSerPosition, Format(u"%d/%d", static_cast<int>(index) + 1, static_cast<int>(count)));
  return 0;
}

// Leaving by command goes through closeEvent, so the children are asked here just as when the
// window is closed directly.
void CMainFrame::OnExit() { close(); }

void CMainFrame::OnViewToolbar() {
  if (toolbar_) toolbar_->setVisible(!toolbar_->isVisible());
}
void CMainFrame::OnUpdateViewToolbar(CCmdUI* ui) {
  ui->Enable(TRUE);
  ui->SetCheck(toolbar_ && toolbar_->isVisible() ? 1 : 0);
}
void CMainFrame::OnViewStatusBar() {
  if (status_) status_->setVisible(!status_->isVisible());
}
void CMainFrame::OnUpdateViewStatusBar(CCmdUI* ui) {
  ui->Enable(TRUE);
  ui->SetCheck(status_ && status_->isVisible() ? 1 : 0);
}

void CMainFrame::OnTogglePane(UINT id) {
  CDockablePane* p = Pane(static_cast<int>(id - kCmdPaneFirst));
  if (!p) return;
  // An auto-hidden pane is shown at its edge: hiding it docks it hidden.
  if (p->IsAutoHidden()) {
    CAutoHideManager::Of(*this).SetAutoHide(*p, false);
    p->hide();
    return;
  }
  p->ShowPane(!p->isVisible(), true);
}

void CMainFrame::OnUpdateTogglePane(CCmdUI* ui) {
  CDockablePane* p = Pane(static_cast<int>(ui->m_nID - kCmdPaneFirst));
  // A pane that was not made, such as the astronomy pane outside astronomy mode, has its command
  // greyed out.
  ui->Enable(p != nullptr);
  ui->SetCheck(p && p->IsShown() ? 1 : 0);
}

// Reads the value that closeEvent writes, so it is false until a layout has been saved.
bool CMainFrame::HasSavedDockState() const { return app_.GetProfileBinary(u"Workspace", u"DockState").has_value(); }

void CMainFrame::OnCascade() { MdiArea()->cascadeSubWindows(); }
void CMainFrame::OnTile() { MdiArea()->tileSubWindows(); }

void CMainFrame::OnTargetChosen() {
  if (QComboBox* c = toolbar_ ? toolbar_->Combo(kComboTarget) : nullptr) app_.SetTargetName(QtToW(c->currentText()));
}

// No text is set, so UpdateCommandUI enables the box and leaves the name typed into it alone.
void CMainFrame::OnUpdateTarget(CCmdUI* ui) { ui->Enable(TRUE); }

void CMainFrame::closeEvent(QCloseEvent* e) {
  // The children are asked before anything is saved or stopped. The first refusal keeps the window
  // open, with the stored layout untouched and the timer still running.
  for (CMDIChildWnd* c : Children()) {
    if (!c->QueryClose()) {
      e->ignore();
      return;
    }
  }
  // The layout is taken while the window and its panes are still in place. Create reads the same
  // two entries back, the dock state first and the auto-hidden panes after it.
  const QByteArray state = saveState();
  app_.WriteProfileBinary(u"Workspace", u"DockState", state.constData(), static_cast<size_t>(state.size()));
  app_.WriteProfileString(u"Workspace", u"AutoHide", Utf8ToW(CAutoHideManager::Of(*this).SaveState()));
  idle_->stop();
  QMainWindow::closeEvent(e);
}
