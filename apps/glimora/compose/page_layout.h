// The page layout sheet (CMosaicSheet): "Image List" chooses the images, "Parameters" the grid, spacing,
// texts, font and page size; Apply (or OK with changes) draws every page and opens it as a new image window.
#pragma once

#include <QFont>

#include <functional>
#include <optional>

#include "compose/edf_sheet.h"
#include "compose/page_layout_render.h"

class CScopeApp;
class CScopeView;

namespace compose {

class CMosaicSheet;

class CPageImgList : public CPropertyPage {
 public:
  explicit CPageImgList(CMosaicSheet& sheet);
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  ImagePageLists lists;

 private:
  void changed(bool autoAlways, bool clear);
  CMosaicSheet& sheet_;
};

class CPagePageset : public CPropertyPage {
 public:
  explicit CPagePageset(CMosaicSheet& sheet);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // Shows the grid in the Rows and Columns edits.
  void ShowGrid();
  void OnAuto();
  void OnDefaultSize();
  void OnPrinterSize();
  void OnChange();
  void OnQuarter();
  void OnFont();
  void Changed();

  int columns = 1, rows = 1;
  int autoGrid = 1, quarter = 1;
  int width = 0, height = 0, printerWidth = 0, printerHeight = 0;
  WString title = u"Title", footer;
  int colSpacing = 10, rowSpacing = 10;
  QFont font;
  int applyFlag = 0;

 private:
  void readBack(int edited);
  CMosaicSheet& sheet_;
  bool filling_ = false;
};

struct MosaicPages {
  explicit MosaicPages(CMosaicSheet& s);
  CPageImgList list;
  CPagePageset params;
};

struct MosaicData {
  explicit MosaicData(std::vector<ImageSourceRef> sources);
  ImageSelection selection;
};

class CMosaicSheet : public MosaicData, public MosaicPages, public CPropertySheet {
 public:
  explicit CMosaicSheet(std::vector<ImageSourceRef> sources, QWidget* parent = nullptr);
  // Draws all pages and sends each to the main window (1141); false when a page could not be made.
  bool Compose();
  // What the pages are drawn from now.
  MosaicRenderInput RenderInput() const;
};

// The page setup and font dialogs the Parameters page runs (tests put their own in).
struct MosaicPaperChoice {
  int paperWidth = 0, paperHeight = 0, dpiX = 0, dpiY = 0;  // thousandths of an inch, dots per inch
};
using MosaicPageSetupFn = std::function<std::optional<MosaicPaperChoice>(QWidget* parent)>;
void SetMosaicPageSetup(MosaicPageSetupFn fn);

void RegisterPageLayoutResources();

// "M&osaic...": the page layout over these views (live views and high-bit RGB images are left out).
void RunPageLayout(CScopeApp& app, const std::vector<CScopeView*>& views);

}  // namespace compose
