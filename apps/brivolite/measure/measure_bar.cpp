/*
 * Builds the measurement tool bar and turns clicks into signals. Each tool is an HvAction that
 * carries a tool number; those with alternatives also own a menu, and a pick there changes the
 * number and fires the outer action, so both ways end in onActionClicked and the clicked signal.
 * The unit and magnification boxes pass their index changes straight on as signals, including
 * changes made by the setters here. The layer button is a two-state switch kept in m_withLayer.
 */
#include "measure_bar.h"

#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QProxyStyle>

#include "measure_host.h"

namespace {
QIcon barIcon(const QString& name) { return measureIcon(":/images/measure/" + name); }

// An editable box with a read-only line edit shows its text in an edit field, yet the user can
// only pick from the list.
QComboBox* readOnlyCombo(QWidget* parent) {
  auto* c = new QComboBox(parent);
  c->setEditable(true);
  c->lineEdit()->setReadOnly(true);
  return c;
}
}  // namespace

HvAction::HvAction(int tool, QWidget* parent) : QAction(parent), m_tool(tool) {}

// The tools and icons lists run in parallel; a missing icon becomes an empty one. The entry equal
// to tool starts out checked.
HvAction::HvAction(int tool, const QList<int>& tools, const QList<QIcon>& icons, QWidget* parent)
    : QAction(parent), m_tool(tool) {
  m_menu = new QMenu(parent);
  // A widget does not own the style set on it: the menu keeps it as a child.
  auto* style = new QProxyStyle(QApplication::style()->objectName());
  // The style is built from the application style's name, which gives the proxy a base style of
  // its own. Passing the QStyle pointer instead would hand the application's style over to the
  // proxy.
  style->setParent(m_menu);
  m_menu->setStyle(style);
  m_group = new QActionGroup(this);
  m_group->setExclusive(true);
  for (int i = 0; i < tools.size(); ++i) {
    auto* a = new HvAction(tools[i], parent);
    a->setIcon(icons.value(i));
    a->setCheckable(true);
    a->setChecked(tools[i] == tool);
    m_group->addAction(a);
  }
  m_menu->addActions(m_group->actions());
  setMenu(m_menu);
  connect(m_group, &QActionGroup::triggered, this, &HvAction::onTriggered);
}

// m_tool has to change before the signal goes out, because the bar's group answers it by reading
// tool(). setChecked alone would not emit triggered, so it is emitted by hand.
void HvAction::onTriggered(QAction* a) {
  // The cast holds because the constructor puts only HvActions into m_group.
  m_tool = static_cast<HvAction*>(a)->tool();
  setChecked(true);
  emit triggered(false);
}

