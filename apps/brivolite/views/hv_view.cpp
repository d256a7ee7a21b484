/*
 * Gives a view its canvas, scroll bars, zoom steps and save dialogs, and builds the live video
 * view and the image view on top. The base class works out scale, offset and bar ranges through
 * getters and setters that these two views forward to their HvPresentWidget. A zoom change goes
 * first to setScale and then to updateScrollBar, which reads the canvas size and offset back and
 * adjusts the bars. Saving runs from saveImage through getSavePath to saveWithFilePath, and an
 * empty string from saveImage means that nothing was saved.
 */
#include "hv_view.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QUndoStack>
#include <QVBoxLayout>

#include "hv_widget.h"
#include "hv_widgets.h"
#include "identity.h"
#include "image_save.h"
#include "map_loader.h"
#include "measure_manager.h"
#include "utilities.h"

namespace {
const char* kBarStyle =
    "QScrollBar { background: transparent; border: none; }"
    "QScrollBar::handle { background: rgba(0, 0, 0, 50%); border-radius: 4px; }"
    "QScrollBar::handle:hover { background: rgba(0, 0, 0, 65%); }"
    "QScrollBar::handle:disabled { background: rgba(0, 0, 0, 35%); }"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }"
    "QScrollBar::add-page, QScrollBar::sub-page { background: none; }";
}  // namespace

QStringList HvView::saveFilters() {
  // saveDialog preselects entry 1, so JPEG has to stay second in this list.
  return {"PNG (*.png)", "JPEG (*.jpg)", "TIFF (*.tif *.tiff)", "FITS (*.fits)",
          tr_key("ids_allsupported") + " (*.png *.jpg *.jpeg *.tif *.tiff *.fits)"};
}

// Held in a static function object, so the dialog can be replaced without deriving from the view.
// An empty path means the user cancelled.
std::function<QString(QWidget*, const QString&)> HvView::saveDialog = [](QWidget* parent, const QString& folder) {
  // Every entry has a name, shown without its patterns; JPEG is chosen first.
  const QStringList filters = saveFilters();
  QString filter = filters[1];
  return QFileDialog::getSaveFileName(parent, QString(), folder, filters.join(";;"), &filter,
                                      QFileDialog::HideNameFilterDetails);
};

// Asked when saveSupportFormat turns a chosen path down; getSavePath acts on the button code
// returned here.
std::function<unsigned(QWidget*)> HvView::formatQuestion = [](QWidget* parent) {
  const QString text =
      tr_key("IDD_SFT.com") + "<p>  JPEG(*.jpg;*.jpeg)" + "<p>  PNG(*.png)" + "<p>  TIFF(*.tif;*.tiff)";
  return HvMessageBox(parent, text, kMsgContinue | kMsgCancel | kMsgChooseAgain, kMsgContinue).display();
};

HvView::HvView(QWidget* parent) : QWidget(parent) {
  vBar = new QScrollBar(Qt::Vertical, this);
  vBar->setTracking(true);
  vBar->setFixedWidth(10);
  // Both bars stay hidden until updateScrollBar finds that part of the canvas does not fit.
  vBar->hide();
  hBar = new QScrollBar(Qt::Horizontal, this);
  hBar->setTracking(true);
  hBar->setFixedHeight(10);
  hBar->hide();
  vBar->setStyleSheet(kBarStyle);
  hBar->setStyleSheet(kBarStyle);

  canvasRow = new QHBoxLayout;
  canvasRow->setSpacing(2);
  canvasRow->setContentsMargins(0, 0, 0, 0);
  canvasRow->addWidget(vBar);
  auto* barRow = new QHBoxLayout;
  // The right margin stops the horizontal bar short of the column that the vertical bar uses.
  barRow->setContentsMargins(0, 0, vBar->sizeHint().width(), 0);
  barRow->addWidget(hBar);
  auto* outer = new QVBoxLayout(this);
  outer->setSpacing(2);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addLayout(canvasRow);
  outer->addLayout(barRow);

  connect(vBar, &QScrollBar::valueChanged, this, &HvView::onVerScrollBarChanged);
  connect(hBar, &QScrollBar::valueChanged, this, &HvView::onHorScrollBarChanged);
}

