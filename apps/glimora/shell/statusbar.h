// The main frame's status bar: its panes by id, laid out by a table of layouts that the frame switches as
// child frames of different kinds become active. Pane texts come from update handlers (the pane id routed as
// a command update) or are set directly.
#pragma once

#include <QStatusBar>

#include <map>
#include <vector>

#include "platform/cmdtarget.h"

class QLabel;
class QProgressBar;

enum class StatusLayout { Default = 0, Image = 1, Live = 2, Ser = 3, Stitch = 4, Edf = 5, Browse = 6, Thumbnail = 7, Database = 8 };

struct StatusPaneSpec {
  UINT id;
  int width96;  // at 96 DPI; 0 with stretch: takes what is left
  bool stretch = false;
  bool icon = false;
};

const std::vector<StatusPaneSpec>& StatusLayoutPanes(StatusLayout layout);

class CMFCStatusBar : public QStatusBar {
 public:
  explicit CMFCStatusBar(QWidget* parent = nullptr);
  void SetLayout(StatusLayout layout);
  StatusLayout Layout() const { return layout_; }
  std::vector<UINT> PaneIds() const;
  bool HasPane(UINT id) const { return panes_.count(id) != 0; }
  void SetPaneText(UINT id, WStringView text);
  WString PaneText(UINT id) const;
  void SetPaneIcon(UINT id, const QIcon& icon);
  bool PaneHasIcon(UINT id) const;
  // A progress bar in the pane (maximum above 0) at the value, or none.
  void SetPaneProgress(UINT id, int maximum, int value);
  bool PaneHasProgress(UINT id) const;
  // The width the database layout gives its two panes (200/1024 of the maximised screen width).
  void SetDatabasePaneWidth(int pixels) { dbWidth_ = pixels; }
  // Asks the route for every pane's text.
  void UpdatePanes(CCmdTarget& route);
  int PaneWidth(UINT id) const;

 private:
  struct Pane {
    QWidget* box;
    QLabel* text;
    QLabel* icon;
    QProgressBar* progress = nullptr;
    bool hasIcon = false;
  };
  StatusLayout layout_ = StatusLayout::Default;
  std::map<UINT, Pane> panes_;
  int dbWidth_ = 200;
};