HvMeasureBar::HvMeasureBar(QWidget* parent) : QToolBar(parent) {
  setObjectName("measureBar");
  setStyleSheet(";");
  setAllowedAreas(Qt::TopToolBarArea);
  setFloatable(false);
  setIconSize(QSize(22, 22));
  m_tools = new QActionGroup(this);
  m_tools->setExclusive(true);
  struct Tool {
    int tool;
    const char* icon;
    const char* tip;
    QList<int> alternatives;
    QStringList menuIcons;
  };
  // The order here is the order on the bar. The select tool must stay first: setSelectMode checks
  // the first action, and the separator follows it.
  const QList<Tool> tools = {
      {eActSelect, "select.svg", "ids_toolbarselect", {}, {}},
      {eActPoint, "point.svg", "ids_point", {}, {}},
      {eActArrow, "arrow.svg", "ids_arrow", {}, {}},
      {eActAngle, "angle.svg", "ids_angle", {eActAngle, eAct4PtAngle}, {"angle1.svg", "angle2.svg"}},
      {eActLine,
       "arbline.svg",
       "ids_line",
       {eActLine, eActHLine, eActVLine},
       {"arbline.svg", "hline.svg", "vline.svg"}},
      {eActParallel,
       "parallel.svg",
       "ids_parallel",
       {eActParallel, eActTwoParallels},
       {"parallel.svg", "twoParallel.svg"}},
      {eActVertical, "vtline.svg", "ids_vertical", {eActVertical, eAct4PtVertical}, {"vtline2.svg", "vtline1.svg"}},
      {eActArc, "arc.svg", "ids_arc", {}, {}},
      {eActCurve, "curve.svg", "ids_curve", {}, {}},
      {eActRect, "rectangle.svg", "ids_rect", {}, {}},
      {eActEllipse, "ellipse.svg", "ids_ellipse", {}, {}},
      {eActCircle,
       "circle.svg",
       "ids_circle",
       {eActCircle, eAct2PtCircle, eAct3PtCircle},
       {"circle1.svg", "circle2.svg", "circle3.svg"}},
      {eActTwoCircles,
       "twoCircles.svg",
       "ids_twocircles",
       {eActTwoCircles, eAct3PtTwoCircles},
       {"twoCircles1.svg", "twoCircles2.svg"}},
      {eActAnnulus, "annulus.svg", "ids_annulus", {}, {}},
      {eActPolygon, "polygon.svg", "ids_polygon", {}, {}},
      {eActText, "text.svg", "ids_text", {}, {}},
  };
  for (const Tool& t : tools) {
    HvAction* a;
    if (t.alternatives.isEmpty()) {
      a = new HvAction(t.tool, this);
    } else {
      QList<QIcon> icons;
      for (const QString& n : t.menuIcons) icons << barIcon(n);
      a = new HvAction(t.tool, t.alternatives, icons, this);
    }
    a->setIcon(barIcon(t.icon));
    a->setToolTip(mtr(t.tip));
    a->setCheckable(true);
    m_tools->addAction(a);
    m_toolActions << a;
  }
  m_scaleBar = new QAction(barIcon("scalebar.svg"), mtr("ids_scalebar"), this);
  m_calibration = new QAction(barIcon("calibration.svg"), mtr("ids_calibrate"), this);
  m_layer = new QAction(barIcon("layernorm.svg"), "Layer Mode", this);
  m_deleteAll = new QAction(barIcon("delete.svg"), mtr("IDD_LAYER_DELETE.tl"), this);
  m_export = new QAction(barIcon("export.svg"), mtr("ids_exportcsv"), this);
  m_export->setEnabled(false);
  m_deleteAll->setEnabled(false);

  m_unit = readOnlyCombo(this);
  m_unit->setToolTip(mtr("ids_unit"));
  m_unit->addItem(mtr("ids_pixel"));
  m_unit->addItem(mtr("ids_nm") + "(nm)");
  m_unit->addItem(mtr("ids_um") + "(" + mtr("ids_abbrum") + ")");
  m_unit->addItem(mtr("ids_mm") + "(mm)");
  m_unit->addItem(mtr("ids_cm") + "(cm)");
  m_unit->addItem(mtr("ids_m") + "(m)");
  m_unit->addItem(mtr("ids_in") + "(in)");
  m_magnify = readOnlyCombo(this);
  m_magnify->setToolTip(mtr("ids_beilv"));
  m_magnify->setFixedWidth(90);
  m_magnify->addItem("NA");

  addWidget(m_unit);
  addWidget(m_magnify);
  addSeparator();
  for (int i = 0; i < m_toolActions.size(); ++i) {
    // Sets the select tool apart from the drawing tools.
    if (i == 1) addSeparator();
    addAction(m_toolActions[i]);
  }
  addAction(m_scaleBar);
  addSeparator();
  addAction(m_calibration);
  addSeparator();
  addAction(m_layer);
  addAction(m_export);
  addSeparator();

  // Connected after the boxes are filled, since the first item added to an empty box moves its
  // index from -1 to 0 and would emit a signal during construction.
  connect(m_unit, qOverload<int>(&QComboBox::currentIndexChanged), this, &HvMeasureBar::curUnitChanged);
  connect(m_magnify, qOverload<int>(&QComboBox::currentIndexChanged), this, &HvMeasureBar::curMagnifyChanged);
  connect(m_tools, &QActionGroup::triggered, this, &HvMeasureBar::onActionClicked);
  connect(m_layer, &QAction::triggered, this, &HvMeasureBar::onLayerClicked);
  connect(m_scaleBar, &QAction::triggered, this, &HvMeasureBar::scaleBarClicked);
  connect(m_calibration, &QAction::triggered, this, &HvMeasureBar::calibrationClicked);
  connect(m_deleteAll, &QAction::triggered, this, &HvMeasureBar::deleteAllClicked);
  connect(m_export, &QAction::triggered, this, &HvMeasureBar::exportClicked);
  // The whole bar starts disabled. enableBtn and setEnable switch single actions and boxes but do
  // not lift this; that takes setEnabled(true) on the bar.
  setEnabled(false);
}

