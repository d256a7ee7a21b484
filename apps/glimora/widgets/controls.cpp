/*
 * Builds the shared Qt controls behind Windows-style calls: colour pop-up and button, browse edit,
 * copying list, docking pane and up-down arrows. A pick in the colour button's pop-up runs through
 * its Choose methods, which set the colour, repaint the swatch and send WM_COMMAND to the window
 * above. A pane's visibility goes through the frame's CAutoHideManager while the pane is
 * auto-hidden, and through plain Qt otherwise. The pane menu is built by position, and
 * LocalizePaneMenu relies on that order. The replacement for the colour dialog is one setting for
 * the whole process.
 */
#include "widgets/controls.h"

#include <QAction>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

#include "i18n/i18n.h"
#include "platform/clipboard.h"
#include "platform/display_list.h"
#include "platform/dpi.h"
#include "widgets/autohide.h"
#include "widgets/filedlg.h"

namespace {

QColor qcolor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF colorref(const QColor& q) {
  return RGB(static_cast<unsigned>(q.red()), static_cast<unsigned>(q.green()), static_cast<unsigned>(q.blue()));
}

// While this is set it answers in place of the real colour dialog, for every button and pop-up.
std::function<std::optional<COLORREF>(COLORREF)> g_otherDialog;

}  // namespace

CColorButton::CColorButton(COLORREF automatic, int columns, QWidget* parent) : QToolButton(parent), automatic_(automatic) {
  setPopupMode(QToolButton::InstantPopup);
  // The colours of the grid: greys, then the six hues at four strengths.
  palette_ = {RGB(0, 0, 0), RGB(64, 64, 64), RGB(128, 128, 128), RGB(192, 192, 192), RGB(255, 255, 255)};
  const COLORREF hues[] = {RGB(255, 0, 0), RGB(255, 128, 0), RGB(255, 255, 0), RGB(0, 255, 0),
                           RGB(0, 255, 255), RGB(0, 0, 255), RGB(128, 0, 255), RGB(255, 0, 255)};
  for (COLORREF h : hues) palette_.push_back(h);
  // Halves each component, so (255, 128, 0) gives (127, 64, 0). Five greys and eight hues at two
  // strengths make 21 colours: in 8 columns, two full rows and one of five.
  for (COLORREF h : hues) palette_.push_back(RGB(GetRValue(h) / 2, GetGValue(h) / 2, GetBValue(h) / 2));
  // The current colour is passed as a function, so the dialog starts on the colour in force when
  // it opens, not on the one at construction.
  setMenu(MakeColorPopup(this, palette_, columns, [this] { return EffectiveColor(); }, [this](COLORREF c) {
    if (c == kAutomatic) ChooseAutomatic();
    else ChooseColor(c);
  }));
  repaintSwatch();
}

// The menu belongs to `parent`, which the last entry also uses as the dialog's parent. All
// connections have the menu as context and end with it.
QMenu* MakeColorPopup(QWidget* parent, const std::vector<COLORREF>& colours, int columns, std::function<COLORREF()> current,
                      std::function<void(COLORREF)> chosen, std::function<void(bool)> dialogOpen) {
  auto* menu = new QMenu(parent);
  QAction* autoEntry = menu->addAction(WToQt(i18n_string("ids_default")));
  QObject::connect(autoEntry, &QAction::triggered, menu, [chosen] { chosen(CColorButton::kAutomatic); });
  auto* grid = new QWidget(menu);
  auto* layout = new QGridLayout(grid);
  layout->setSpacing(2);
  // Also keeps the division below from dividing by zero.
  const int cols = columns > 0 ? columns : 8;
  const int cell = ScaleX(16);
  for (size_t i = 0; i < colours.size(); ++i) {
    auto* b = new QPushButton(grid);
    b->setFixedSize(cell, cell);
    b->setStyleSheet(QString("background-color: %1; border: 1px solid #808080;").arg(qcolor(colours[i]).name()));
    const COLORREF c = colours[i];
    QObject::connect(b, &QPushButton::clicked, menu, [menu, chosen, c] {
      // A push button inside a menu does not close it by itself, so the menu is closed before the
      // choice is reported.
      menu->close();
      chosen(c);
    });
    // Fills row by row: in 8 columns, index 10 lands in row 1, column 2.
    layout->addWidget(b, static_cast<int>(i) / cols, static_cast<int>(i) % cols);
  }
  // A menu holds actions, not widgets; the widget action wraps the grid and takes ownership of it.
  auto* holder = new QWidgetAction(menu);
  holder->setDefaultWidget(grid);
  menu->addAction(holder);
  QAction* other = menu->addAction(WToQt(i18n_string("ids_colorbuttonother")));
  QObject::connect(other, &QAction::triggered, menu, [parent, current, chosen, dialogOpen] {
    if (dialogOpen) dialogOpen(true);
    const std::optional<COLORREF> c = AskOtherColor(current(), parent);
    // Reported after a cancelled dialog too, and before `chosen` hears the colour, so each true is
    // followed by its false.
    if (dialogOpen) dialogOpen(false);
    if (c) chosen(*c);
  });
  return menu;
}

