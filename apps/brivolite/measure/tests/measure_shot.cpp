// Under Xvfb: an image tab with one shape of every kind drawn through the manager, the measurement bar and
// the table, grabbed into the PNG named on the command line. The image is then saved with its layer and
// opened again; the program fails when the shapes do not come back.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QXmlStreamReader>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "exiv2_manager.h"
#include "measure_bar.h"
#include "measure_controller.h"
#include "measure_manager.h"
#include "measure_table.h"
#include "shape_factory.h"
#include "shapes.h"

namespace {

// The least canvas: the image at scale 1 and the manager's shapes over it.
class Canvas : public QWidget, public MeasureView {
 public:
  // The minimum size keeps the whole image visible at one widget pixel per image pixel. The four
  // message kinds that change the picture ask for a repaint, and the rest are ignored.
  explicit Canvas(const QImage& img) : image(img) {
    setMinimumSize(img.size());
    connect(&m, &HvMeasureManager::postMeasureMsg, this, [this](int k, int, int) {
      if (k == eMsgRepaint || k == eMsgCurrent || k == eMsgAdded || k == eMsgRemoved) update();
    });
  }
  HvMeasureManager* manager() override { return &m; }
  int viewType() const override { return 1; }
  double widthToImage() const override { return image.width(); }
  // Dividing by 2.0 keeps the half pixel when a side is odd.
  QPointF centerToImage() const override { return QPointF(image.width() / 2.0, image.height() / 2.0); }
  QWidget* widget() override { return this; }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, image);
    // The offset is static and shared by the shapes. It must match the place where the image was
    // drawn, here (0,0), or the shapes would slide off what they measure.
    HvShape::m_offset = QPointF(0, 0);
    m.paint(p);
  }
  // Widget positions pass through unchanged because the image sits at the origin at scale 1.
  void mousePressEvent(QMouseEvent* e) override { m.mousePress(e, e->localPos()); }
  void mouseMoveEvent(QMouseEvent* e) override { m.mouseMove(e->localPos()); }
  void mouseReleaseEvent(QMouseEvent* e) override { m.mouseRelease(e, e->localPos()); }

  QImage image;
  HvMeasureManager m;
};

// Texts from the application's English language file.
class EnglishTexts : public MeasureHost {
 public:
  // Reads the file in one pass and carries the current dialog prefix along. If the file cannot be
  // opened, the map stays empty and each text comes back as an empty string.
  EnglishTexts() {
    QFile f(MEASURE_LANGUAGE_FILE);
    if (!f.open(QIODevice::ReadOnly)) return;
    QXmlStreamReader xml(&f);
    QString dialog;
    while (!xml.atEnd()) {
      xml.readNext();
      if (!xml.isStartElement()) continue;
      // A text inside a dialog is keyed as dialog id, dot, text id, so id 3 in dialog a becomes
      // "a.3". A string element clears the prefix, and its texts are keyed by their bare id. End
      // tags are skipped, so the prefix holds until the next such element starts.
      if (xml.name() == QLatin1String("dlg")) dialog = xml.attributes().value("id").toString() + ".";
      if (xml.name() == QLatin1String("string")) dialog.clear();
      if (xml.name() == QLatin1String("str"))
        texts[dialog + xml.attributes().value("id").toString()] = xml.attributes().value("val").toString();
    }
  }
  QString text(const QString& key) const override { return texts.value(key); }
  QMap<QString, QString> texts;
};

class ShotController : public MeasureController {
 public:
  using MeasureController::MeasureController;
  // Answers at once, so that the text shape can be finished without anybody at the keyboard.
  bool askText(QString& t) override {
    t = "Brivo sample";
    return true;
  }
};

QImage sample(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0, QColor(225, 232, 240));
  g.setColorAt(1, QColor(190, 200, 215));
  // The fill covers the whole image, which it must, because a new QImage starts with undefined
  // pixels.
  p.fillRect(img.rect(), g);
  p.setPen(QColor(170, 180, 195));
  for (int x = 0; x < w; x += 40) p.drawLine(x, 0, x, h);
  for (int y = 0; y < h; y += 40) p.drawLine(0, y, w, y);
  return img;
}

