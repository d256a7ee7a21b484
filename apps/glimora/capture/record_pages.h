// The recording pages of the preferences: the record page of the astronomy edition (folder, scheme, name,
// file type, limits, rename dialog) and the quick-record page of the standard edition.
#pragma once

#include "widgets/propsheet.h"

class CScopeApp;

constexpr int kDlgRecord = 1383, kDlgQuickRecord = 1482;
void RegisterRecordPages();

class CRecordPage : public CPropertyPage {
  GL_DECLARE_MESSAGE_MAP(CRecordPage)
 public:
  explicit CRecordPage(CScopeApp& app);
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  void UpdateSample();

 private:
  void OnFileType();
  void OnLimitChecks();
  CScopeApp& app_;
};

class CQuickRecordPage : public CPropertyPage {
  GL_DECLARE_MESSAGE_MAP(CQuickRecordPage)
 public:
  explicit CQuickRecordPage(CScopeApp& app);
  BOOL OnInitDialog() override;
  BOOL OnApply() override;

 private:
  void OnEnable();
  CScopeApp& app_;
};