// Index 0 puts the canvas left of the vertical bar, and stretch 1 gives it the width the bar
// leaves over.
void HvView::insertCanvas(QWidget* canvas) { canvasRow->insertWidget(0, canvas, 1); }

// The canvas must already have its measure manager, because the undo stack is connected here.
void HvView::wireCanvas(HvPresentWidget* canvas) {
  insertCanvas(canvas);
  connect(canvas, &HvWidget::postCustomMsg, this, &HvView::customMeasureMsg);
  connect(canvas, &HvWidget::postProMsg, this, &HvView::profileMsg);
  connect(canvas->getMManager()->undoStack(), &QUndoStack::canUndoChanged, this, &HvView::canUndoChanged);
}

// Image pixels across the view, capped by the canvas. A view 800 wide at scale 0.5 spans 1600
// pixels, but with a canvas 1200 wide the result is 1200. A scale that is not positive counts as
// 1.
double HvView::getWidth2Image() const {
  const double s = getScale();
  const double shown = s > 0 ? width() / s : width();
  return qMin<double>(getCanvasSize().width(), shown);
}

QString HvView::getCanvSizeInfo() const {
  const QSize s = getCanvasSize();
  if (s.width() > 0 && s.height() > 0) return QString::number(s.width()) + " x " + QString::number(s.height());
  return {};
}

void HvView::fitWindow() {
  const QSize frame = getFrameSize();
  if (frame.width() <= 0 || frame.height() <= 0) return;
  const QSize widget = getWidgetSize();
  // The tighter direction decides: a widget of 800 x 600 and a frame of 1600 x 1000 give 50 and 60
  // percent, so the limit is 50.
  const double ratio = 100.0 * qMin(double(widget.width()) / frame.width(), double(widget.height()) / frame.height());
  int index = -1;
  for (int i = g_zoomcnt - 1; i >= 0; --i) {
    // The step must lie strictly below the limit, so at a limit of 50 a step of 50 is passed over.
    // Taking the first hit from the end gives the largest such step only while g_zoom is in
    // ascending order.
    if (g_zoom[i] < ratio) {
      index = i;
      break;
    }
  }
  // No step is small enough, so the current scale stays and no signal is sent.
  if (index < 0) return;
  // A small frame is not enlarged: a step above 100 gives way to the 100 percent entry.
  if (g_zoom[index] > 100) {
    for (int i = 0; i < g_zoomcnt; ++i)
      if (g_zoom[i] == 100) index = i;
  }
  fitted = true;
  const double scale = g_zoom[index] / 100.0;
  setScale(scale);
  updateScrollBar(scale);
  emit scaleIndexChanged(index);
}

void HvView::updateScale(const int& percent) {
  if (percent <= 0) return;
  const double scale = percent / 100.0;
  setScale(scale);
  updateScrollBar(scale);
}

void HvView::updateScrollBar(const double& scale) {
  if (scale <= 0) return;
  const QSize widget = getWidgetSize();
  const int visibleW = qRound(widget.width() / scale), visibleH = qRound(widget.height() / scale);
  const QSize canvas = getCanvasSize();
  const QPoint off = getOffsetPt();
  // One bar: half the hidden part either way, ten image pixels a step; no bar and no offset when all shows.
  const auto fit = [this](QScrollBar* bar, int size, int visible, int offsetNow,
                          void (HvView::*setOffset)(const int&)) {
    if (size > visible) {
      // With a canvas 3000 wide in a widget 800 wide at scale 0.5, 1600 pixels show and 1400 are
      // hidden. The range becomes -70 to 70, which is 700 pixels either way.
      const int half = (size - visible) / 20;
      bar->setRange(-half, half);
      // The bar follows the offset here: an offset of 250 image pixels puts it at 25.
      if (bar->value() != qRound(offsetNow / 10.0)) bar->setValue(qRound(offsetNow / 10.0));
      bar->show();
    } else {
      (this->*setOffset)(0);
      bar->hide();
    }
  };
  fit(hBar, canvas.width(), visibleW, off.x(), &HvView::setOffsetX);
  fit(vBar, canvas.height(), visibleH, off.y(), &HvView::setOffsetY);
}

