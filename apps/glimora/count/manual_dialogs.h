// Manual counting's windows, thin over the manual-count model: the modeless dialog (1595, "IDD_COUNT_MANUAL")
// with its class list, the add dialog (1596), the name dialog of presets, and the count image's export
// options (1641). The dialog works on the image view it is attached to: clicks on the view's image add or
// erase marks, and the marks are drawn over the view's picture.
#pragma once

#include <QCursor>
#include <QPointer>

#include <vector>

#include "count/count_ids.h"
#include "count/manual_count.h"
#include "shell/resources.h"
#include "widgets/dialog.h"

class CScopeView;
class CWinApp;
class QMenu;
class QTreeWidget;

namespace count {

void RegisterManualCountResources();

class CCountManualAddDlg : public CDialog {
 public:
  CCountManualAddDlg(size_t position, CWinApp& profile, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  CountManualClass added;

 private:
  size_t position_;
  CWinApp& profile_;
};

class CManualCountExportDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CManualCountExportDlg)
 public:
  CManualCountExportDlg(int imageHeight, CWinApp& profile, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  ManualExportOptions options;

 private:
  LRESULT OnScroll(WPARAM, LPARAM);
  void OnDefaults();
  void show();
  CWinApp& profile_;
};

class CCountManualNameDlg : public CNameDlg {
 public:
  CCountManualNameDlg(WStringView initial, const std::vector<CountManualPreset>& presets, QWidget* parent = nullptr);
  void OnOK() override;

 private:
  WString initial_;
  const std::vector<CountManualPreset>& presets_;
};

// The management of the stored presets (1043, "IDD_COUNT_MANUAL_MAN"): rename and remove on a copy that
// only OK writes to the profile.
class CCountManualManDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CCountManualManDlg)
 public:
  CCountManualManDlg(CWinApp& profile, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  void Rename();
  void Remove();
  void FillList();
  QTreeWidget* list() const;
  std::vector<CountManualPreset> presets;

 private:
  int selectedRow() const;
  CWinApp& profile_;
};

class CCountManualDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CCountManualDlg)
 public:
  // Attached to the view: the dialog takes the view's class list.
  CCountManualDlg(CScopeView& view, ClassList& viewList, CWinApp& profile);
  ~CCountManualDlg() override;
  BOOL OnInitDialog() override;
  void OnCancel() override { DestroyWindow(); }
  void OnOK() override {}

  // Gives the view its classes and marks back.
  void DetachFromView();
  // Leaves its view (if another) and counts on this one with its classes: the dialog follows the active view.
  void AttachToView(CScopeView& view, ClassList& viewList);
  CScopeView* View() const { return view_; }

  void OnAdd();
  void OnDelete();
  void OnReset();
  void OnErase();
  void OnShowSequence();
  void FillClassList();
  void SavePreset();
  void LoadPreset(size_t index);
  void ManagePresets();
  void ExportToExcel();
  void ExportToClipboard();
  // The image with the marks drawn, in a new image window; false when nothing was made.
  bool ExportToImage();
  // A click on a class's colour cell: the colour pop-up under the cell (a second click closes an open one).
  void ShowColorPopup(size_t row);
  QMenu* ColorPopup() const;
  // A left click on the view's client area.
  void ClickAt(POINT client);
  // The cursors over the view: a cross with a ring to mark, an eraser in erase mode (drawn here).
  static QCursor MarkCursor();
  static QCursor EraseCursor();

  ManualCount model;
  std::vector<CountManualPreset> presets;
  QTreeWidget* list() const;
  QMenu* presetMenu() const { return presetMenu_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void buildPresetMenu();
  void hookView();
  void drawMarks(RenderTarget& rt, SolidColorBrush& brush, TextFormat* format) const;
  void followCursor(QWidget* viewport);
  QPointer<CScopeView> view_;
  ClassList* viewList_;
  CWinApp& profile_;
  QMenu* presetMenu_ = nullptr;
  QMenu* exportMenu_ = nullptr;
  QPointer<QMenu> colorPopup_;
  size_t colorRow_ = 0;
};

}  // namespace count