std::optional<COLORREF> AskOtherColor(COLORREF current, QWidget* parent) {
  if (g_otherDialog) return g_otherDialog(current);
  const QColor q = QColorDialog::getColor(qcolor(current), parent);
  // Qt reports a cancelled dialog as an invalid colour.
  if (!q.isValid()) return std::nullopt;
  return colorref(q);
}

void CColorButton::SetOtherColorDialog(std::function<std::optional<COLORREF>(COLORREF)> d) { g_otherDialog = std::move(d); }

// Sends no command, so a program can set the colour without its own handler being called; the
// Choose methods are the ones that notify.
void CColorButton::SetColor(COLORREF c) {
  color_ = c;
  repaintSwatch();
}

void CColorButton::repaintSwatch() {
  const int w = ScaleX(28), h = ScaleY(14);
  QPixmap pm(w, h);
  pm.fill(qcolor(EffectiveColor()));
  QPainter p(&pm);
  p.setPen(Qt::gray);
  // A one-pixel outline covers one pixel more than the size given, hence the -1 to keep the right
  // and bottom edges inside the pixmap.
  p.drawRect(0, 0, w - 1, h - 1);
  p.end();
  setIcon(QIcon(pm));
  setIconSize(QSize(w, h));
  setToolTip(color_ == kAutomatic ? WToQt(i18n_string("ids_default")) : qcolor(color_).name());
}

// Looks for the owner from the parent upwards; without a window there, nothing is sent. The id
// fills the low word and the notification code the high word, so id 1300 arrives as wParam 1300.
void CColorButton::notifyParent() {
  const int id = ControlId(this);
  if (CWnd* owner = WndAtOrAbove(parentWidget()))
    ::SendMessage(owner->m_hWnd, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), 0 /* BN_CLICKED */), 0);  // forwards
}

void CColorButton::ChooseAutomatic() {
  SetColor(kAutomatic);
  notifyParent();
}

void CColorButton::ChooseColor(COLORREF c) {
  SetColor(c);
  notifyParent();
}

// A cancelled dialog changes no colour and sends no command.
void CColorButton::ChooseOther() {
  if (const std::optional<COLORREF> chosen = AskOtherColor(EffectiveColor(), this)) ChooseColor(*chosen);
}

CMFCEditBrowseCtrlEx::CMFCEditBrowseCtrlEx(QWidget* parent) : QLineEdit(parent) {}

void CMFCEditBrowseCtrlEx::EnableFileBrowseButton(WStringView defaultExt, WStringView filter) {
  folder_ = false;
  ext_ = WString(defaultExt);
  filter_ = WString(filter);
  // Later calls only replace the extension and the filter; a second button is never added.
  if (!enabled_) {
    enabled_ = true;
    // Without an icon theme (a bare desktop) the theme's icon is empty and the button would not show.
    QAction* a = addAction(QIcon::fromTheme("document-open", style()->standardIcon(QStyle::SP_DirOpenIcon)),
                           QLineEdit::TrailingPosition);
    a->setText("...");
    connect(a, &QAction::triggered, this, [this] { Browse(); });
  }
}

void CMFCEditBrowseCtrlEx::EnableFolderBrowseButton() {
  EnableFileBrowseButton();
  // Must follow the call above, which sets the flag to false. That call also empties the extension
  // and the filter.
  folder_ = true;
}

// The dialog starts from the text in the edit, and cancelling leaves that text alone. Of several
// files the first is taken, completed with the default extension: "/tmp/script" with "lua" becomes
// "/tmp/script.lua".
void CMFCEditBrowseCtrlEx::Browse() {
  FileDialogRequest r;
  r.initialPath = QtToW(text());
  r.defaultExt = ext_;
  r.filter = filter_;
  if (folder_) {
    if (auto f = FileDialogs().Folder(this, r)) setText(WToQt(*f));
  } else {
    auto files = FileDialogs().Open(this, r);
    if (!files.empty()) setText(WToQt(WithDefaultExtension(files.front(), ext_)));
  }
}

CListCtrlCy::CListCtrlCy(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setUniformRowHeights(true);
  // A QTreeWidget starts with one column; taking it away lets InsertColumn count from zero.
  setColumnCount(0);
  setHeaderLabels({});
}

