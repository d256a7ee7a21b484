// The collapsible sub-panel of the camera column: a header bar (icon, title, collapse button) over a group
// box of controls. A header click collapses or expands the box; in dock-bar mode the panel shows alone
// beside the dock bar, always expanded, with a centred title and no collapse button.
#pragma once

#include <QIcon>
#include <QString>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

class HvToolButton : public QToolButton {
  Q_OBJECT
 public:
  HvToolButton(const QIcon& icon, const QString& text, QWidget* parent);
  void hideIcon(bool hide) { setIcon(hide ? QIcon() : kept); }

 private:
  QIcon kept;
};

class HvNavBar : public QToolBar {
  Q_OBJECT
 public:
  HvNavBar(const QIcon& icon, const QString& label, QWidget* parent);
  void setBarStyle(bool dock);
  void switchNavBar();
  void reset(bool dock);
  void swithIcon(bool collapsed);
  bool dockMode() const { return dock; }
  HvToolButton* titleButton() const { return title; }
  QPushButton* collapseButton() const { return collapse; }

 signals:
  void switchHideStatus();

 public slots:
  void initBar(const QIcon& icon, const QString& label);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* container = nullptr;
  QHBoxLayout* row = nullptr;
  HvToolButton* title = nullptr;
  QPushButton* collapse = nullptr;
  bool dock = false;
};

class HvPanel : public QWidget {
  Q_OBJECT
 public:
  explicit HvPanel(QWidget* parent = nullptr);

  virtual bool isCollapse() const { return m_bCollapse; }
  virtual void initNavBar() = 0;
  virtual void initGroupBox() = 0;
  virtual void hideStatusChanged() {}

  void changePanelStatus() { hideGroupBox(); }
  void reset(bool dock);
  void switchNavBar();
  void setEnable(bool enable);
  static QIcon initIcon(const QString& path);
  bool dockMode() const { return m_bDockMode; }
  HvNavBar* navBar() const { return m_pNavBar; }
  QGroupBox* groupBox() const { return m_pGroupBox; }

  QString m_iconPath;
  QString m_title;

 public slots:
  void hideGroupBox();

 protected:
  // The last step of every concrete constructor.
  void initPanel();
  // The usual header: the panel's icon and the translation of its title key.
  void makeNavBar(const char* icon, const char* titleKey, QWidget* parent);

  HvNavBar* m_pNavBar = nullptr;
  QGroupBox* m_pGroupBox = nullptr;
  QVBoxLayout* m_pLayout = nullptr;
  bool m_bCollapse = false;
  bool m_bDockMode = false;
};
