/*
 * Builds the main window and ties together the camera column, the view tabs, the measurement
 * table, the tool bars and the status bar. The current tab drives much of it: onCurTabChanged
 * points the measurement controller at the new view and sets the actions, the zoom box and the
 * status fields to match. Settings live in cfg, which is loaded first, handed to the dialogs,
 * updated when they are accepted and written when the window closes. The order of construction
 * matters, since later parts connect to earlier ones.
 */
#include "main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QKeySequence>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

#include "app_camera_host.h"
#include "camera_session.h"
#include "app_measure_host.h"
#include "window_hosts.h"
#include "hv_camera.h"
#include "exiv2_manager.h"
#include "measure_controller.h"
#include "measure_manager.h"
#include "measure_tools.h"
#include "hv_bars.h"
#include "hv_ctrl_panel.h"
#include "hv_panel.h"
#include "hv_trigger_dialogs.h"
#include "hv_set_dlg.h"
#include "hv_save_panel.h"
#include "hv_tab_widget.h"
#include "hv_pro_views.h"
#include "hv_view.h"
#include "hv_widget.h"
#include "hv_widgets.h"
#include "i18n/qt_texts.h"
#include "identity.h"
#include "image_files.h"
#include "image_save.h"
#include "lib_loader.h"
#ifdef Q_OS_WIN
#include "win_binding.h"
#endif
#include "map_loader.h"

namespace {
// The current view tab as the measurement controller asks for it.
class TabMeasureView : public MeasureView {
 public:
  explicit TabMeasureView(HvView* v) : view(v) {}
  HvMeasureManager* manager() override { return view->getMManager(); }
  int viewType() const override { return view->type(); }
  double scale() const override { return view->getScale(); }
  // Where a new calibration line goes: the visible width and centre in image pixels.
  double widthToImage() const override { return view->getWidth2Image(); }
  QPointF centerToImage() const override { return view->getCenter2Image(); }
  bool supportMeasure() const override { return view->supportMeasure(); }
  QWidget* widget() override { return view; }
  // Not owned. onCurTabChanged makes a new adapter when the tab changes, so an adapter stays with
  // one view.
  HvView* view;
};
}  // namespace

MainWindow* g_mw = nullptr;

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  // The steps below read cfg, from the language to the width of the column, so loading comes
  // first. g_mw follows at once because HvSetDlg reads the settings through it while it is being
  // built.
  loadSettings();
  g_mw = this;
  if (g_ml) g_ml->init(cfg.language, QCoreApplication::applicationDirPath());
  // Before any widget: the dialogs made below take Qt's texts as they are built.
  InstallQtTexts(cfg.language, QCoreApplication::applicationDirPath());
  // The measurement model reads texts and pens through the window from here on.
  measureHostAdapter = std::make_unique<AppMeasureHost>();
  measureHostAdapter->defaults = cfg.shapeProperties;
  setMeasureHost(measureHostAdapter.get());
  static AppCameraHost cameraHost;  // the camera objects reach the window through it
  CameraHost::install(&cameraHost);
  viewHost = std::make_unique<WindowViewHost>(*this);
  panelHost = std::make_unique<WindowPanelHost>(*this);

  // These are function members, so they can be replaced and the handlers that use them can run
  // without a modal box.
  showMessage = [this](const QString& text) { HvMessageBox(this, text, kMsgOk, kMsgOk).display(); };
  runDialog = [](QDialog& dialog) { return dialog.exec(); };
  cameraFpsInfo = [this] { return ctrlPanel && ctrlPanel->camera ? ctrlPanel->camera->fpsInfo() : QString(); };

  setDlg = new HvSetDlg(this);
  triggerDlg = new HvTriggerOptionDlg(this);
  triggerDlg->setTriggerShowMode(static_cast<eTriggerShowMode>(cfg.triggerShowMode));
  triggerDlg->setParams(cfg.triggerParams);
  triggerDlg->setIOParam(cfg.ioParam);
  connect(triggerDlg, &HvTriggerOptionDlg::counterReset, this, &MainWindow::onTriggerCounterReset);
  autoCaptureDlg = new HvAutoCaptureDlg(this);

  // The order counts. The column's signals go to status fields, and the tool bars connect to the
  // column and hand measureInfo and resolutionItem to the measurement controller, so those have to
  // exist first.
  createStatusBar();
  createControlPanel();
  createDisplayPanel();
  createToolBar();
  cameraSession = std::make_unique<CameraSession>(this);
  setStyleSheet(";");

  // The libraries' entry points are pointers that may be null, so they are tested before the call.
  // The window passes itself as the context, which the static callbacks cast back.
  if (g_lib && g_lib->cam.HotPlug) g_lib->cam.HotPlug(&MainWindow::PylvexHotPlugCallback, this);
  // Connected before the library starts, so that an event raised during Strelnet_Init is not lost.
  connect(this, &MainWindow::strelnetEvent, ctrlPanel, &HvCtrlPanel::notifyEvent);
  if (g_lib && g_lib->net.Strelnet_Init) g_lib->net.Strelnet_Init(&MainWindow::StrelnetEventCallback, this);
  if (g_lib && g_lib->net.Strelnet_PriFlag) g_lib->net.Strelnet_PriFlag(0, 1);

  setFocusPolicy(Qt::ClickFocus);
  setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
  setWindowTitle(QString::fromLatin1(get__APP_NAME()));
}

