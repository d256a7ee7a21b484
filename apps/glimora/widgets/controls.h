// The shared controls: the colour button with its pop-up, the edit with a browse button, the list that
// copies its rows, and docking panes that dock as tabs of one another.
#pragma once

#include <QDockWidget>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <optional>
#include <vector>

#include "platform/win32.h"
#include "platform/wstr.h"
#include "widgets/wnd.h"

class QAbstractItemView;
class QMainWindow;
class QMenu;

// A list's text and background (both of its backgrounds) in the interface style's colours.
void SetListColors(QAbstractItemView* list, COLORREF text, COLORREF background);

// A colour pop-up: the automatic entry ("ids_default"), the colours in a grid of the given number of columns and
// the entry for any other colour ("ids_colorbuttonother", the colour dialog started on `current()`). `chosen`
// hears the colour picked, CColorButton::kAutomatic for the automatic entry (nothing when the colour dialog is
// cancelled); `dialogOpen` hears true before the colour dialog and false after it.
QMenu* MakeColorPopup(QWidget* parent, const std::vector<COLORREF>& colours, int columns, std::function<COLORREF()> current,
                      std::function<void(COLORREF)> chosen, std::function<void(bool)> dialogOpen = {});
// The dialog for any other colour (the one tests answer through CColorButton::SetOtherColorDialog).
std::optional<COLORREF> AskOtherColor(COLORREF current, QWidget* parent);

// A colour picker button: a pop-up with an automatic entry ("ids_default", standing for the automatic
// colour), a grid of colours in the given number of columns and an entry for any other colour
// ("ids_colorbuttonother"). The colour reads 0xFFFFFFFF (-1) while the automatic entry is chosen. A choice
// sends BN_CLICKED with the button's id to the window above it.
class CColorButton : public QToolButton {
 public:
  static constexpr COLORREF kAutomatic = 0xFFFFFFFFu;
  CColorButton(COLORREF automatic, int columns, QWidget* parent = nullptr);
  void SetColor(COLORREF c);
  COLORREF GetColor() const { return color_; }
  // The colour to draw with: the automatic colour while the automatic entry is chosen.
  COLORREF EffectiveColor() const { return color_ == kAutomatic ? automatic_ : color_; }
  COLORREF AutomaticColor() const { return automatic_; }
  // The choices of the pop-up, as a person makes them.
  void ChooseAutomatic();
  void ChooseColor(COLORREF c);
  void ChooseOther();
  // The dialog behind "other colours" (tests answer it): the colour chosen, or nothing.
  static void SetOtherColorDialog(std::function<std::optional<COLORREF>(COLORREF current)> d);
  const std::vector<COLORREF>& Palette() const { return palette_; }

 private:
  void notifyParent();
  void repaintSwatch();
  COLORREF automatic_;
  COLORREF color_ = kAutomatic;
  std::vector<COLORREF> palette_;
};

// An edit with a browse button: as a file browser (default extension and filter) or a folder browser; the
// chosen path replaces the text.
class CMFCEditBrowseCtrlEx : public QLineEdit {
 public:
  explicit CMFCEditBrowseCtrlEx(QWidget* parent = nullptr);
  void EnableFileBrowseButton(WStringView defaultExt = {}, WStringView filter = {});
  void EnableFolderBrowseButton();
  // What the browse button does.
  void Browse();
  bool IsFolderBrowser() const { return folder_; }

 private:
  bool folder_ = false;
  bool enabled_ = false;
  WString ext_, filter_;
};

// A report list whose Ctrl+C copies the texts of the selected rows (all rows when none is selected): cells
// joined by a tab, rows by CR LF, without the header.
class CListCtrlCy : public QTreeWidget {
 public:
  explicit CListCtrlCy(QWidget* parent = nullptr);
  int InsertColumn(int index, WStringView heading, int width);
  int InsertItem(int row, WStringView text);
  void SetItemText(int row, int column, WStringView text);
  WString GetItemText(int row, int column) const;
  int GetItemCount() const { return topLevelItemCount(); }
  void DeleteAllItems() { clear(); }
  // The copy: false when the list has no columns or nothing was copied.
  bool CopyToClipboard();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

// A docking pane with its id; panes dock as tabs of one another (AttachToTabWnd).
class CDockablePane : public QtWnd<QDockWidget> {
 public:
  CDockablePane(int id, WStringView caption, QWidget* parent = nullptr);
  int PaneId() const { return GetDlgCtrlID(); }
  // Docks this pane as a tab of the host pane's tab group and shows it.
  void AttachToTabWnd(CDockablePane* host, QMainWindow* frame, bool activate = true);
  // Shows or hides the pane; an auto-hidden one slides out (activate: with the focus) or back in.
  void ShowPane(bool show, bool activate);
  // Shown docked or floating, or waiting auto-hidden at the frame's edge.
  bool IsShown() const;
  bool IsAutoHidden() const;
  // The pane menu as the framework makes it: Floating, Docking, Tabbed Document, Auto Hide, Hide, checked and
  // enabled by the pane's state (Auto Hide for a pane docked in a frame or auto-hidden).
  QMenu* MakePaneMenu(QWidget* parent);
  // The pane menu at a point of the screen, as a right click on the caption shows it (nothing when the pane
  // leaves its caption's menu to the frame).
  void ShowPaneMenu(QPoint globalPos);

 protected:
  // Before the pane menu is shown (a right click on the caption); false: no pane menu, the frame's own.
  virtual bool OnShowControlBarMenu(QMenu& menu);
  void contextMenuEvent(QContextMenuEvent* e) override;
};

// An up-down control beside an edit: its arrows step the edit's number within the range (a text that is no
// number steps from the minimum); typing in the edit stays free.
QWidget* UpDownControl(QWidget* parent, QLineEdit* buddy, int minimum, int maximum);

// The pane menu without its tabbed-document entry, and outside English its texts translated ("ids_pane...",
// each only when it has a translation), every item keeping its action and states.
void LocalizePaneMenu(QMenu& menu);
