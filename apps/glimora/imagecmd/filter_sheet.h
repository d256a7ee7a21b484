// The filter sheet of the image view: four pages (image enhance, edge enhance, morphological, kernel) that
// filter the view's image in place with the engine. The first three show a sample of the image filtered with
// their settings; every Apply filters with the page that is shown, records one undo step and can be taken
// back with the sheet's Undo button while the sheet is open.
#pragma once

#include <functional>
#include <memory>

#include <QWidget>

#include "imagecmd/filter_model.h"
#include "imagecmd/kernel_list.h"
#include "widgets/propsheet.h"

class CScopeView;

namespace imagecmd {

class CFilterSheet;

// A window-sized piece of the image filtered by its page; dragged with the mouse to show another piece.
class CFilterSample : public QWidget {
 public:
  CFilterSample(CFilterSheet* sheet, int page);
  SampleOrigin origin;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  CFilterSheet* sheet_;
  int page_;
  QPoint start_;
  bool dragging_ = false;
};

class CFilterPage : public CPropertyPage {
 public:
  CFilterPage(CFilterSheet* sheet, int index, int templateId, WStringView title);
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  BOOL OnApply() override;
  int index() const { return index_; }
  // The page's members from its controls and stored; the sample follows.
  void Changed();
  CFilterSheet* filterSheet() const { return sheet_; }

 protected:
  virtual void exchange(bool save) = 0;
  virtual void save() = 0;
  virtual void updateControls() {}
  void redrawSample();
  int spin(int id) const;
  void setSpin(int id, int value);
  void show(std::initializer_list<int> ids, bool on);
  SharedFilterValues shared_;

 private:
  CFilterSheet* sheet_;
  int index_;
};

class CEnhancePage final : public CFilterPage {
  GL_DECLARE_MESSAGE_MAP(CEnhancePage)
 public:
  explicit CEnhancePage(CFilterSheet* sheet);
  EnhanceValues values;

 protected:
  void exchange(bool save) override;
  void save() override;
  void updateControls() override;
};

class CEdgePage final : public CFilterPage {
  GL_DECLARE_MESSAGE_MAP(CEdgePage)
 public:
  explicit CEdgePage(CFilterSheet* sheet);
  EdgeValues values;

 protected:
  void exchange(bool save) override;
  void save() override;
  void updateControls() override;
};

class CMorPage final : public CFilterPage {
  GL_DECLARE_MESSAGE_MAP(CMorPage)
 public:
  explicit CMorPage(CFilterSheet* sheet);
  MorValues values;

 protected:
  void exchange(bool save) override;
  void save() override;
  void updateControls() override;
};

class CKerPage final : public CFilterPage {
  GL_DECLARE_MESSAGE_MAP(CKerPage)
 public:
  explicit CKerPage(CFilterSheet* sheet);
  BOOL OnInitDialog() override;
  KernelValues values;
  KernelLists& lists() { return lists_; }
  // The list box from the current kind's list, its selection shown.
  void FillList();
  void OnKind();
  void OnSelChange();
  void OnEdit();
  void OnNew();
  void OnDelete();
  // Writes both kernel files; a file that cannot be written is reported.
  void SaveKernels();

 protected:
  void exchange(bool save) override;
  void save() override;
  void updateControls() override;

 private:
  void edit(const KERNAL* k);
  KernelLists lists_;
};

// The four pages, held in a base of the sheet so that they outlive the sheet's own widgets (a property
// sheet lets go of its pages when it is destroyed).
struct FilterPageSet {
  explicit FilterPageSet(CFilterSheet* sheet) : enhance(sheet), edge(sheet), mor(sheet), kernel(sheet) {}
  CEnhancePage enhance;
  CEdgePage edge;
  CMorPage mor;
  CKerPage kernel;
};

class CFilterSheet final : public FilterPageSet, public CPropertySheet {
 public:
  CFilterSheet(void** slot, std::function<void()> refresh, CScopeView* view, QWidget* parent = nullptr);
  ~CFilterSheet() override;

  // Runs the sheet from the page last shown; the Undo button is added first.
  INT_PTR Run();
  void* image() const { return slot_ ? *slot_ : nullptr; }
  void** slot() const { return slot_; }
  // Filters the view's image with the page; the colour-bits offer for images other than 8 and 24 bits.
  bool ApplyCurrentFilter(CFilterPage& page);
  // Takes the last applied step back.
  void OnUndo();
  int AppliedSteps() const { return applied_; }
  void Refresh() {
    if (refresh_) refresh_();
  }

 private:
  void** slot_;
  std::function<void()> refresh_;
  CScopeView* view_;
  int applied_ = 0;
  QWidget* undo_ = nullptr;
};

void RegisterFilterSheetTemplates();

}  // namespace imagecmd
