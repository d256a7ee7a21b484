// The measurement defaults option sheet: the general options, the angle unit and the per-type drawing
// defaults, each page on copies until the sheet applies it.
#pragma once

#include "props/drawdefaults.h"
#include "props/unitpage.h"
#include "table/config_dialogs.h"
#include "widgets/propgrid.h"
#include "widgets/propsheet.h"

namespace props {

constexpr int kDlgGeneral = 534, kDlgAunit = 532, kDlgProp = 546;
void RegisterOptionSheetTemplates();

class CGeneralPage final : public CPropertyPage {
  GL_DECLARE_MESSAGE_MAP(CGeneralPage)
 public:
  CGeneralPage();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnApply() override;
  int decimals, fontSize, drawSizeUnit, labelName, autoName, hideMoving;
  COLORREF labelColor;

 private:
  void OnChange() { SetModified(); }
};

class CAunitPage final : public CPropertyPage {
  GL_DECLARE_MESSAGE_MAP(CAunitPage)
 public:
  CAunitPage();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnApply() override;
  int unit, showAll;

 private:
  void OnChange() { SetModified(); }
};

class CPropPage final : public CPropertyPage {
  GL_DECLARE_MESSAGE_MAP(CPropPage)
 public:
  CPropPage();
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  void OnDefaults();
  grid::PropertyGridItems& Items() { return items_; }
  grid::CPropertyGridCtrl* Grid() const { return grid_; }

 private:
  grid::PropertyGridItems items_;
  grid::CPropertyGridCtrl* grid_ = nullptr;
};

// The sheet's pages; they must outlive the sheet, which takes them out of its window when it goes.
struct DefOptionPages {
  CGeneralPage general;
  CUnitPage length;
  CAunitPage angle;
  table::CMeasureListPage list;
  CPropPage object;
};

class CDefOptionSheet final : public CPropertySheet {
 public:
  CDefOptionSheet(DefOptionPages& pages, int startPage, QWidget* parent = nullptr);
};

// Page 0 general, 1 length units, 2 angle unit, 3 measurement list, 4 drawing defaults (others open the
// first). Runs the sheet; true when it ended with OK (the views are refreshed then).
bool ShowMeasureDefaults(int startPage, QWidget* parent = nullptr);

}  // namespace props