// The move goes first so that the shape being drawn already follows the mouse to p when the button
// goes down. The release follows at once, so this suits tools that place one point per click.
void press(HvMeasureManager& m, QPointF p, Qt::MouseButton b = Qt::LeftButton) {
  m.mouseMove(p);
  QMouseEvent e(QEvent::MouseButtonPress, p, b, b, Qt::NoModifier);
  m.mousePress(&e, p);
  QMouseEvent r(QEvent::MouseButtonRelease, p, b, Qt::NoButton, Qt::NoModifier);
  m.mouseRelease(&r, p);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("brivolite_measure.png");

  EnglishTexts english;
  // Set before the widgets are made, so that texts they ask for while being built can be found.
  // The host is declared before the window and therefore outlives it.
  setMeasureHost(&english);
  QMainWindow win;
  auto* bar = new HvMeasureBar(&win);
  win.addToolBar(Qt::TopToolBarArea, bar);
  auto* info = new HvMeasureInfo;
  const QImage img = sample(1560, 700);
  auto* canvas = new Canvas(img);
  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(canvas);
  split->addWidget(info);
  win.setCentralWidget(split);
  // Declared after the window, so it is destroyed first, while the bar and the table still exist.
  ShotController ctl(bar, info, &win);
  // The size is static and limits how far shapes may move, so it must be set before the first one
  // is drawn.
  HvShape::m_fW = img.width();
  HvShape::m_fH = img.height();
  ctl.setCalibrations({{"10X", 2e6, eUnitUm}});
  canvas->m.setResolution(2e6);  // half a micrometre a pixel
  ctl.setCurrentView(canvas);
  bar->setUnitIndex(eUnitUm);

  // One shape of each kind, each in a cell of a 6 by 4 grid below a margin for the top row's labels, drawn
  // point by point as a user does.
  struct Draw {
    int tool;
    QList<QPointF> pts;
  };
  // The position in this list decides the cell, so reordering rows moves shapes in the picture.
  // The 23 rows leave the last cell of the fourth row free for the scale bar.
  const QList<Draw> draws = {
      {eActRect, {{20, 60}, {150, 120}}},
      {eActEllipse, {{20, 50}, {170, 120}}},
      {eActPolygon, {{30, 120}, {100, 50}, {170, 110}, {110, 130}}},
      {eActHLine, {{20, 100}, {170, 100}}},
      {eActVLine, {{100, 40}, {100, 130}}},
      {eActLine, {{20, 120}, {170, 50}}},
      {eActArrow, {{20, 120}, {160, 60}}},
      {eActPoint, {{100, 100}}},
      {eActAngle, {{170, 120}, {40, 120}, {130, 50}}},
      {eAct4PtAngle, {{20, 130}, {90, 100}, {20, 50}, {90, 80}}},
      {eActParallel, {{20, 60}, {170, 70}, {20, 120}, {170, 130}}},
      {eActTwoParallels, {{20, 45}, {170, 45}, {20, 65}, {170, 65}, {20, 105}, {170, 105}, {20, 130}, {170, 130}}},
      {eActVertical, {{20, 120}, {170, 120}, {100, 50}}},
      {eAct4PtVertical, {{20, 120}, {170, 120}, {60, 110}, {60, 40}}},
      {eActCircle, {{100, 90}, {140, 90}}},
      {eAct2PtCircle, {{60, 90}, {140, 90}}},
      {eAct3PtCircle, {{60, 90}, {100, 50}, {140, 90}}},
      {eActCurve, {{20, 110}, {50, 70}, {80, 120}, {110, 60}, {140, 110}, {170, 70}}},
      {eActAnnulus, {{100, 90}, {125, 90}, {145, 90}}},
      {eActTwoCircles, {{55, 95}, {80, 95}, {145, 95}, {170, 95}}},
      {eAct3PtTwoCircles, {{30, 95}, {60, 65}, {90, 95}, {110, 95}, {140, 65}, {170, 95}}},
      {eActArc, {{40, 120}, {100, 60}, {160, 120}}},
      {eActText, {{20, 70}, {180, 110}}},
  };
  // Shapes whose labels reach left of their points sit further right in their cells, clear of the
  // neighbour's label.
  const QMap<int, double> shiftRight = {{eActPolygon, 50}, {eActAngle, 20}, {eAct4PtVertical, 60},
                                        {eActCurve, 20}, {eActArc, 40}};
  HvMeasureManager& m = canvas->m;
  for (int i = 0; i < draws.size(); ++i) {
    // Columns are 260 wide and rows 165 high. The angle is entry 8, so it gets column 2 and row 1:
    // x = 520 + 20 = 540 and y = 40 + 165 = 205. Tools without an entry in the map are shifted by
    // 0.
    const QPointF cell(260.0 * (i % 6) + shiftRight.value(draws[i].tool), 40.0 + 165.0 * (i / 6));
    ctl.onShapeClicked(draws[i].tool);
    Draw d = draws[i];
    // The largest table values, 180 and 130, become 234 and 143, which still fit in a cell of 260
    // by 165.
    for (QPointF& p : d.pts) p = QPointF(p.x() * 1.3, p.y() * 1.1);
    // A curve takes its points from moves while the button is held. The press helper releases
    // after each point and would end it too early.
    if (d.tool == eActCurve) {
      m.mouseMove(d.pts[0] + cell);
      QMouseEvent e(QEvent::MouseButtonPress, d.pts[0] + cell, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      m.mousePress(&e, d.pts[0] + cell);
      for (int k = 1; k < d.pts.size(); ++k) m.mouseMove(d.pts[k] + cell);
      m.mouseRelease(&e, d.pts.last() + cell);
      continue;
    }
    for (const QPointF& p : d.pts) press(m, p + cell);
    // A polygon has no fixed number of points, so a right press ends it. The helper's move adds a
    // trailing point first, and that one is dropped, so the four clicked points stay.
    if (d.tool == eActPolygon) press(m, d.pts.last() + cell, Qt::RightButton);
  }
  // The scale bar of 50 µm, moved into the last row; the calibration line is shown over the image.
  ctl.askScaleBar = [](bool, int, float& length, int& unit) {
    length = 50;
    unit = eUnitUm;
    return true;
  };
  ctl.onScaleBarClicked();
  ctl.onShapeClicked(eActSelect);
  // This must come before the cross lines are added, while the scale bar is still last in the
  // list. The difference to its present point brings it to (1430,640), where 1430 = 1300 + 130 is
  // the middle of the sixth column.
  m.getShapeListRef().last()->moveDiff(QPointF(1430, 640) - m.getShapeListRef().last()->getPt(0));
  auto* crossH = HvShapeFactory::createShape(eCrossHLine);
  crossH->setPt(0, {0, 695});
  crossH->setPt(1, {1559, 695});
  auto* crossV = HvShapeFactory::createShape(eCrossVLine);
  crossV->setPt(0, {1555, 0});
  crossV->setPt(1, {1555, 699});
  m._addShape(crossH, -1);
  m._addShape(crossV, -1);
  m.choseShape(0, false);

  win.resize(1600, 1000);
  win.show();
  int rc = 0;
  // The delay gives the window time to be laid out and shown. The lambda may capture locals by
  // reference because main does not leave its scope before exec returns.
  QTimer::singleShot(400, [&] {
    canvas->update();
    // update() merely queues a repaint, so the events are run before the window is grabbed.
    QApplication::processEvents();
    if (!win.grab().save(out)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
      rc = 1;
    }
    // Save with the layer and open again.
    const QString jpg = QDir::temp().filePath("brivolite_measure_shot.jpg");
    // Writes the plain sample image with the shapes as its layer, not the grabbed window.
    const LayerSaveResult r =
        HvExiv2Manager::sharedInstance().saveImage(img, jpg, m.resolution(), m.getShapeListRef(), true, 95);
    double res = 0;
    QList<HvShape*> back = HvExiv2Manager::sharedInstance().load(jpg, res);
    // The 23 drawn shapes, the scale bar and the two cross lines make 26, so 24 must come back.
    const int stored = static_cast<int>(m.getShapeListRef().size()) - 2;  // the cross lines are not stored
    std::printf("shapes %d, saved %d, read back %d at %.0f px/m\n", static_cast<int>(m.getShapeListRef().size()),
                r.status, static_cast<int>(back.size()), res);
    // The resolution is compared exactly, so it must survive the round trip without rounding. A
    // failed picture earlier has already set rc, and this check does not clear it.
    if (!r.ok() || back.size() != stored || res != 2e6) rc = 1;
    qDeleteAll(back);
    QFile::remove(jpg);
    app.exit(rc);
  });
  return app.exec();
}
