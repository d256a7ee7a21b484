/*
 * Draws the histogram with its two level handles and turns mouse drags into new levels. New bins
 * are copied, scaled to 0..1 and shown at the next repaint. Painting and mouse handling both ask
 * shownPair() which levels belong to the current display channel, so the handle drawn is the
 * handle grabbed. A drag writes the levels, repaints and emits levelChanged, which the panel
 * passes on together with the signals of its channel box and buttons.
 */
#include "hv_hist_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QPushButton>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "map_loader.h"

namespace {
// Indexed by histogram channel. The partial alpha lets overlapping colours show through each
// other.
const QColor kChannelColours[4] = {QColor(255, 0, 0, 100), QColor(0, 255, 0, 100), QColor(0, 0, 255, 100),
                                   QColor(192, 192, 192, 100)};

// Divides the histograms [first, last) by their common maximum; a flat or empty set keeps its values.
void normalise(float (*h)[256], int first, int last) {
  float top = 0.0f;
  for (int c = first; c < last; ++c)
    for (int i = 0; i < 256; ++i) top = std::max(top, h[c][i]);
  // An all-zero set would divide 0 by 0 and give NaN; the tiny divisor leaves it at 0. Otherwise a
  // maximum of 200 turns a bin of 50 into 0.25.
  const double divisor = std::fabs(top) < FLT_MIN ? double(FLT_MIN) : double(top);
  for (int c = first; c < last; ++c)
    for (int i = 0; i < 256; ++i) h[c][i] = float(double(h[c][i]) / divisor);
}
}  // namespace

HvHistWidget::HvHistWidget(QWidget* parent) : QWidget(parent) {
  for (auto& l : levels) {
    l[0] = 0;
    l[1] = 255;
  }
  // A repaint can come before the first setHistogram(), so the bins need defined values.
  std::memset(hist, 0, sizeof hist);
  setAutoFillBackground(true);
  // Without tracking, moves arrive only while a button is down, and the cursor could not change
  // over a handle.
  setMouseTracking(true);
}

void HvHistWidget::setHistogram(const float h[4][256]) {
  // Scaling works on this copy, so the caller's array stays as it was; it must hold all 4 x 256
  // values.
  std::memcpy(hist, h, sizeof hist);
  normalise(hist, 0, 3);
  normalise(hist, 3, 4);
  update();
}

void HvHistWidget::setHistogramChannel(unsigned char channel) {
  display = channel;
  // The joint view needs one common pair, so the widest span wins: 10..200, 20..240 and 5..220 all
  // become 5..240. That changes levels without a drag, hence the signal, which is sent even if
  // nothing moved.
  if (channel == 3) {
    const unsigned short lo = std::min({levels[0][0], levels[1][0], levels[2][0]});
    const unsigned short hi = std::max({levels[0][1], levels[1][1], levels[2][1]});
    for (int i = 0; i < 3; ++i) {
      levels[i][0] = lo;
      levels[i][1] = hi;
    }
    emitLevels();
  }
  update();
}

// Both arrays need four entries. Nothing is emitted, so a levelChanged receiver can call this
// without starting a loop.
void HvHistWidget::setLevel(const unsigned short* low, const unsigned short* high) {
  for (int i = 0; i < 4; ++i) {
    levels[i][0] = low[i];
    levels[i][1] = high[i];
  }
  update();
}

// The joint view uses pair 2, the one mouseMoveEvent() copies onto pairs 0 and 1; change both
// together. Display 4 maps to the grey pair 3.
int HvHistWidget::shownPair() const {
  if (display < 3) return display;
  return display == 3 ? 2 : 3;
}

// Level 255 lands on the right edge; in a widget 510 pixels wide, level 100 lies at 200.
double HvHistWidget::levelX(int v) const { return double(v * width()) / 255.0; }

bool HvHistWidget::nearHandle(int level, int x) const { return std::fabs(levelX(level) - x) < 3.0; }

// The arrays live on the stack, so receivers must be directly connected and copy what they want to
// keep.
void HvHistWidget::emitLevels() {
  unsigned short low[4], high[4];
  for (int i = 0; i < 4; ++i) {
    low[i] = levels[i][0];
    high[i] = levels[i][1];
  }
  emit levelChanged(low, high);
}

void HvHistWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int W = width(), H = height(), fh = fontMetrics().height();
  p.fillRect(rect(), Qt::white);
  p.drawLine(0, H - fh, W, H - fh);
  // Ticks hang a third of a text line below the axis. Labels are centred on their tick except 0,
  // which starts at the left edge so it is not cut off.
  for (int v : {0, 50, 100, 150, 200}) {
    const int x = int(v * W / 255.0);
    p.drawLine(x, H - fh, x, H - 2 * fh / 3);
    if (v > 0) {
      const QString text = QString::number(v);
      const int tw = fontMetrics().horizontalAdvance(text);
      p.drawText(QRect(x - tw / 2, H - fh, tw, fh), Qt::AlignCenter, text);
    } else {
      p.drawText(QRect(0, H - fh, fontMetrics().horizontalAdvance("0"), fh), Qt::AlignCenter, "0");
    }
    if (x == W) {
      const int tw = fontMetrics().horizontalAdvance("255");
      p.drawText(QRect(W - tw, H - fh, tw, fh), Qt::AlignCenter, "255");
    }
  }
  // The handles come second so that the filled curves do not cover them.
  drawHistogram(p);
  drawLevel(p);
}

void HvHistWidget::drawHistogram(QPainter& p) {
  if (display < 3) {
    drawHistogramChannel(p, display, kChannelColours[display]);
  } else if (display == 3) {
    for (int c = 0; c < 3; ++c) drawHistogramChannel(p, c, kChannelColours[c]);
  } else if (display == 4) {
    drawHistogramChannel(p, 3, kChannelColours[3]);
  }
}

void HvHistWidget::drawHistogramChannel(QPainter& p, int c, const QColor& colour) {
  const int W = width(), H = height(), fh = fontMetrics().height();
  QPolygonF poly;
  poly.reserve(258);
  // A bin of 1 touches the top and 0 lies on the axis: with 105 pixels above the axis, 0.25 gives
  // y = 78.75. Two corners on the axis then close the area, making 258 points.
  for (int i = 0; i < 256; ++i) poly << QPointF(i * W / 255.0, double((1.0f - hist[c][i]) * float(H - fh)));
  poly << QPointF(W, H - fh) << QPointF(0, H - fh);
  p.setBrush(QBrush(colour, Qt::SolidPattern));
  p.setPen(colour);
  p.drawPolygon(poly, Qt::OddEvenFill);
}

