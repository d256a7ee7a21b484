// The stitching wizard (CStitchPropertySheet): the images (for open images) and two pages of options; then a
// job thread stitches private copies of the images under the progress dialog, and the panorama opens in a
// new image window.
#pragma once

#include <optional>

#include "compose/edf_sheet.h"
#include "compose/stitch_sheet_model.h"

class CScopeApp;
class CScopeView;

namespace compose {

struct StitchWizardData {
  StitchWizardData(CWinApp& p, bool openImages) : profile(p), options(LoadStitchOptions(p)), withImages(openImages) {}
  CWinApp& profile;
  StitchOptions options;
  bool withImages;
};

class CStitchImagePage : public CPropertyPage {
 public:
  CStitchImagePage(StitchWizardData& d, std::vector<ImageListEntry> sources);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  ImageSelection selection;
  ImagePageLists lists;

 private:
  void buttons();
};

class CStitchOption1Page : public CPropertyPage {
 public:
  explicit CStitchOption1Page(StitchWizardData& d);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  BOOL OnWizardFinish() override;
  LRESULT OnWizardNext() override;
  LRESULT OnWizardBack() override;
  void OnDefaults();

 private:
  void show();
  void read();
  StitchWizardData& d_;
};

class CStitchOption2Page : public CPropertyPage {
 public:
  explicit CStitchOption2Page(StitchWizardData& d);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  BOOL OnWizardFinish() override;
  LRESULT OnWizardBack() override;
  void OnDefaults();

 private:
  void show();
  void read();
  StitchWizardData& d_;
};

struct StitchWizardPages {
  StitchWizardPages(StitchWizardData& d, std::vector<ImageSourceRef> sources);
  std::optional<CStitchImagePage> images;
  CStitchOption1Page option1;
  CStitchOption2Page option2;
};

class CStitchPropertySheet : public StitchWizardData, public StitchWizardPages, public CPropertySheet {
 public:
  // With sources: the open-images form with its image page; without: the two option pages alone.
  CStitchPropertySheet(CWinApp& app, std::optional<std::vector<ImageSourceRef>> sources, QWidget* parent = nullptr);
};

void RegisterStitchSheetResources();

// Stitches these images (copies are made) on a job thread under the progress dialog; the result reaches the
// main window, which opens it or says "ids_stitchfail". False when the job could not start (told already).
bool RunStitchJob(const StitchOptions& options, const std::vector<const void*>& images);

// "S&titch..." over open images: the three-page wizard (the views of the first's depth are offered).
void RunStitchSheet(CScopeApp& app, const std::vector<CScopeView*>& views);
// The thumbnail view's stitch: the two option pages, then all these views' images in order.
void RunStitchSheetOnImages(CScopeApp& app, const std::vector<CScopeView*>& views);
// The file browser's stitch: the two option pages, then the files read and stitched in order.
void RunStitchSheetOnFiles(CScopeApp& app, const std::vector<WString>& files);

}  // namespace compose
