// The quick-save page (standard edition) and the astronomy capture page: where and under which names
// images are saved without a file dialog, and the astronomy edition's timed capture.
#pragma once

#include "widgets/propsheet.h"

class CScopeApp;

constexpr int kDlgQuickSave = 1260, kDlgAutoastro = 1386;
void RegisterSavePages();

class CQuickSavePage : public CPropertyPage {
  GL_DECLARE_MESSAGE_MAP(CQuickSavePage)
 public:
  explicit CQuickSavePage(CScopeApp& app);
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  void UpdateSample();

 private:
  CScopeApp& app_;
};

class CAutoastroPage : public CPropertyPage {
  GL_DECLARE_MESSAGE_MAP(CAutoastroPage)
 public:
  CAutoastroPage(CScopeApp& app, int captureFormat);
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  void UpdateSample();

 private:
  void OnEveryFrame(bool on);
  void OnLimit();
  CScopeApp& app_;
  int format_;
};

// Applies the naming of a page to the application: the prefix and name format always, the type text only
// for a type the image-file library names (not 0 or 17), in the astronomy edition also for 0.
void SetCaptureNaming(CScopeApp& app, uint32_t typeId, int nameFormat, const WString& typeText, const WString& prefix);