MainWindow::~MainWindow() {
  cameraSession.reset();  // the camera closes before the libraries let go of the window
  // The libraries must not call into a window that is gone.
  if (g_lib && g_lib->cam.HotPlug) g_lib->cam.HotPlug(nullptr, nullptr);
  if (g_lib && g_lib->net.Strelnet_Fini) g_lib->net.Strelnet_Fini();
  if (ctrlPanel) {
    ctrlPanel->closeDevice();
    ctrlPanel->host = nullptr;  // the column outlives the adapter as a child widget
  }
  // Another window may have taken g_mw over since; its pointer is left alone.
  if (g_mw == this) g_mw = nullptr;
  // measureHostAdapter is destroyed with the members after this body, so the measurement model has
  // to drop its pointer first.
  setMeasureHost(nullptr);
}

void MainWindow::loadSettings() {
  QSettings store(get__APP_ORG_NAME(), get__CFG_NAME());
  cfg.load(
      store, [](int type) { return getDefColor(type); }, QLocale::system());
}

void MainWindow::saveSettings() {
  QSettings store(get__APP_ORG_NAME(), get__CFG_NAME());
  // The bar knows which magnification is selected now; the loaded index stands in when there is no
  // bar.
  cfg.save(store, measureBar ? measureBar->magnifyIndex() : cfg.calibrationIndex);
}

void MainWindow::PylvexHotPlugCallback(void* context) {
  auto* w = static_cast<MainWindow*>(context);
  if (w && w->ctrlPanel) emit w->ctrlPanel->eventHotPlug(QString());
}

#ifdef Q_OS_WIN
bool MainWindow::nativeEvent(const QByteArray&, void* message, long*) {
  const auto* msg = static_cast<const MSG*>(message);
  // A message that devicesChanged accepts takes the same path as the library's hot-plug callback.
  // Returning false lets Qt go on handling it.
  if (msg && devicesChanged(msg->message, msg->wParam) && ctrlPanel) emit ctrlPanel->eventHotPlug(QString());
  return false;
}
#endif

void MainWindow::StrelnetEventCallback(unsigned event, unsigned value, void* context, StrelnetEventExtra*) {
  auto* w = static_cast<MainWindow*>(context);
  // Just emits: should the library call from a thread of its own, Qt queues the signal for the
  // column's thread and no widget is touched from the wrong one. The extra data is dropped.
  if (w) emit w->strelnetEvent(event, value);
}

void MainWindow::createStatusBar() {
  HvStatusBarItem** items[] = {&recordItem, &fpsItem, &tempItem, &canvasItem, &resolutionItem};
  for (HvStatusBarItem** item : items) {
    *item = new HvStatusBarItem(QString(), this);
    statusBar()->addPermanentWidget(*item);
  }
}

void MainWindow::createControlPanel() {
  dockBar = new HvDockBar(this);
  // Hidden from the start. reLayoutActions at the end of this method asks whether the bar is
  // visible and so lays the panels out for the column.
  dockBar->hide();
  addToolBar(Qt::LeftToolBarArea, dockBar);
  connect(dockBar, &HvDockBar::sideBarHidden, this, &MainWindow::onShowSideDocks);

  leftDock = new QDockWidget(tr_key("ids_camera"), this);
  leftDock->setObjectName("cameraDock");
  leftDock->setAllowedAreas(Qt::LeftDockWidgetArea);
  leftDock->setFeatures(QDockWidget::DockWidgetClosable);
  auto* title = new HvDockTitle(HvDockTitle::eDockCamera, leftDock);
  leftDock->setTitleBarWidget(title);
  connect(title, &HvDockTitle::hideDock, this, &MainWindow::onHideSideDocks);
  addDockWidget(Qt::LeftDockWidgetArea, leftDock);

  ctrlPanel = new HvCtrlPanel(this);
  ctrlPanel->host = panelHost.get();
  connect(ctrlPanel, &HvCtrlPanel::notifyFpsInfo, fpsItem, &HvStatusBarItem::setContent);
  connect(ctrlPanel, &HvCtrlPanel::notifyRecordInfo, recordItem, &HvStatusBarItem::setContent);
  connect(ctrlPanel, &HvCtrlPanel::notifyTempInfo, tempItem, &HvStatusBarItem::setContent);
  connect(ctrlPanel, &HvCtrlPanel::errorOccured, this, &MainWindow::handleError);
  connect(ctrlPanel, &HvCtrlPanel::warnOccured, this, &MainWindow::handleWarning);
  connect(ctrlPanel, &HvCtrlPanel::openTriggerOptionDlg, this, &MainWindow::onOpenTriggerOptionDlg);
  connect(ctrlPanel, &HvCtrlPanel::autoCaptureFinished, this, &MainWindow::onAutoCap);
  leftDock->setWidget(ctrlPanel);
  leftDock->raise();
  resizeDocks({leftDock}, {cfg.panelWidth}, Qt::Horizontal);
  reLayoutActions();
}

