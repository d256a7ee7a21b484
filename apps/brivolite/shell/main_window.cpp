#include "main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QKeySequence>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app_measure_host.h"
#include "measure_controller.h"
#include "measure_tools.h"
#include "hv_panels.h"
#include "hv_set_dlg.h"
#include "hv_save_panel.h"
#include "hv_tab_widget.h"
#include "hv_view.h"
#include "hv_widgets.h"
#include "identity.h"
#include "lib_loader.h"
#include "map_loader.h"

namespace {
// The current view tab as the measurement controller asks for it.
class TabMeasureView : public MeasureView {
 public:
  explicit TabMeasureView(HvView* v) : view(v) {}
  HvMeasureManager* manager() override { return view->getMManager(); }
  int viewType() const override { return view->type(); }
  double scale() const override { return view->getScale(); }
  bool supportMeasure() const override { return view->supportMeasure(); }
  QWidget* widget() override { return view; }
  HvView* view;
};
}  // namespace

MainWindow* g_mw = nullptr;

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  loadSettings();
  g_mw = this;
  if (g_ml) g_ml->init();
  // The measurement model reads texts and pens through the window from here on.
  measureHostAdapter = std::make_unique<AppMeasureHost>();
  measureHostAdapter->defaults = cfg.shapeProperties;
  setMeasureHost(measureHostAdapter.get());

  setDlg = new HvSetDlg(this);
  triggerDlg = new HvTriggerOptionDlg(this);
  triggerDlg->setTriggerShowMode(cfg.triggerShowMode);
  triggerDlg->setParams(cfg.saveParams);
  triggerDlg->setIOParam(cfg.ioParam);
  autoCaptureDlg = new HvAutoCaptureDlg(this);

  createStatusBar();
  createControlPanel();
  createDisplayPanel();
  createToolBar();
  setStyleSheet(";");

  if (g_lib && g_lib->cam.HotPlug) g_lib->cam.HotPlug(&MainWindow::PylvexHotPlugCallback, this);
  connect(this, &MainWindow::strelnetEvent, ctrlPanel, &HvCtrlPanel::notifyEvent);
  if (g_lib && g_lib->net.Strelnet_Init) g_lib->net.Strelnet_Init(&MainWindow::StrelnetEventCallback, this);
  if (g_lib && g_lib->net.Strelnet_PriFlag) g_lib->net.Strelnet_PriFlag(0, 1);

  setFocusPolicy(Qt::ClickFocus);
  setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
  setWindowTitle(QString::fromLatin1(get__APP_NAME()));
}

MainWindow::~MainWindow() {
  // The libraries must not call into a window that is gone.
  if (g_lib && g_lib->cam.HotPlug) g_lib->cam.HotPlug(nullptr, nullptr);
  if (g_lib && g_lib->net.Strelnet_Fini) g_lib->net.Strelnet_Fini();
  if (g_mw == this) g_mw = nullptr;
  setMeasureHost(nullptr);
}

void MainWindow::loadSettings() {
  QSettings store(get__APP_ORG_NAME(), get__CFG_NAME());
  cfg.load(
      store, [](int type) { return getDefColor(type); }, QLocale::system());
}

void MainWindow::saveSettings() {
  QSettings store(get__APP_ORG_NAME(), get__CFG_NAME());
  cfg.save(store, measureBar ? measureBar->magnifyIndex() : cfg.calibrationIndex);
}

void MainWindow::PylvexHotPlugCallback(void* context) {
  auto* w = static_cast<MainWindow*>(context);
  if (w && w->ctrlPanel) emit w->ctrlPanel->eventHotPlug(QString());
}