// Rebuilds the whole heading list with the new one in place. The index is clamped, so 5 in a list
// of two columns becomes 2, and the index really used is returned. Rows keep their texts by column
// number, so insert the columns before filling rows.
int CListCtrlCy::InsertColumn(int index, WStringView heading, int width) {
  QStringList labels;
  QTreeWidgetItem* h = headerItem();
  for (int i = 0; i < columnCount(); ++i) labels << h->text(i);
  index = std::clamp(index, 0, static_cast<int>(labels.size()));
  labels.insert(index, WToQt(heading));
  setColumnCount(static_cast<int>(labels.size()));
  setHeaderLabels(labels);
  setColumnWidth(index, width);
  return index;
}

// Row 9 in a list of three rows is added as row 3; use the returned row for SetItemText.
int CListCtrlCy::InsertItem(int row, WStringView text) {
  auto* item = new QTreeWidgetItem();
  item->setText(0, WToQt(text));
  row = std::clamp(row, 0, topLevelItemCount());
  insertTopLevelItem(row, item);
  return row;
}

// A row out of range is ignored here and reads as an empty text in GetItemText.
void CListCtrlCy::SetItemText(int row, int column, WStringView text) {
  if (QTreeWidgetItem* item = topLevelItem(row)) item->setText(column, WToQt(text));
}

WString CListCtrlCy::GetItemText(int row, int column) const {
  QTreeWidgetItem* item = topLevelItem(row);
  return item ? QtToW(item->text(column)) : WString();
}

bool CListCtrlCy::CopyToClipboard() {
  const int columns = columnCount();
  if (columns <= 0) return false;
  bool any = false;
  // Settles first whether anything is selected, since that decides if unselected rows are skipped.
  // Rows are copied in list order, whatever the order of selection.
  for (int r = 0; r < topLevelItemCount() && !any; ++r) any = topLevelItem(r)->isSelected();
  WString text;
  int rows = 0;
  for (int r = 0; r < topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = topLevelItem(r);
    if (any && !item->isSelected()) continue;
    for (int c = 0; c < columns; ++c) {
      if (c) text += u'\t';
      text += QtToW(item->text(c));
    }
    text += u"\r\n";
    ++rows;
  }
  if (!rows) return false;
  return Clipboard().SetText(text);
}

void CListCtrlCy::keyPressEvent(QKeyEvent* e) {
  if (e->matches(QKeySequence::Copy)) {
    // The key counts as handled even when nothing was copied; otherwise the base class would do
    // its own copy of the current cell.
    CopyToClipboard();
    e->accept();
    return;
  }
  QTreeWidget::keyPressEvent(e);
}

CDockablePane::CDockablePane(int id, WStringView caption, QWidget* parent) : QtWnd<QDockWidget>(WToQt(caption), parent) {
  SetDlgCtrlID(id);
  // QMainWindow saves and restores its layout by object name ("pane10" for id 10), so ids must
  // differ within a frame.
  setObjectName(QString("pane%1").arg(id));
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
}

void CDockablePane::AttachToTabWnd(CDockablePane* host, QMainWindow* frame, bool activate) {
  if (!host || !frame) return;
  frame->tabifyDockWidget(host, this);
  ShowPane(true, activate);
}

namespace {
// A dock widget stays a child of its main window while floating, so this finds the frame then too;
// null when the parent is no main window.
QMainWindow* frameOf(const QDockWidget& pane) { return qobject_cast<QMainWindow*>(pane.parentWidget()); }
}  // namespace

// True only when there is a frame, which is what lets ShowPane use frameOf without a null check.
bool CDockablePane::IsAutoHidden() const {
  QMainWindow* frame = frameOf(*this);
  return frame && CAutoHideManager::Of(*frame).IsAutoHidden(*this);
}

bool CDockablePane::IsShown() const { return isVisible() || IsAutoHidden(); }

void CDockablePane::ShowPane(bool show, bool activate) {
  if (IsAutoHidden()) {
    CAutoHideManager& m = CAutoHideManager::Of(*frameOf(*this));
    if (show) m.SlideOut(*this, activate);
    else if (m.SlidOut() == this) m.SlideIn();
    return;
  }
  setVisible(show);
  if (!show || !activate) return;
  // Brings the pane to the front of its tab group.
  raise();
  // A floating pane is a window of its own: in front of the main frame, where the user can reach it.
  if (isFloating()) activateWindow();
}

