// The counting options dialog (481, "IDD_COUNT_OPTIONS") and the modeless result list (489,
// "IDD_COUNT_RESULT"), thin over the counting rules.
#pragma once

#include <QPointer>

#include <functional>

#include "count/count_result.h"
#include "count/count_settings.h"
#include "widgets/dialog.h"

class CColorButton;
class CWinApp;
class QTreeWidget;

namespace count {

void RegisterCountResources();

class CCountOptionsDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CCountOptionsDlg)
 public:
  // A new count: every setting from "CountOptions".
  CCountOptionsDlg(double resolution, CWinApp& profile, QWidget* parent = nullptr);
  // Edit mode on settings a count holds: OK stays disabled until something changes.
  CCountOptionsDlg(double resolution, const OutlineSettings& outline, const CountSettings& settings, CWinApp& profile,
                   QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;

  OutlineSettings outline;
  CountSettings settings;

 private:
  void OnChange();
  void OnStyle();
  void OnMethod();
  void OnArea();
  void OnPerimeter();
  UnitScale scale() const;
  CColorButton* colorButton(int id) const;
  bool edit_ = false;
  double resolution_;
  CWinApp& profile_;
};

// The objects of a count as a list with an average row; selecting rows hands their numbers to the view, a
// header click sorts, Export writes the list and the image into a new workbook.
class CCountResultDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CCountResultDlg)
 public:
  CCountResultDlg(ResultTable table, const void* image, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override { DestroyWindow(); }
  void OnCancel() override { DestroyWindow(); }

  // New records after a new count of the same window.
  void SetResults(const void* image, std::vector<SegmResult> records, int approximation);
  // Rebuilds the rows (the length unit changed).
  void Refill();
  void ExportToExcel();
  const ResultTable& table() const { return table_; }
  QTreeWidget* list() const;

  // The object numbers of the selected rows (the average row left out), in list order.
  std::function<void(const std::vector<int>&)> onSelection;

 private:
  void buildColumns();
  void onSelectionChanged();
  ResultTable table_;
  const void* image_;
  bool refilling_ = false;
};

// The unit of the tables: the current length unit's ratio and the measurement decimals.
double CurrentUnitRatio();
int CurrentDecimals();

}  // namespace count