// A scale that matches no g_zoom entry yields the index of the 100 percent entry, or 0 if the
// table has none.
int HvView::getScaleIndex() const {
  const int percent = static_cast<int>(getScale() * 100);
  for (int i = g_zoomcnt - 1; i >= 0; --i)
    if (g_zoom[i] == percent) return i;
  for (int i = 0; i < g_zoomcnt; ++i)
    if (g_zoom[i] == 100) return i;
  return 0;
}

void HvView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The visible part changes with the widget's size, so the bar ranges are worked out again at the
  // same scale.
  if (getScale() > 0) updateScrollBar(getScale());
}

QString HvView::getSavePath() {
  for (;;) {
    const QString path = saveDialog(this, host ? host->workFolder() : QString());
    if (path.isEmpty()) return {};
    if (saveSupportFormat(path)) return path;
    const unsigned answer = formatQuestion(this);
    // Choose again reopens the dialog, continue accepts the path unchanged, and cancel or a closed
    // box gives up with an empty path.
    if (answer == kMsgChooseAgain) continue;
    if (answer == kMsgContinue) return path;
    return {};
  }
}

QString HvView::saveImage(bool quick, bool layer) {
  QString why;
  // Shows the reason and returns an empty string, so a failed save gives the caller the same
  // result as a cancelled one.
  const auto failed = [this, &why](const QString& path) {
    HvMessageBox(host ? host->messageParent() : this, saveFailedText(path, why), kMsgOk, kMsgOk).display();
    return QString();
  };
  if (quick) {
    // A quick save takes its path from the host without a file dialog and returns that path whole;
    // without a host nothing is saved.
    const QString name = host ? host->quickSaveName() : QString();
    if (name.isEmpty()) return {};
    if (!saveWithFilePath(name, layer, &why)) return failed(name);
    return name;
  }
  const QString path = getSavePath();
  if (path.isEmpty()) return {};
  if (!saveWithFilePath(path, layer, &why)) return failed(path);
  // For /pics/a.png the host's work folder becomes /pics and a.png is returned. With no slash, or
  // only a leading one as in /a.png, the folder is left alone and the whole path is returned.
  const int slash = path.lastIndexOf('/');
  if (slash > 0 && slash < path.size() - 1) {
    if (host) host->setWorkFolder(path.left(slash));
    return path.mid(slash + 1);
  }
  return path;
}

HvVideoView::HvVideoView(QWidget* parent) : HvView(parent), canv(new HvPresentWidget(true, this)) {
  wireCanvas(canv);
  connect(canv, &HvPresentWidget::auxRectChanged, this, &HvVideoView::auxRectChanged);
}

