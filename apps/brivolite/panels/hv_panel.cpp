/*
 * Builds the header bar and the frame that every panel shares, and runs their two states,
 * collapsed and docked. The bar watches itself and its two buttons through an event filter and
 * reports a release as switchHideStatus, which the panel answers by toggling its group box.
 * Docking overrides the collapsed state without erasing it, so leaving the dock brings it back.
 * Panel and bar each hold a dock flag, and the two must agree.
 */
#include "hv_panel.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "map_loader.h"

HvToolButton::HvToolButton(const QIcon& icon, const QString& text, QWidget* parent) : QToolButton(parent), kept(icon) {
  setIcon(icon);
  // A "&" in a title is text, not a mnemonic.
  setText(QString(text).replace('&', "&&"));
  setFixedWidth(300);
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setAutoRaise(true);
  // Disabled, it still swallows presses, so a click on the title never reaches the bar twice.
  setEnabled(false);
}

HvNavBar::HvNavBar(const QIcon& icon, const QString& label, QWidget* parent) : QToolBar(parent) {
  initBar(icon, label);
  setAttribute(Qt::WA_MouseTracking);
  installEventFilter(this);
}

void HvNavBar::initBar(const QIcon& icon, const QString& label) {
  row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  title = new HvToolButton(icon, label, this);
  title->installEventFilter(this);
  collapse = new QPushButton(QIcon(":/images/collapse.png"), QString(), this);
  collapse->setFlat(true);
  collapse->setStyleSheet(
      "QPushButton{border:0px;background-color: qlineargradient(spread:reflect, x1:0, y1:0, x2:0, y2:1, stop:0 "
      "rgba(90, 90, 90, 0), stop:1 rgba(50, 50, 50, 0));}");
  // The filter goes on the buttons as well as the bar, since each is the target of its own mouse
  // events.
  collapse->installEventFilter(this);
  container = new QWidget(this);
  setBarStyle(false);
  // Setting the layout moves both buttons from the bar into the container.
  container->setLayout(row);
  addWidget(container);
  setFixedHeight(32);
  setAutoFillBackground(true);
}

// takeAt() hands over the layout item, not the widget; deleting the item leaves title and collapse
// alive to be added again. Docked, the two stretches centre the title.
void HvNavBar::setBarStyle(bool dockBar) {
  while (QLayoutItem* item = row->takeAt(0)) delete item;
  if (!dockBar) {
    row->addWidget(title, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addStretch();
    row->addWidget(collapse, 0, Qt::AlignRight | Qt::AlignVCenter);
  } else {
    row->addStretch();
    row->addWidget(title, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addStretch();
  }
}

// Sees events before their targets do, so a release on the disabled title still counts. Returning
// false lets them travel on.
bool HvNavBar::eventFilter(QObject* watched, QEvent* event) {
  if (dock) return false;
  const bool release = event->type() == QEvent::MouseButtonRelease;
  if (watched == title || watched == collapse) {
    if (release) emit switchHideStatus();
  } else if (watched == this) {
    if (release) emit switchHideStatus();
    // Override cursors form a stack: Enter pushes one and Leave pops it.
    if (event->type() == QEvent::Enter) QApplication::setOverrideCursor(Qt::PointingHandCursor);
    if (event->type() == QEvent::Leave) QApplication::restoreOverrideCursor();
  }
  return false;
}

void HvNavBar::switchNavBar() { reset(!dock); }

void HvNavBar::reset(bool dockBar) {
  dock = dockBar;
  title->hideIcon(dock);
  // The docked layout omits this button, but it is still a child of the container and would stay
  // visible if not hidden.
  collapse->setVisible(!dock);
  setBarStyle(dock);
}

void HvNavBar::swithIcon(bool collapsed) {
  collapse->setIcon(QIcon(collapsed ? ":/images/expansion.png" : ":/images/collapse.png"));
}

HvPanel::HvPanel(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }

// Runs the subclass's two init methods, either of which may leave its pointer null. The bar must
// exist before the connect, and makeNavBar() must have filled m_title and m_iconPath before they
// are read at the end.
void HvPanel::initPanel() {
  initNavBar();
  if (m_pNavBar) connect(m_pNavBar, &HvNavBar::switchHideStatus, this, &HvPanel::hideGroupBox);
  initGroupBox();
  m_pLayout = new QVBoxLayout;
  if (m_pNavBar) {
    m_pNavBar->setStyleSheet(";");
    m_pLayout->addWidget(m_pNavBar);
  }
  if (m_pGroupBox) {
    m_pGroupBox->setAlignment(Qt::AlignTop);
    m_pGroupBox->setStyleSheet(";");
    m_pLayout->addWidget(m_pGroupBox);
  }
  m_pLayout->setContentsMargins(0, 0, 0, 0);
  m_pLayout->setSpacing(0);
  setLayout(m_pLayout);
  // The dark text colour would otherwise hide that a control is disabled; the title stays dark, disabled or not.
  setStyleSheet(
      "QWidget{color:rgb(38, 38, 38);} QWidget:disabled{color:rgb(150, 150, 150);} "
      "HvToolButton:disabled{color:rgb(38, 38, 38);}");
  // The dock bar reads the action's icon and text from the panel.
  setWindowTitle(m_title);
  setWindowIcon(initIcon(m_iconPath));
}

void HvPanel::makeNavBar(const char* icon, const char* titleKey, QWidget* parent) {
  m_iconPath = QString::fromLatin1(icon);
  m_title = tr_key(titleKey);
  m_pNavBar = new HvNavBar(initIcon(m_iconPath), m_title, parent);
}

// Docked panels ignore the toggle. hideStatusChanged() comes last so that overrides see the new
// state.
void HvPanel::hideGroupBox() {
  if (m_bDockMode) return;
  m_bCollapse = !m_bCollapse;
  if (m_pGroupBox) m_pGroupBox->setVisible(!m_bCollapse);
  if (m_pNavBar) m_pNavBar->swithIcon(m_bCollapse);
  hideStatusChanged();
}

// m_bCollapse is left alone: a collapsed panel opens when docked and closes again afterwards.
void HvPanel::reset(bool dock) {
  m_bDockMode = dock;
  if (m_pNavBar) m_pNavBar->reset(dock);
  if (dock) {
    if (m_pGroupBox) m_pGroupBox->show();
    setMinimumWidth(320);
  } else {
    if (m_pGroupBox) m_pGroupBox->setVisible(!m_bCollapse);
    setMaximumWidth(3000);
  }
}

// Flips the panel's flag and the bar's separately, so it relies on both being equal beforehand;
// reset() sets them to the same value.
void HvPanel::switchNavBar() {
  m_bDockMode = !m_bDockMode;
  if (m_pGroupBox) m_pGroupBox->setVisible(m_bDockMode || !m_bCollapse);
  if (m_pNavBar) m_pNavBar->switchNavBar();
  setMaximumWidth(m_bDockMode ? 320 : 3000);
}

// The header is left out, so a disabled panel can still be collapsed.
void HvPanel::setEnable(bool enable) {
  if (m_pGroupBox) m_pGroupBox->setEnabled(enable);
}

QIcon HvPanel::initIcon(const QString& path) {
  QIcon icon;
  // The title button is permanently disabled, and Qt would grey its icon; giving the same image
  // for the disabled mode prevents that.
  icon.addFile(path, QSize(), QIcon::Normal, QIcon::Off);
  icon.addFile(path, QSize(), QIcon::Disabled, QIcon::Off);
  return icon;
}