// LocalizePaneMenu finds the entries by position, so a change of order or number here has to be
// made there too.
QMenu* CDockablePane::MakePaneMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  QAction* floating = menu->addAction(QStringLiteral("Floating"), this, [this] { setFloating(true); });
  QAction* docking = menu->addAction(QStringLiteral("Docking"), this, [this] { setFloating(false); });
  QAction* tabbed = menu->addAction(QStringLiteral("Tabbed Document"));
  QAction* autoHide = menu->addAction(QStringLiteral("Auto Hide"));
  menu->addAction(QStringLiteral("Hide"), this, [this] { hide(); });
  for (QAction* a : {floating, docking}) a->setCheckable(true);
  floating->setChecked(isFloating());
  docking->setChecked(!isFloating());
  floating->setEnabled(features() & QDockWidget::DockWidgetFloatable);
  tabbed->setEnabled(false);
  QMainWindow* frame = frameOf(*this);
  const bool hidden = IsAutoHidden();
  autoHide->setCheckable(true);
  autoHide->setChecked(hidden);
  autoHide->setEnabled(frame && (hidden || (!isFloating() && frame->dockWidgetArea(this) != Qt::NoDockWidgetArea)));
  // Toggles away from the state the pane had when the menu was built, so build a new menu for each
  // showing.
  connect(autoHide, &QAction::triggered, this, [this, hidden] {
    if (QMainWindow* f = frameOf(*this)) CAutoHideManager::Of(*f).SetAutoHide(*this, !hidden);
  });
  // Overrides the states set above: an auto-hidden pane can be neither floated nor docked from the
  // menu.
  if (hidden) {
    floating->setEnabled(false);
    docking->setEnabled(false);
  }
  return menu;
}

// By default a pane leaves its caption's menu to the frame. An override may change the menu it is
// given and returns true to have it shown.
bool CDockablePane::OnShowControlBarMenu(QMenu&) { return false; }

void CDockablePane::ShowPaneMenu(QPoint globalPos) {
  QMenu* menu = MakePaneMenu(this);
  // popup returns at once, so the menu has to delete itself on closing. A refused menu is never
  // shown and is deleted by hand below.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  if (!OnShowControlBarMenu(*menu)) {
    delete menu;
    return;
  }
  menu->popup(globalPos);
}

void CDockablePane::contextMenuEvent(QContextMenuEvent* e) {
  const QWidget* body = widget();
  // Both are in the pane's coordinates. A click on the contents is passed on; only the rest of the
  // pane, such as the caption, goes further.
  if (body && body->geometry().contains(e->pos())) {
    e->ignore();
    return;
  }
  // The hook runs twice for a click: here with an empty throwaway menu, just for its answer, then
  // in ShowPaneMenu with the real one. An override must therefore cope with a menu without
  // entries.
  QMenu probe;
  if (!OnShowControlBarMenu(probe)) {
    e->ignore();  // the frame's menu
    return;
  }
  e->accept();
  ShowPaneMenu(e->globalPos());
}

// Expects a menu fresh from MakePaneMenu and may run once on it: a second run would take out Auto
// Hide, which has moved to position 2.
void LocalizePaneMenu(QMenu& menu) {
  QList<QAction*> items = menu.actions();
  if (items.size() > 2) {
    menu.removeAction(items[2]);
    delete items[2];
    // Keeps the list in step with the menu, so that entry i matches keys[i] below.
    items.removeAt(2);
  }
  const char* lang = i18n_language();
  if (lang && std::string_view(lang) == "en") return;
  const char* keys[] = {"ids_panefloating", "ids_panedocking", "ids_paneautohide", "ids_panehide"};
  for (int i = 0; i < 4 && i < items.size(); ++i) {
    const char16_t* t = i18n_has(keys[i]) ? i18n_string(keys[i]) : nullptr;
    if (t && *t) items[i]->setText(WToQt(t));
  }
}

void SetListColors(QAbstractItemView* list, COLORREF text, COLORREF background) {
  if (!list) return;
  QPalette p = list->palette();
  p.setColor(QPalette::Text, QColorOf(text));
  p.setColor(QPalette::Base, QColorOf(background));
  p.setColor(QPalette::AlternateBase, QColorOf(background));
  list->setPalette(p);
}

// The buddy must not be null. It is the context of the connections, so the arrows do nothing once
// it is gone.
QWidget* UpDownControl(QWidget* parent, QLineEdit* buddy, int minimum, int maximum) {
  auto* w = new QWidget(parent);
  auto* box = new QVBoxLayout(w);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  for (const int step : {1, -1}) {
    auto* b = new QToolButton(w);
    b->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
    b->setAutoRepeat(true);
    b->setFixedSize(ScaleX(16), ScaleY(11));
    QObject::connect(b, &QToolButton::clicked, buddy, [buddy, step, minimum, maximum] {
      bool ok = false;
      const int v = buddy->text().trimmed().toInt(&ok);
      // In a range of 1 to 10, "10" stepped up stays 10, "50" stepped down becomes 10, and "abc"
      // gives 1, the minimum itself, for either arrow.
      buddy->setText(QString::number(std::clamp(ok ? v + step : minimum, minimum, maximum)));
    });
    box->addWidget(b);
  }
  return w;
}