void MainWindow::createDisplayPanel() {
  viewTabs = new HvTabWidget(this);
  connect(viewTabs, &QTabWidget::currentChanged, this, &MainWindow::onCurTabChanged);

  infoButton = new QToolButton(this);
  infoButton->setFixedSize(20, 12);
  infoButton->setStyleSheet(
      "QToolButton:hover{ background:lightgray } QToolButton{ border-radius:6px; background:transparent}");
  infoButton->setArrowType(Qt::UpArrow);
  connect(infoButton, &QToolButton::clicked, this, &MainWindow::onInfoBtnClicked);

  auto* central = new QWidget(this);
  auto* box = new QVBoxLayout(central);
  box->setSpacing(0);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(viewTabs);
  box->addWidget(infoButton, 0, Qt::AlignHCenter | Qt::AlignBottom);
  setCentralWidget(central);

  measureInfo = new HvMeasureInfo(this);
  measureInfo->setShapeItemStates(cfg.measureStates);
  measureTabs = new QTabWidget(this);
  measureTabs->setTabPosition(QTabWidget::South);
  measureTabs->addTab(measureInfo, tr_key("ids_measurement"));

  bottomDock = new QDockWidget(this);
  bottomDock->setObjectName("measureDock");
  bottomDock->setAllowedAreas(Qt::BottomDockWidgetArea);
  bottomDock->setFeatures(QDockWidget::DockWidgetClosable);
  bottomDock->setTitleBarWidget(new QWidget(bottomDock));
  bottomDock->setWidget(measureTabs);
  addDockWidget(Qt::BottomDockWidgetArea, bottomDock);
  bottomDock->hide();
  // The first height to open the dock at; eventFilter replaces it when the user drags the border.
  bottomDockHeight = bottomDock->sizeHint().height();
}

void MainWindow::createToolBar() {
  // Keeps away QMainWindow's built-in menu, which would let the user hide docks and tool bars one
  // by one.
  setContextMenuPolicy(Qt::NoContextMenu);
  auto* bar = new QToolBar(this);
  bar->setObjectName("mainBar");
  bar->setStyleSheet(";");
  bar->setIconSize(QSize(22, 22));
  bar->setAllowedAreas(Qt::TopToolBarArea);
  bar->setFloatable(false);
  addToolBar(Qt::TopToolBarArea, bar);

  auto action = [&](const char* icon, const char* key, bool enabled) {
    QAction* a = bar->addAction(QIcon(QString(":/images/") + icon), tr_key(key));
    a->setEnabled(enabled);
    return a;
  };
  openAction = action("open.svg", "ids_open", true);
  openAction->setShortcuts(QKeySequence::Open);
  connect(openAction, &QAction::triggered, this, &MainWindow::onOpenImage);
  saveAction = action("save.svg", "ids_save", false);
  saveAction->setShortcuts(QKeySequence::Save);
  connect(saveAction, &QAction::triggered, this, &MainWindow::onSaveImage);
  quickSaveAction = action("qsave.svg", "ids_quicksave", false);
  connect(quickSaveAction, &QAction::triggered, ctrlPanel, &HvCtrlPanel::onQuickSaveImage);
  timeLapseAction = action("acstart.svg", "ids_videostarttimelapse", false);
  connect(timeLapseAction, &QAction::triggered, this, &MainWindow::onAutoCap);
  zoomBox = new QComboBox(bar);
  zoomBox->setToolTip(tr_key("ids_zoom"));
  zoomBox->setMinimumWidth(80);
  initZoomComboBox();
  // No step is chosen until there is a view. The signal is connected further down, so neither
  // filling the box nor this change reaches onCurZoomScaleIndexChanged.
  zoomBox->setCurrentIndex(-1);
  zoomBox->setEnabled(false);
  bar->addWidget(zoomBox);
  connect(zoomBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &MainWindow::onCurZoomScaleIndexChanged);
  optionAction = action("set.svg", "ids_option", true);
  connect(optionAction, &QAction::triggered, this, &MainWindow::onSetting);
  aboutAction = action("about.svg", "ids_about", true);
  connect(aboutAction, &QAction::triggered, this, &MainWindow::onOpenAbout);

  measureBar = new HvMeasureBar(this);
  addToolBar(Qt::TopToolBarArea, measureBar);
  connect(measureBar, &HvMeasureBar::saveWithLayer, this, &MainWindow::setWithLayer);
  measureBar->addCalibrations(cfg.calibrations);
  measureBar->setWithLayer(cfg.measureWithLayer);
  measureBar->setMagnifyIndex(cfg.calibrationIndex);
  measureBar->setUnitIndex(0);
  measureCtl = std::make_unique<MeasureController>(measureBar, measureInfo, this);
  measureCtl->setCalibrations(cfg.calibrations);
  // Set again after the controller has taken the list, so the bar ends on the saved choice
  // whatever that call did to the selection.
  measureBar->setMagnifyIndex(cfg.calibrationIndex);
  // A saved image gets its resolution from the list by a double click on the resolution field.
  connect(resolutionItem, &HvStatusBarItem::itemDoubleClicked, measureCtl.get(),
          &MeasureController::onResLabelDoubleClicked);
  connect(measureCtl.get(), &MeasureController::statusChanged, this, &MainWindow::updateStatusBar);
  // Keeps cfg in step with changes made through the controller, so that saveSettings writes them
  // and the next settings dialog lists them.
  connect(measureCtl.get(), &MeasureController::calibrationsChanged, this,
          [this](const QList<Calibration>& list) { cfg.calibrations = list; });

  if (g__EXTRA_BAR()) {
    advBar = new HvAdvBar(this);
    addToolBar(Qt::TopToolBarArea, advBar);
    connect(advBar, &HvAdvBar::process, ctrlPanel, &HvCtrlPanel::onProcess);
  }
}