void MainWindow::StrelnetEventCallback(unsigned event, unsigned value, void* context, StrelnetEventExtra*) {
  auto* w = static_cast<MainWindow*>(context);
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
  dockBar->hide();
  addToolBar(Qt::LeftToolBarArea, dockBar);
  connect(dockBar, &HvDockBar::sideBarHidden, this, &MainWindow::onShowSideDocks);

  leftDock = new QDockWidget(tr_key("ids_camera"), this);
  leftDock->setObjectName("cameraDock");
  leftDock->setAllowedAreas(Qt::LeftDockWidgetArea);
  leftDock->setFeatures(QDockWidget::DockWidgetClosable);
  auto* title = new HvDockTitle(1, leftDock);
  leftDock->setTitleBarWidget(title);
  connect(title, &HvDockTitle::hideDock, this, &MainWindow::onHideSideDocks);
  addDockWidget(Qt::LeftDockWidgetArea, leftDock);

  ctrlPanel = new HvCtrlPanel(this);
  connect(ctrlPanel, &HvCtrlPanel::notifyFpsInfo, fpsItem, &HvStatusBarItem::setContent);
  connect(ctrlPanel, &HvCtrlPanel::notifyRecordInfo, recordItem, &HvStatusBarItem::setContent);
  connect(ctrlPanel, &HvCtrlPanel::notifyTempInfo, tempItem, &HvStatusBarItem::setContent);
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
      "QToolButton:hover{ background:light gray } QToolButton{ border-radius:6px; background:transparent}");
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
  bottomDockHeight = bottomDock->sizeHint().height();
}

void MainWindow::createToolBar() {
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
  quickSaveAction = action("qsave.svg", "ids_quicksave", false);
  connect(quickSaveAction, &QAction::triggered, ctrlPanel, &HvCtrlPanel::onQuickSaveImage);
  timeLapseAction = action("acstart.svg", "ids_videostarttimelapse", false);
  zoomBox = new QComboBox(bar);
  zoomBox->setToolTip(tr_key("ids_zoom"));
  zoomBox->setMinimumWidth(80);
  for (int i = 0; i < g_zoomcnt; ++i) zoomBox->addItem(QString::number(g_zoom[i]) + "%");
  zoomBox->setCurrentIndex(-1);
  bar->addWidget(zoomBox);
  connect(zoomBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &MainWindow::onCurZoomScaleIndexChanged);
  optionAction = action("set.svg", "ids_option", true);
  connect(optionAction, &QAction::triggered, this, &MainWindow::onSetting);
  aboutAction = action("about.svg", "ids_about", true);

  measureBar = new HvMeasureBar(this);
  addToolBar(Qt::TopToolBarArea, measureBar);
  connect(measureBar, &HvMeasureBar::saveWithLayer, this, &MainWindow::setWithLayer);
  measureBar->addCalibrations(cfg.calibrations);
  measureBar->setWithLayer(cfg.measureWithLayer);
  measureBar->setMagnifyIndex(cfg.calibrationIndex);
  measureBar->setUnitIndex(0);
  measureCtl = std::make_unique<MeasureController>(measureBar, measureInfo, this);
  measureCtl->setCalibrations(cfg.calibrations);
  measureBar->setMagnifyIndex(cfg.calibrationIndex);

  if (g__EXTRA_BAR()) {
    advBar = new HvAdvBar(this);
    addToolBar(Qt::TopToolBarArea, advBar);
    connect(advBar, &HvAdvBar::process, ctrlPanel, &HvCtrlPanel::onProcess);
  }
}

void MainWindow::enableHandleScale(bool on) {
  zoomEnabled = on;
  zoomBox->setEnabled(on);
}

void MainWindow::reLayoutActions() {
  dockBar->resetBar();
  for (HvPanel* panel : ctrlPanel->visiblePanels()) {
    panel->reset(dockBar->isVisible());
    panel->setVisible(!dockBar->isVisible());
    dockBar->addItem(panel);
  }
}

void MainWindow::onHideSideDocks() {
  leftDock->hide();
  dockBar->show();
  reLayoutActions();
}

void MainWindow::onShowSideDocks(const bool&) {
  dockBar->hide();
  leftDock->show();
  reLayoutActions();
}

void MainWindow::onInfoBtnClicked() {
  const bool show = bottomDock->isHidden();
  bottomDock->setVisible(show);
  infoButton->setArrowType(show ? Qt::DownArrow : Qt::UpArrow);
  if (show && bottomDockHeight > 0) resizeDocks({bottomDock}, {bottomDockHeight}, Qt::Vertical);
}

HvVideoView* MainWindow::createVideoView() { return new HvVideoView(viewTabs); }

HvImageView* MainWindow::createImageView(bool unsaved) { return new HvImageView(unsaved, viewTabs); }