void HvVideoView::setInitSize(int width, int height) { canv->setInitSize(width, height); }
void HvVideoView::resetMManager() { canv->resetMManager(); }
HvMeasureManager* HvVideoView::getMManager() { return canv->getMManager(); }
QPointF HvVideoView::getCenter2Image() const { return canv->centerToImageCrood(); }
double HvVideoView::getScale() const { return canv->getScale(); }
void HvVideoView::present(void* pixels, int width, int height) {
  // Read before the canvas takes the new frame, since the rescale needs both sizes. Going from
  // 1600 to 800 wide gives a horizontal factor of 0.5.
  const QSize before = canv->frameSize();
  canv->present(pixels, width, height);
  // Frames of an unchanged size end here, so this overload signals canvChanged on a size change
  // and not for each frame.
  if (canv->frameSize() == before) return;
  // A new resolution: the shapes drawn on the live view stay on what they measure, and the scroll bars follow
  // the new frame.
  if (!before.isEmpty() && !canv->frameSize().isEmpty())
    canv->getMManager()->rescale(double(canv->frameSize().width()) / before.width(),
                                 double(canv->frameSize().height()) / before.height());
  updateScrollBar(getScale());
  emit canvChanged();
}
void HvVideoView::present(const QImage& image) {
  canv->present(image);
  emit canvChanged();
}
void HvVideoView::setScale(const double& s) { canv->setScale(s); }
QSize HvVideoView::getWidgetSize() const { return canv->size(); }
QSize HvVideoView::getCanvasSize() const { return canv->frameSize(); }
void HvVideoView::setOffsetY(const int& y) { canv->setYOffset(y); }
void HvVideoView::setOffsetX(const int& x) { canv->setXOffset(x); }
QPoint HvVideoView::getOffsetPt() const { return canv->getOffsetPt(); }
void HvVideoView::setAuxRect(eAuxRectType type, const QRect& rect) { canv->setAuxRect(type, rect); }
void HvVideoView::hideAuxRect(eAuxRectType type, const bool& hide) { canv->hideAuxRect(type, hide); }

HvImageView::HvImageView(bool newImage, QWidget* parent)
    : HvView(parent), unsaved(newImage), canv(new HvPresentWidget(false, this)) {
  wireCanvas(canv);
}

void HvImageView::setInitSize(int width, int height) { canv->setInitSize(width, height); }
void HvImageView::resetMManager() { canv->resetMManager(); }
HvMeasureManager* HvImageView::getMManager() { return canv->getMManager(); }
QPointF HvImageView::getCenter2Image() const { return canv->centerToImageCrood(); }
double HvImageView::getScale() const { return canv->getScale(); }
void HvImageView::present(const QImage& image) {
  canv->present(image);
  emit canvChanged();
}
// A deep copy, so the caller's image shares no pixels with the canvas.
QImage HvImageView::getCurImage() { return canv->image().copy(); }
void HvImageView::setScale(const double& s) { canv->setScale(s); }
QSize HvImageView::getWidgetSize() const { return canv->size(); }
QSize HvImageView::getCanvasSize() const { return canv->frameSize(); }
void HvImageView::setOffsetY(const int& y) { canv->setYOffset(y); }
void HvImageView::setOffsetX(const int& x) { canv->setXOffset(x); }
QPoint HvImageView::getOffsetPt() const { return canv->getOffsetPt(); }

QString HvImageView::getCanvResInfo() const {
  const double r = canv->getMManager()->resolution();
  // A resolution that is not positive is shown as NA, others with two decimals.
  return tr_key("ids_res") + ": " + (r > 0 ? QString::number(r, 'f', 2) : QString("NA")) + " " +
         tr_key("IDD_CALIBRATE.pm");
}

// A new image needs saving even with nothing drawn on it, until saveWithFilePath clears the flag.
bool HvImageView::saveEnabled() const { return canv->getMManager()->undoStack()->canUndo() || unsaved; }

bool HvImageView::supportMeasure() const {
  const int dot = filePath.lastIndexOf('.');
  // Measuring is off for a path ending in .fits; an image without a path, or with no dot in it,
  // allows it.
  return dot < 0 || filePath.mid(dot + 1) != "fits";
}

void HvImageView::closeView(bool save) {
  if (save) saveImage(false, withLayer());
}

QString HvImageView::getSavePath() {
  // A path in a supported format is reused without a dialog, so the save goes to the same file.
  if (!filePath.isEmpty() && saveSupportFormat(filePath)) return filePath;
  return HvView::getSavePath();
}

bool HvImageView::saveWithFilePath(const QString& path, const bool& layer, QString* why) {
  // The state changes only after a successful write; on failure the image keeps its unsaved flag
  // and its former path.
  if (!canv->saveImage(path, layer, why)) return false;
  unsaved = false;
  filePath = path;
  return true;
}

void HvProView::closeView(bool save) {
  // Processing is switched off before the save, and also when nothing is to be saved.
  setProcessing(false);
  if (save) saveImage(false, withLayer());
}