void MainWindow::enableAutoCap(bool on) { timeLapseAction->setEnabled(on); }

void MainWindow::resetAdvStatus(bool enable) {
  if (!advBar) return;
  // A running mode is stopped before the actions change state, so disabling them cannot leave it
  // running with no way to stop it from the bar.
  advBar->reset();
  advBar->enableAdv(enable);
}

QString MainWindow::errorText(int code) const {
  switch (code) {
    case 0:
    case 1:
    case 3:
      return tr_key("ids_previewfail");
    case 2:
      return tr_key("ids_surpriseremoval");
    case 4:
      return tr_key("ids_captureerror");
    case 5:
    case 6:
      return tr_key("ids_recordfail1");
    default:
      return {};
  }
}

QString MainWindow::warningText(int code) const {
  if (code == 0) {
    // Without a camera both placeholders are filled with empty text. A minimum of 50 gives "50 "
    // followed by the translated unit.
    QString low, high;
    if (ctrlPanel && ctrlPanel->camera) {
      const CameraParam& p = ctrlPanel->camera->currentParams();
      low = QString::number(p[kExposureTime].min) + " " + tr_key("ids_us");
      high = QString::number(p[kExposureTime].max) + " " + tr_key("ids_us");
    }
    // Numbered placeholders: the minimum goes to %1 and the maximum to %2 wherever the translation puts them.
    return MapLoader::fill(tr_key("ids_exptimeoutofrange"), {low, high});
  }
  if (code == 1) return tr_key("ids_savepathfail");
  return {};
}

void MainWindow::handleError(int code) {
  const QString text = errorText(code);
  if (!text.isEmpty() && showMessage) showMessage(text);
}

void MainWindow::handleWarning(int code) {
  const QString text = warningText(code);
  if (!text.isEmpty() && showMessage) showMessage(text);
}

QString MainWindow::aboutText() const {
  const QString name = QString::fromLatin1(get__APP_NAME());
  // First line: the program's name and its maker.
  QString text = "<b>" + name + "</b><p>" + MapLoader::fill(tr_key("ids_copyright"), {get__APP_ORG_NAME()});
  // Both macros are set when this file is compiled, so rebuilding other files alone does not move
  // the date.
  text += "<p>" + tr_key("ids_built") + ": " + __DATE__ + " " + __TIME__;
  text += "<p>" + tr_key("ids_version") + ": Linux " + get__APP_VERSION() + "." + get__SVNREVISION();
  const QString domain = QString::fromLatin1(get__APP_ORG_DOMAIN());
  if (domain.size() > 1) text += "<p><a href = " + domain + " >" + domain + "</a>";
  return text;
}

void MainWindow::onOpenAbout() {
  HvMessageBox box(this, aboutText(), kMsgOk, kMsgOk);
  box.setWindowTitle(QString::fromLatin1(get__APP_NAME()));
  box.display();
}

void MainWindow::enableHandleScale(bool on) {
  // Remembered because onCurTabChanged switches the box off when no view is left and needs the
  // wanted state back for the next one.
  zoomEnabled = on;
  zoomBox->setEnabled(on);
}

void MainWindow::reLayoutActions() {
  dockBar->resetBar();
  for (HvPanel* panel : ctrlPanel->visiblePanels()) {
    // With the bar shown the panels hide and wait to be popped up; otherwise they stand in the
    // column. They are added to the bar in both cases, so folding the column needs no new layout.
    panel->reset(dockBar->isVisible());
    panel->setVisible(!dockBar->isVisible());
    dockBar->addItem(panel);
  }
}

