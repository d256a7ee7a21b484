// The kernel editor: name, grid size, anchor cell, boost and a grid of cell values; OK stores the kernel at
// its sorted place in the page's list (asking before it replaces one of the same name). The fill dialog
// gives every cell one value.
#pragma once

#include <vector>

#include "imagecmd/kernel_list.h"
#include "widgets/dialog.h"

class QGridLayout;
class QLineEdit;

namespace imagecmd {

class CKerStructDlg final : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CKerStructDlg)
 public:
  // kernel: the one edited, null for a new kernel (3 × 3, anchor in the middle).
  CKerStructDlg(KernelLists& lists, int kind, const KERNAL* kernel, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;

  // The grid rebuilt at the size, every cell showing the value; the anchor stays inside it.
  void BuildGrid(int width, int height, int fill);
  void SetAnchorCell(int x, int y);
  // True when the dialog may close (the kernel stored, or nothing to store).
  bool StoreKernel();
  void OnFill();
  std::vector<int> Cells() const;
  QLineEdit* Cell(int index) const;
  int CellCount() const { return static_cast<int>(cells_.size()); }
  bool modified = false;

 private:
  void sizeChanged();
  void offsetChanged();
  KernelLists& lists_;
  int kind_;
  KERNAL start_;
  bool editing_;
  std::vector<QLineEdit*> cells_;
  QGridLayout* grid_ = nullptr;
  int anchorX_ = 1, anchorY_ = 1;
  bool building_ = false;
};

// One value for every cell, 0..100 (1 at the start).
class CFillDialog final : public CDialog {
 public:
  explicit CFillDialog(QWidget* parent = nullptr);
  int Value = 1;
  void DoDataExchange(CDataExchange* dx) override;
};

void RegisterKernelEditorTemplates();

}  // namespace imagecmd