void HvHistWidget::drawLevel(QPainter& p) {
  const int H = height(), fh = fontMetrics().height();
  const int pair = shownPair();
  const int lo = levels[pair][0], hi = levels[pair][1];
  const QString loText = QString::number(lo), hiText = QString::number(hi);
  const QColor magenta(255, 0, 255), cyan(0, 255, 255);
  p.setPen(QPen(magenta, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  p.drawLine(QPointF(levelX(lo), 0), QPointF(levelX(lo), H - fh / 2));
  const int lw = fontMetrics().horizontalAdvance(loText);
  p.drawText(QRectF(levelX(lo) + 2, (H - fh) / 2, lw, fh), Qt::AlignLeft, loText);
  p.setPen(QPen(cyan, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  p.drawLine(QPointF(levelX(hi), 0), QPointF(levelX(hi), H - fh / 2));
  const int hw = fontMetrics().horizontalAdvance(hiText);
  p.drawText(QRectF(levelX(hi) - hw - 2, (H - fh) / 2, hw, fh), Qt::AlignRight, hiText);
}

void HvHistWidget::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const int x = qRound(e->localPos().x());
  const int pair = shownPair();
  // The low handle wins when both are in reach. That still allows either direction, because a drag
  // past the other handle swaps roles.
  if (nearHandle(levels[pair][0], x)) {
    dragLow = true;
    dragHigh = false;
  } else if (nearHandle(levels[pair][1], x)) {
    dragHigh = true;
    dragLow = false;
  }
}

void HvHistWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) dragLow = dragHigh = false;
}

void HvHistWidget::mouseMoveEvent(QMouseEvent* e) {
  const int x = qRound(e->localPos().x());
  const int W = width();
  // Keeps the level within 0..255 and the division away from zero; outside the widget a dragged
  // handle stays at its last value.
  if (x < 0 || x > W || W <= 0) return;
  const int pair = shownPair();
  unsigned short* lv = levels[pair];
  setCursor(nearHandle(lv[0], x) || nearHandle(lv[1], x) ? Qt::SizeHorCursor : Qt::ArrowCursor);
  const auto follow = [this, lv] {
    // In the RGB view the three colour pairs move as one.
    if (display == 3)
      for (int i = 0; i < 2; ++i) std::copy(lv, lv + 2, levels[i]);
    update();
    emitLevels();
  };
  const unsigned short v = static_cast<unsigned short>(x * 255 / W);
  if (dragLow) {
    lv[0] = v;
    // Low stays at or below high by swapping: with 100..120, dragging low to 130 gives 120..130
    // and the drag goes on with the high handle. The block for dragHigh then also runs for this
    // event, setting the same value and emitting again.
    if (lv[1] < lv[0]) {
      lv[0] = lv[1];
      lv[1] = v;
      dragLow = false;
      dragHigh = true;
    }
    follow();
  }
  if (dragHigh) {
    lv[1] = v;
    if (lv[1] < lv[0]) {
      lv[1] = lv[0];
      lv[0] = v;
      dragHigh = false;
      dragLow = true;
    }
    follow();
  }
  QWidget::mouseMoveEvent(e);
}

// initPanel() calls virtual methods, so it belongs in this constructor's body, after m_pParent is
// set for initNavBar().
HvHistPanel::HvHistPanel(QWidget* parent) : HvPanel(nullptr), m_pParent(parent) { initPanel(); }

void HvHistPanel::initGroupBox() {
  widget = new HvHistWidget;
  widget->setFixedHeight(120);
  // Comes before the connects, so the levelChanged emitted here reaches nobody.
  widget->setHistogramChannel(3);
  channelBox = new QComboBox;
  for (const char* key : {"ids_red", "ids_green", "ids_blue", "ids_rgb"}) channelBox->addItem(tr_key(key));
  channelBox->setCurrentIndex(3);
  defaultsButton = new QPushButton(tr_key("ids_defaults"), m_pParent);
  autoButton = new QPushButton(tr_key("ids_auto"), m_pParent);
  auto* grid = new QGridLayout;
  grid->addWidget(widget, 0, 0, 7, 8);
  grid->addWidget(channelBox, 7, 0, 1, 2);
  grid->addWidget(defaultsButton, 7, 2, 1, 3);
  grid->addWidget(autoButton, 7, 5, 1, 3);
  m_pGroupBox = new QGroupBox;
  m_pGroupBox->setLayout(grid);
  connect(widget, &HvHistWidget::levelChanged, this, &HvHistPanel::levelChanged);
  connect(channelBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &HvHistPanel::currentIndexChanged);
  connect(defaultsButton, &QPushButton::clicked, this, &HvHistPanel::clickedHisDft);
  connect(autoButton, &QPushButton::clicked, this, &HvHistPanel::clickedHisAuto);
}

void HvHistPanel::enableHist(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{widget, channelBox, defaultsButton, autoButton}) w->setEnabled(on);
}

void HvHistPanel::setHistMode(int mode) {
  // The box is already connected: clearing a filled one reports index -1, the first item added
  // reports 0, and selecting RGB reports 3.
  channelBox->clear();
  if (mode == 0) {
    for (const char* key : {"ids_red", "ids_green", "ids_blue", "ids_rgb"}) channelBox->addItem(tr_key(key));
    channelBox->setCurrentIndex(3);
    widget->setHistogramChannel(3);
  } else if (mode == 1) {
    // Here index 0 means grey while the widget shows channel 4; index and channel agree only in
    // colour mode.
    channelBox->addItem(tr_key("ids_gray"));
    widget->setHistogramChannel(4);
  }
}