void MainWindow::switchNavBar() {
  // This toggles and does not set a state, so it has to run exactly once per fold and once per
  // unfold, for hidden panels too, or the panels end up in the wrong mode.
  for (HvPanel* panel : ctrlPanel->allPanels()) panel->switchNavBar();
}

void MainWindow::onHideSideDocks() {
  switchNavBar();
  leftDock->hide();
  dockBar->show();
}

void MainWindow::onShowSideDocks(const bool&) {
  // A popped-up panel is a child of the bar's pop-up, so the panels go back into the column before
  // their mode is switched and the dock is shown. The bar has hidden itself by then.
  ctrlPanel->reLayoutPanels();
  switchNavBar();
  leftDock->show();
}

void MainWindow::setInfoWidgetHidden(const bool& hidden) {
  bottomDock->setVisible(!hidden);
  infoButton->setArrowType(hidden ? Qt::UpArrow : Qt::DownArrow);
}

void MainWindow::onOpenTriggerOptionDlg() {
  // Filled from cfg at each opening, so edits cancelled last time do not come back.
  triggerDlg->setTriggerShowMode(static_cast<eTriggerShowMode>(cfg.triggerShowMode));
  triggerDlg->setParams(cfg.triggerParams);
  // The IO page applies when the chosen library camera's model declares IO lines.
  const PylvexModel* model = ctrlPanel->chosenDevice().model;
  triggerDlg->setIOSupp(ctrlPanel->camera && ctrlPanel->camera->camType() == 1 && model && model->ioctrol > 0);
  triggerDlg->setIOParam(cfg.ioParam);
  if (runDialog(*triggerDlg) != QDialog::Accepted) return;
  cfg.triggerShowMode = triggerDlg->triggerShowMode();
  cfg.triggerParams = triggerDlg->savePanel()->getParams();
  cfg.ioParam = triggerDlg->ioParam();
  ctrlPanel->setIOControlParams(cfg.ioParam);
}

void MainWindow::onTriggerCounterReset() { ctrlPanel->resetTriggerCounter(); }

void MainWindow::onAutoCap() {
  HvCamera* cam = ctrlPanel->camera;
  // Both the action and the column's autoCaptureFinished signal lead here. While a capture runs,
  // the call stops it, puts the start icon back and resets the counter; otherwise it opens the
  // dialog to start one.
  if (cam && cam->isAutoCapturing()) {
    timeLapseAction->setIcon(QIcon(":/images/acstart.svg"));
    timeLapseAction->setToolTip(tr_key("ids_videostarttimelapse"));
    cam->enableAutoCapture(false);
    autoCaptureDlg->savePanel()->resetCounter();
    return;
  }
  autoCaptureDlg->setParams(cfg.timeLapseParams);
  if (runDialog(*autoCaptureDlg) != QDialog::Accepted) return;
  timeLapseAction->setIcon(QIcon(":/images/acstop.svg"));
  timeLapseAction->setToolTip(tr_key("ids_videostoptimelapse"));
  // Stored before the capture is switched on, so the settings already hold the new values when it
  // starts.
  cfg.timeLapseParams = autoCaptureDlg->savePanel()->getParams();
  if (cam) cam->enableAutoCapture(true);
}

void MainWindow::onInfoBtnClicked() {
  // isHidden tells the dock's own state even while the main window is not shown, when isVisible
  // would be false in any case.
  const bool show = bottomDock->isHidden();
  bottomDock->setVisible(show);
  infoButton->setArrowType(show ? Qt::DownArrow : Qt::UpArrow);
  if (show && bottomDockHeight > 0) resizeDocks({bottomDock}, {bottomDockHeight}, Qt::Vertical);
}

HvVideoView* MainWindow::createVideoView() { return new HvVideoView(viewTabs); }

HvImageView* MainWindow::createImageView(bool unsaved) { return new HvImageView(unsaved, viewTabs); }

HvEdfView* MainWindow::createEdfView(ePOS corner) { return new HvEdfView(viewTabs, corner); }

HvStitchView* MainWindow::createStitchView() { return new HvStitchView(viewTabs); }

bool MainWindow::isViewExist(const QString& title) {
  for (int i = 0; i < viewTabs->count(); ++i) {
    // Compares the exact text and selects the match as a side effect. A tab marked "a.png*" is not
    // found for "a.png"; addViewTab catches that case.
    if (viewTabs->tabText(i) == title) {
      viewTabs->setCurrentIndex(i);
      return true;
    }
  }
  return false;
}

HvView* MainWindow::videoView() const {
  for (int i = 0; i < viewTabs->count(); ++i)
    if (HvView* v = viewTabs->viewAt(i); v && v->type() == eViewVideo) return v;
  return nullptr;
}

