// The folders pane (docking pane 22): a tree of the file system under a small tool bar. Its roots are the home
// folder, the capture folders of the profile (automatic capture, recordings), the mounted volumes and the
// file system's root; folders open as they are expanded. Selecting a folder makes the browser list it; the
// pane keeps the back and forward history, opens the browser and reaches the capture folders.
#pragma once

#include <QStandardItemModel>
#include <QWidget>

#include <optional>
#include <string>

#include "browser/browser_ids.h"
#include "browser/history.h"
#include "widgets/wnd.h"

class CScopeApp;
class CMFCToolBarEx;
class QTreeView;


class CFoldersPane : public QtWnd<QWidget> {
  GL_DECLARE_MESSAGE_MAP(CFoldersPane)
 public:
  explicit CFoldersPane(CScopeApp& app, QWidget* parent = nullptr);
  ~CFoldersPane() override;

  // The selected folder with a trailing separator, or nothing.
  std::optional<std::string> GetSelectedPath() const;
  // Selects a folder in the tree, opening the folders above it (the selection then acts as a click does);
  // false when the tree has no such folder.
  bool SelectPath(const std::string& folder);
  const browse::FolderHistory& History() const { return history_; }
  QTreeView* Tree() const { return tree_; }
  CMFCToolBarEx* ToolBar() const { return toolbar_; }
  // The automatic-capture folder of the edition ("Auto" or "Autoastro"), made when asked.
  std::optional<std::string> AutoCaptureFolder(bool create) const;
  // The capture library's recording folder, or empty.
  std::string RecordFolder() const;
  // The buttons' states and tool tips.
  void UpdateButtons();

 private:
  void OnBack();
  void OnForward();
  void OnBrowse();
  void OnGoAutoFolder();
  void OnOpenAutoFolder();
  void OnOpenRecordFolder();
  void onCurrentChanged(const QModelIndex& index);
  void onDoubleClicked(const QModelIndex& index);
  void populate(QStandardItem* item);
  QStandardItem* addFolder(QStandardItem* parent, const QString& text, const std::string& path);
  void buildRoots();

  CScopeApp& app_;
  QStandardItemModel model_;
  QTreeView* tree_;
  CMFCToolBarEx* toolbar_;
  browse::FolderHistory history_;
};

// The folders pane while it exists, else null.
CFoldersPane* TheFoldersPane();
