// Panes that hide at the frame's edge: an auto-hidden pane leaves its dock and becomes a tab on a strip
// along the edge where it was docked; pointing at the tab slides the pane out over the frame, clicking it
// also gives the pane the focus, and the pane slides back once the pointer has left it and the focus is
// elsewhere. The pin of the slid-out pane (or the pane menu's Auto Hide) docks it again where it was.
//
// The pane keeps its place among the frame's docks while it is auto-hidden (hidden there), so that the
// frame's docking state still holds it; which panes are auto-hidden, and at which edge, is saved beside it.
#pragma once

#include <QObject>
#include <QPointer>

#include <string>
#include <string_view>
#include <vector>

class CDockablePane;
class QAbstractButton;
class QFrame;
class QLabel;
class QMainWindow;
class QTimer;
class QToolBar;
class QToolButton;
class QVariantAnimation;
class QWidget;

class CAutoHideManager final : public QObject {
 public:
  // The frame's manager, made on first use and deleted with the frame.
  static CAutoHideManager& Of(QMainWindow& frame);

  // On: the pane (docked, not floating) goes to the strip of its edge. Off: it is docked again.
  void SetAutoHide(CDockablePane& pane, bool on);
  bool IsAutoHidden(const CDockablePane& pane) const;
  // Slides the pane out (activate: the focus goes into it and it stays until the focus leaves), or back in.
  void SlideOut(CDockablePane& pane, bool activate);
  void SlideIn();
  CDockablePane* SlidOut() const;

  // The pieces a person sees: the pane's tab, the strip of an edge, the slid-out panel and its pin.
  QAbstractButton* TabOf(const CDockablePane& pane) const;
  QToolBar* Strip(int dockArea) const;
  QFrame* Panel() const { return panel_; }
  QAbstractButton* Pin() const;

  // "id:area,id:area" of the auto-hidden panes; Restore applies such a text to the frame's panes.
  std::string SaveState() const;
  void RestoreState(std::string_view state);

 private:
  explicit CAutoHideManager(QMainWindow& frame);
  struct Entry {
    QPointer<CDockablePane> pane;
    int area = 0;
    QPointer<QWidget> content;
    QToolButton* tab = nullptr;
    int extent = 0;  // the width (left, right) or height (top, bottom) it slides out to
  };
  Entry* find(const CDockablePane& pane);
  const Entry* find(const CDockablePane& pane) const;
  QToolBar* strip(int area);
  void showStrips();
  void placePanel(double opened);
  void watch();

  QMainWindow& frame_;
  std::vector<Entry> entries_;
  std::vector<std::pair<int, QToolBar*>> strips_;
  QFrame* panel_ = nullptr;
  QLabel* caption_ = nullptr;
  QToolButton* pin_ = nullptr;
  QToolButton* close_ = nullptr;
  QWidget* body_ = nullptr;
  CDockablePane* out_ = nullptr;
  bool activated_ = false;
  QTimer* watch_ = nullptr;
  QVariantAnimation* slide_ = nullptr;
};