HvView* MainWindow::processingView() const {
  // Finished results have the same type, so the processing flag is needed to find the tab that is
  // still at work.
  for (int i = 0; i < viewTabs->count(); ++i)
    if (HvView* v = viewTabs->viewAt(i); v && v->type() == eViewProcess && v->processing) return v;
  return nullptr;
}

void MainWindow::endProcessing() {
  HvView* view = processingView();
  if (!view || view->type() != eViewProcess) return;
  view->setProcessing(false);
  // The actions and the status bar belong to the current tab. A view in the background gets its
  // turn in onCurTabChanged when it is selected.
  if (view != currentView) return;
  view->fitWindow();
  saveAction->setEnabled(view->saveEnabled());
  updateStatusBar();
}

bool MainWindow::addViewTab(HvView* view, const QString& title, int width, int height, double resolution, bool select) {
  // A title matches with or without the unsaved mark.
  for (int i = 0; i < viewTabs->count(); ++i) {
    QString shown = viewTabs->tabText(i);
    if (shown == title || (shown.endsWith('*') && shown.chopped(1) == title)) {
      viewTabs->setCurrentIndex(i);
      // False means the view was not taken: it has no host, connections or tab from here and still
      // belongs to the caller, which deletes it as openImageFile does.
      return false;
    }
  }
  // currentView is still the outgoing view here. Selecting the new tab below changes it, so the
  // mode has to be set first.
  if (currentView && currentView->getMManager()) currentView->getMManager()->setMeasureMode(1);
  // No painting until the tab is complete. The early return comes before this line, so updates are
  // switched on again on the way out.
  setUpdatesEnabled(false);
  view->setHost(viewHost.get());
  connect(view, &HvView::scaleIndexChanged, zoomBox, &QComboBox::setCurrentIndex);
  connect(view, &HvView::close, ctrlPanel, &HvCtrlPanel::closeView);
  connect(view, &HvView::canvChanged, this, &MainWindow::updateStatusBar);
  connect(view, &HvView::canUndoChanged, this, &MainWindow::onCanUndoChanged);
  // An empty title gives 1, 2, 3 and so on; the translated ids_edf or ids_stitch text gets its own
  // count appended, so the caller must pass exactly that text. The search above compares the bare
  // title, so a second focus stack is not mistaken for the numbered first one.
  QString shown = title;
  if (title.isEmpty()) {
    shown = QString::number(++untitledCount);
  } else if (title == tr_key("ids_edf")) {
    shown += QString::number(++edfCount);
  } else if (title == tr_key("ids_stitch")) {
    shown += QString::number(++stitchCount);
  }
  if (view->saveEnabled()) shown += "*";
  view->setInitSize(width, height);
  if (HvMeasureManager* m = view->getMManager()) {
    m->setResolution(resolution);
    m->updateAll();
  }
  // QTabWidget selects the first tab by itself, so a view added to an empty window becomes current
  // even with select false. A change of tab runs onCurTabChanged before this method returns.
  const int index = viewTabs->addTab(view, shown);
  if (select) viewTabs->setCurrentIndex(index);
  setUpdatesEnabled(true);
  return true;
}

bool MainWindow::openImageFile(const QString& path, QString* why) {
  const QFileInfo file(path);
  if (path.isEmpty()) return false;
  // Leaves why untouched: an already open file is brought to the front, and openImageFiles does
  // not list it as a failure.
  if (isViewExist(file.fileName())) return false;
  const QImage image = readImageFile(path, why);
  if (image.isNull()) return false;
  HvImageView* view = createImageView(false);
  view->filePath = path;
  double resolution = 0;
  const QList<HvShape*> shapes = HvExiv2Manager::sharedInstance().load(path, resolution);
  if (!addViewTab(view, file.fileName(), image.width(), image.height(), resolution, true)) {
    // No manager has taken the shapes yet, so they are freed here together with the view.
    qDeleteAll(shapes);
    delete view;
    return false;
  }
  view->present(image);
  if (!shapes.isEmpty()) view->getMManager()->addExifShapes(shapes);
  cfg.workDir = file.absolutePath();
  // The tab change in addViewTab already ran this, but before the image and its shapes were in the
  // view. The second run lets the actions, the measurement bar and the status bar see them.
  onCurTabChanged(viewTabs->currentIndex());
  return true;
}

void MainWindow::openImageFiles(const QStringList& paths) {
  QStringList failed;
  for (const QString& p : paths) {
    QString why;
    // The text is joined with HTML tags, so a path containing < or & must be escaped. Files
    // refused without a reason are left out.
    if (!openImageFile(p, &why) && !why.isEmpty()) failed << (p + ": " + why).toHtmlEscaped();
  }
  if (failed.isEmpty() || !showMessage) return;
  const QString text = tr_key("ids_openfailed") + "<p>" + failed.join("<br>");
  // Before the window is shown, the message waits for the event loop. The timer is tied to this
  // window and is dropped if the window goes first.
  if (isVisible())
    showMessage(text);
  else
    QTimer::singleShot(0, this, [this, text] {
      if (showMessage) showMessage(text);
    });
}

