// The focus-stacking wizard (CEdfPropertySheet) and its pages; the two lists of an image page, which the
// stitching, HDR and page-layout sheets use too; and the commands that start the wizard from the
// application, the thumbnail view and the file browser.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "compose/edf_sheet_model.h"
#include "widgets/propsheet.h"

class CScopeApp;
class CScopeView;
class DialogBuilder;
class QListWidget;

namespace compose {

// The "Available"/"Selected" lists and their four buttons over an ImageSelection; after every change the
// owner's update runs (buttons of the sheet, OK).
class ImagePageLists {
 public:
  struct Ids {
    int available, selected, add, addAll, remove, clear;
  };
  ImagePageLists(CDialog& dialog, Ids ids, ImageSelection& selection, std::function<void()> changed);
  // Fills the available list and connects the buttons (from OnInitDialog).
  void Init();
  void Update();
  // "Add>>" and "Add all>>": the index of the entry whose size stopped the adding, or -1.
  int AddSelected();
  int AddAll();
  void RemoveSelected();
  void ClearAll();
  QListWidget* Available() const;
  QListWidget* Selected() const;
  // Shows "ids_imagesizenotsame" with the name of the entry at this available index.
  void TellSizeMismatch(int index, bool withIcon) const;
  // Fills the selected list from the selection (after an edit of the selection by the owner).
  void Refill();

 private:
  CDialog& dialog_;
  Ids ids_;
  ImageSelection& selection_;
  std::function<void()> changed_;
};

// Builds a list control for a template: multi-selection, as wide as the names need.
QListWidget* MakeImageList(bool multi);

// The ids of the image lists in the HDR dialog, the page layout and the stitching wizard.
inline constexpr ImagePageLists::Ids kImagePickerIds{1441, 1440, 1437, 1445, 1438, 1439};
// The texts of a picker's two groups and four buttons.
struct ImagePickerTexts {
  const char16_t* available = u"Available Images";
  const char16_t* selected = u"Selected Images";
  const char16_t* add = u"Add>>";
  const char16_t* addAll = u"Add all>>";
  const char16_t* remove = u"Remove";
  const char16_t* clear = u"Clear";
};
// Lays out a template's row: the available list, the buttons between, the selected list.
void BuildImagePicker(DialogBuilder& b, const ImagePageLists::Ids& ids, const ImagePickerTexts& texts = {});

// What the wizard's pages share: the profile, the state and (mode 1) the chosen images.
struct EdfWizardData {
  EdfWizardData(CWinApp& p, EdfMode mode) : profile(p), state(LoadEdfSheetState(p, mode)) {}
  // The page template for this mode: the wide one for open images, else the compact one.
  int Template(int wide, int compact) const { return state.mode == EdfMode::kOpenImages ? wide : compact; }
  CWinApp& profile;
  EdfSheetState state;
  std::vector<const void*> output;  // mode 1: the chosen images in list order
};

class CEDFSelectPage : public CPropertyPage {
 public:
  CEDFSelectPage(EdfWizardData& sheet, std::vector<ImageListEntry> sources);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  LRESULT OnWizardNext() override;
  ImageSelection selection;
  ImagePageLists lists;

 private:
  void buttons();
  EdfWizardData& sheet_;
};

class CEdfMethodPage : public CPropertyPage {
 public:
  explicit CEdfMethodPage(EdfWizardData& sheet);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  LRESULT OnWizardNext() override;
  LRESULT OnWizardBack() override;

 private:
  EdfWizardData& sheet_;
};

class CEdfPydPage : public CPropertyPage {
 public:
  explicit CEdfPydPage(EdfWizardData& sheet);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  LRESULT OnWizardNext() override;
  LRESULT OnWizardBack() override;
  void OnDefaults();
  PyramidValues Values() const;

 private:
  void show(const PyramidValues& v);
  EdfWizardData& sheet_;
  int shownMethod_ = -1;
};

class CEdfAlignPage : public CPropertyPage {
 public:
  explicit CEdfAlignPage(EdfWizardData& sheet);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  BOOL OnWizardFinish() override;

 private:
  void enable();
  void showAngle(int position);
  EdfWizardData& sheet_;
};

class CEdfFmPage : public CPropertyPage {
 public:
  explicit CEdfFmPage(EdfWizardData& sheet);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  BOOL OnWizardFinish() override;

 private:
  EdfWizardData& sheet_;
};

// The pages outlive the sheet's widgets, which hold them while it runs.
struct EdfWizardPages {
  EdfWizardPages(EdfWizardData& d, std::vector<ImageSourceRef> sources);
  std::optional<CEDFSelectPage> select;
  CEdfMethodPage method;
  CEdfPydPage pyramid;
  CEdfAlignPage align;
  CEdfFmPage reference;
};

class CEdfPropertySheet : public EdfWizardData, public EdfWizardPages, public CPropertySheet {
 public:
  // The sources are those of the selection page (mode 1 only).
  CEdfPropertySheet(CWinApp& app, EdfMode mode, std::vector<ImageSourceRef> sources = {}, QWidget* parent = nullptr);
};

// The wizard's templates and texts.
void RegisterEdfSheetResources();

// The focus stacking of these open images (mode 1: the selection page chooses; mode 2: all of them, as the
// thumbnail view collected them) or of these image files (mode 0): the wizard, then, after Finish, the
// progress dialog; the result opens in a new image window. Nothing happens with fewer than two.
void RunEdfSheet(CScopeApp& app, EdfMode mode, const std::vector<CScopeView*>& views);
void RunEdfSheetOnFiles(CScopeApp& app, const std::vector<WString>& files);

}  // namespace compose