// Covers the tools, scale bar, calibration and both boxes. Layer, export and delete-all are left
// to setEnable, so the two groups can be switched separately.
void HvMeasureBar::enableBtn(bool on) {
  for (HvAction* a : m_toolActions) a->setEnabled(on);
  m_scaleBar->setEnabled(on);
  m_calibration->setEnabled(on);
  m_unit->setEnabled(on);
  m_magnify->setEnabled(on);
}

void HvMeasureBar::setEnable(bool on) {
  m_export->setEnabled(on);
  m_deleteAll->setEnabled(on);
  m_layer->setEnabled(on);
}

// Goes back to the select tool without emitting clicked. The blocker silences the group's signals
// but not its exclusive handling, so the earlier tool is still unchecked.
void HvMeasureBar::setSelectMode() {
  const QSignalBlocker block(m_tools);
  m_toolActions.first()->setChecked(true);
}

// An index out of range goes to the nearest end: with the seven units, 9 becomes 6 and -1 becomes
// 0. A change of index emits curUnitChanged, just as a user's choice does.
void HvMeasureBar::setUnitIndex(const int& index) {
  m_unit->setCurrentIndex(std::clamp(index, 0, m_unit->count() - 1));
}

void HvMeasureBar::setMagnifyIndex(const int& index) {
  m_magnify->setCurrentIndex(std::clamp(index, 0, m_magnify->count() - 1));
}

int HvMeasureBar::magnifyIndex() const { return m_magnify->currentIndex(); }

int HvMeasureBar::currentUnitIndex() const { return m_unit->currentIndex(); }

// "NA" is put back at once, so the box keeps at least one entry and the clamp in setMagnifyIndex
// has a valid upper end. Clearing moves the index to -1 and adding moves it to 0, and
// curMagnifyChanged reports both.
void HvMeasureBar::resetMagnifyItem() {
  m_magnify->clear();
  m_magnify->addItem("NA");
}

void HvMeasureBar::addCalibrations(const QList<Calibration>& list) {
  // Read before the reset, which loses the selection; -1 for no selection counts as 0.
  const int remembered = std::max(m_magnify->currentIndex(), 0);
  resetMagnifyItem();
  for (const Calibration& c : list) {
    m_magnify->addItem(c.magnification);
    // Moves towards the remembered index as entries arrive. With 2 remembered and three
    // calibrations, the index goes 1, 2, 2; with 3 remembered and one calibration, it ends at 1.
    // An empty list leaves "NA" selected.
    m_magnify->setCurrentIndex(std::min(remembered, m_magnify->count() - 1));
  }
}

// Sets the state without emitting saveWithLayer; only a click in onLayerClicked does that.
void HvMeasureBar::setWithLayer(const bool& on) {
  m_withLayer = on;
  showLayer();
}

void HvMeasureBar::showLayer() {
  m_layer->setIcon(barIcon(m_withLayer ? "layernorm.svg" : "layerburn.svg"));
  m_layer->setToolTip(m_withLayer ? "Layer Mode" : "Burn Mode");
}

// tool() is read at click time, so a tool with a menu reports the alternative picked last.
void HvMeasureBar::onActionClicked(QAction* a) { emit clicked(static_cast<HvAction*>(a)->tool()); }

void HvMeasureBar::onLayerClicked() {
  m_withLayer = !m_withLayer;
  showLayer();
  emit saveWithLayer(m_withLayer);
}