void MainWindow::onShowImage(const QFileInfo& file) { openImageFiles({file.filePath()}); }

void MainWindow::onOpenImage() {
  if (!QDir(cfg.workDir).exists()) cfg.workDir = QDir::homePath();
  const QString path = QFileDialog::getOpenFileName(nullptr, QString(), cfg.workDir, openImageFilter());
  if (!path.isEmpty()) openImageFiles({path});
}

void MainWindow::onSaveImage() {
  if (!currentView) return;
  const QString name = currentView->saveImage(false, cfg.measureWithLayer);
  // An empty name means there is no new title to show. The live view keeps its title and its save
  // action, since later frames can be saved too.
  if (name.isEmpty() || currentView->type() == eViewVideo) return;
  viewTabs->setTabText(viewTabs->currentIndex(), name);
  saveAction->setEnabled(false);
}

void MainWindow::onCanUndoChanged(bool canUndo) {
  auto* image = qobject_cast<HvImageView*>(currentView);
  auto* pro = qobject_cast<HvProView*>(currentView);
  // An image that has a file, or a saved result, needs saving just while there is something to
  // undo. One that was never saved keeps its save action whatever the undo state.
  if ((image && !image->unsaved) || (pro && pro->saved)) {
    saveAction->setEnabled(canUndo);
    viewTabs->setToSave(canUndo);
  }
}

void MainWindow::onMultiTrigger(QImage image) {
  if (currentView && currentView->type() == eViewVideo)
    fpsItem->setContent(cameraFpsInfo ? cameraFpsInfo() : QString());
  // cfg.triggerShowMode decides what happens to the frame: a file, a tab of its own, or for other
  // values the live view. It is read per frame, so a change made in the dialog applies from the
  // next one.
  if (cfg.triggerShowMode == eTriggerShowSave) {
    QString name = triggerDlg->savePanel()->getFileName(false);
    if (name.isEmpty()) {
      handleWarning(1);
      return;
    }
    name = freeFileName(name);
    QString why;
    if (saveImageFile(name, image, ctrlPanel->camera ? ctrlPanel->camera->fitsCards() : FitsCards(), &why)) {
      statusBar()->showMessage(MapLoader::fill(tr_key("ids_quicksaved"), {name}), 0);
    } else {
      reportSaveFailure(saveFailedText(name, why));
    }
  } else if (cfg.triggerShowMode == eTriggerShowTab) {
    HvImageView* view = createImageView(true);
    addViewTab(view, QString(), image.width(), image.height(), 0, true);
    view->present(image);
  } else if (auto* live = qobject_cast<HvVideoView*>(videoView())) {
    live->present(image);
  }
}

void MainWindow::reportSaveFailure(const QString& text) {
  // Comes before the check below, so a failure that arrives while the message is open still
  // reaches the status bar.
  statusBar()->showMessage(text, 0);
  // Frames keep coming while the message is open: one message at a time.
  if (savingFailureShown || !showMessage) return;
  savingFailureShown = true;
  showMessage(text);
  savingFailureShown = false;
}

QString MainWindow::freeFileName(const QString& path) {
  const int dot = path.lastIndexOf('.');
  const QString stem = dot < 0 ? path : path.left(dot), ext = dot < 0 ? QString() : path.mid(dot);
  QString name = path;
  // With scan.tif and scan(0).tif present the loop passes over both and ends at scan(1).tif. A
  // path without a dot gets the number at its end.
  for (int n = 0; QFileInfo::exists(name); ++n) name = stem + QString("(%1)").arg(n) + ext;
  return name;
}

void MainWindow::onHistImageChanged(QImage& image) {
  if (auto* view = qobject_cast<HvImageView*>(currentView)) view->present(image);
}

void MainWindow::initZoomComboBox() {
  // Clearing and filling change the current index, which would otherwise rescale the current view.
  const QSignalBlocker quiet(zoomBox);
  zoomBox->clear();
  for (int i = 0; i < g_zoomcnt; ++i) zoomBox->addItem(QString("%1%").arg(g_zoom[i]));
}