bool MainWindow::addViewTab(HvView* view, const QString& title, int width, int height, double, bool select) {
  for (int i = 0; i < viewTabs->count(); ++i) {
    if (viewTabs->tabText(i).remove('*') == title) {
      viewTabs->setCurrentIndex(i);
      return false;
    }
  }
  connect(view, &HvView::scaleIndexChanged, zoomBox, &QComboBox::setCurrentIndex);
  connect(view, &HvView::close, ctrlPanel, &HvCtrlPanel::closeView);
  connect(view, &HvView::canvChanged, this, &MainWindow::updateStatusBar);
  connect(view, &HvView::canUndoChanged, viewTabs, &HvTabWidget::setToSave);
  QString shown = title;
  if (title == tr_key("ids_edf") && !title.isEmpty()) shown += QString::number(++edfCount);
  if (title == tr_key("ids_stitch") && !title.isEmpty()) shown += QString::number(++stitchCount);
  if (view->saveEnabled()) shown += "*";
  view->setInitSize(width, height);
  const int index = viewTabs->addTab(view, shown);
  if (select) viewTabs->setCurrentIndex(index);
  return true;
}

bool MainWindow::openImageFile(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (image.isNull()) return false;
  HvImageView* view = createImageView(false);
  view->filePath = path;
  if (!addViewTab(view, QFileInfo(path).fileName(), image.width(), image.height(), 0, true)) {
    delete view;
    return false;
  }
  view->present(image);
  cfg.workDir = QFileInfo(path).absolutePath();
  onCurTabChanged(viewTabs->currentIndex());
  return true;
}

void MainWindow::onOpenImage() {
  const QString path =
      QFileDialog::getOpenFileName(this, QString(), cfg.workDir, "*.png *.jpg *.jpeg *.tif *.tiff *.bmp;;*.*");
  if (!path.isEmpty()) openImageFile(path);
}

void MainWindow::onCurTabChanged(int index) {
  currentView = viewTabs->viewAt(index);
  // The controller lets go of the old adapter before it is deleted.
  std::unique_ptr<MeasureView> next = currentView ? std::make_unique<TabMeasureView>(currentView) : nullptr;
  if (measureCtl) measureCtl->setCurrentView(next.get());
  measureView = std::move(next);
  if (!currentView) {
    saveAction->setEnabled(false);
    quickSaveAction->setEnabled(false);
    updateStatusBar();
    return;
  }
  currentView->resetMManager();
  if (!currentView->fitted) currentView->fitWindow();
  zoomBox->setCurrentIndex(currentView->getScaleIndex());
  saveAction->setEnabled(currentView->saveEnabled() && !currentView->processing);
  quickSaveAction->setEnabled(currentView->quickSaveEnabled());
  updateStatusBar();
}

void MainWindow::onCurZoomScaleIndexChanged(int index) {
  if (currentView && index >= 0 && index < g_zoomcnt) currentView->updateScale(g_zoom[index]);
}

void MainWindow::updateStatusBar() {
  canvasItem->setContent(currentView ? currentView->getCanvSizeInfo() : QString());
  resolutionItem->setContent(currentView ? currentView->getCanvResInfo() : QString());
}

QString MainWindow::getSaveFileName(bool video) {
  const QString name = setDlg->savePanel->getFileName(video);
  if (name.isEmpty()) HvMessageBox(this, tr_key("ids_savepathfail"), kMsgOk, kMsgOk).display();
  return name;
}

void MainWindow::onSetting() {
  setDlg->setParams(cfg.saveParams);
  setDlg->langPanel->setLanguage(cfg.language);
  setDlg->optionPanel->setStates(cfg.measureStates);
  setDlg->shapeSetPanel->setProps(cfg.shapeProperties);
  setDlg->calibPanel->setCalibrations(cfg.calibrations);
  if (setDlg->exec() != QDialog::Accepted) return;
  cfg.saveParams = setDlg->savePanel->getParams();
  cfg.language = setDlg->langPanel->getLanguage();
  cfg.measureStates = setDlg->optionPanel->getStates();
  cfg.shapeProperties = setDlg->shapeSetPanel->props;
  cfg.calibrations = setDlg->calibPanel->calibrations;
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
  return false;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!viewTabs->closeAll(-1)) {
    event->ignore();
    return;
  }
  saveSettings();
  event->accept();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (measureCtl)
    measureCtl->keyPressEvent(event);
  else
    QMainWindow::keyPressEvent(event);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
  if (measureCtl) measureCtl->keyReleaseEvent(event);
  QMainWindow::keyReleaseEvent(event);
}