void MainWindow::onCurTabChanged(int index) {
  currentView = viewTabs->viewAt(index);
  // The controller lets go of the old adapter before it is deleted.
  std::unique_ptr<MeasureView> next = currentView ? std::make_unique<TabMeasureView>(currentView) : nullptr;
  if (measureCtl) measureCtl->setCurrentView(next.get());
  measureView = std::move(next);
  // No tab is left, so what acts on a view is switched off.
  if (!currentView) {
    zoomBox->setEnabled(false);
    saveAction->setEnabled(false);
    quickSaveAction->setEnabled(false);
    ctrlPanel->enablePanels(false);
    measureBar->setEnable(false);
    updateStatusBar();
    return;
  }
  currentView->resetMManager();
  if (zoomBox->count() <= 1) initZoomComboBox();
  zoomBox->setEnabled(zoomEnabled);
  // Fitted once, so coming back to a tab keeps the zoom chosen there.
  if (!currentView->fitted) currentView->fitWindow();
  {
    // Showing the view's own step must not rescale it.
    const QSignalBlocker quiet(zoomBox);
    zoomBox->setCurrentIndex(currentView->getScaleIndex());
  }
  saveAction->setEnabled(currentView->saveEnabled() && !currentView->processing);
  quickSaveAction->setEnabled(currentView->quickSaveEnabled());
  ctrlPanel->enablePanels(currentView->type() == eViewVideo);
  QList<tagShapeItem> rows;
  if (HvMeasureManager* m = currentView->getMManager()) m->getShapeItemList(rows);
  // Measuring needs a view that supports it and at least one shape item from its manager.
  measureBar->setEnable(!rows.isEmpty() && currentView->supportMeasure());
  updateStatusBar();
}

void MainWindow::onCurZoomScaleIndexChanged(int index) {
  // The index is -1 when the box shows no step; the range check keeps it from reaching g_zoom.
  if (currentView && index >= 0 && index < g_zoomcnt) currentView->updateScale(g_zoom[index]);
}

void MainWindow::updateStatusBar() {
  if (!currentView) {
    for (HvStatusBarItem* item : {recordItem, fpsItem, tempItem, canvasItem, resolutionItem}) item->setContent({});
    return;
  }
  canvasItem->setContent(currentView->getCanvSizeInfo());
  resolutionItem->setContent(currentView->getCanvResInfo());
  if (currentView->type() == eViewVideo) {
    fpsItem->setContent(cameraFpsInfo ? cameraFpsInfo() : QString());
  } else {
    for (HvStatusBarItem* item : {recordItem, tempItem, fpsItem}) item->setContent({});
  }
}

QString MainWindow::getSaveFileName(bool video) {
  const QString name = setDlg->savePanel->getFileName(video);
  if (name.isEmpty()) HvMessageBox(this, tr_key("ids_savepathfail"), kMsgOk, kMsgOk).display();
  return name;
}

void MainWindow::onSetting() {
  // Refilled at each opening, so cancelled edits are gone. The object defaults are filled here and
  // not in the dialog's own construction.
  setDlg->setParams(cfg.saveParams);
  setDlg->langPanel->setLanguage(cfg.language);
  setDlg->optionPanel->setStates(cfg.measureStates);
  setDlg->shapeSetPanel->setProps(cfg.shapeProperties);
  setDlg->calibPanel->setCalibrations(cfg.calibrations);
  if (runDialog(*setDlg) != QDialog::Accepted) return;
  cfg.saveParams = setDlg->savePanel->getParams();
  // Just stored: the texts are loaded in the constructor, so a new language shows after the next
  // start.
  cfg.language = setDlg->langPanel->getLanguage();
  cfg.measureStates = setDlg->optionPanel->getStates();
  cfg.shapeProperties = setDlg->shapeSetPanel->props;
  cfg.calibrations = setDlg->calibPanel->calibrations;
  // The table, the controller and the measurement host do not watch cfg, so the new values are
  // handed to them.
  measureInfo->setShapeItemStates(cfg.measureStates);
  measureCtl->setCalibrations(cfg.calibrations);
  measureHostAdapter->defaults = cfg.shapeProperties;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      mousePressed = true;
      break;
    case QEvent::MouseButtonRelease:
      mousePressed = false;
      break;
    case QEvent::Resize:
      if (watched != viewTabs) break;
      // A resize of the tabs with a mouse button down is taken as the user dragging a dock border,
      // so the new sizes are kept. Otherwise the docks are put back: with panelWidth 300 the
      // column is asked to return to 300 and the tabs take up the difference. A stored size of 0
      // is skipped.
      if (mousePressed) {
        if (leftDock->isVisible()) cfg.panelWidth = leftDock->width();
        if (bottomDock->isVisible()) bottomDockHeight = bottomDock->height();
      } else {
        if (cfg.panelWidth != 0) resizeDocks({leftDock}, {cfg.panelWidth}, Qt::Horizontal);
        if (bottomDockHeight != 0) resizeDocks({bottomDock}, {bottomDockHeight}, Qt::Vertical);
      }
      break;
    default:
      break;
  }
  // The filter just watches; false lets the event go on to its target.
  return false;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // False means the tabs were not all closed, so the window stays open and the settings are not
  // written yet.
  if (!viewTabs->closeAll(-1)) {
    event->ignore();
    return;
  }
  saveSettings();
  event->accept();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // Once it exists, the controller alone gets key presses, whereas a release goes to QMainWindow
  // as well.
  if (measureCtl)
    measureCtl->keyPressEvent(event);
  else
    QMainWindow::keyPressEvent(event);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
  if (measureCtl) measureCtl->keyReleaseEvent(event);
  QMainWindow::keyReleaseEvent(event);
}
