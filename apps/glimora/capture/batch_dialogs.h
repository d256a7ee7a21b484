// The batch-record page of the preferences (how many recordings, how long between them) and the batch-save
// dialog (where and under which names all open images are saved).
#pragma once

#include <cstdint>

#include "widgets/propsheet.h"

class CScopeApp;

constexpr int kDlgBatchRecord = 1385, kDlgBatchSave = 391;
// Once at start-up.
void RegisterBatchDialogs();

class CBatchRecordDlg : public CPropertyPage {
  GL_DECLARE_MESSAGE_MAP(CBatchRecordDlg)
 public:
  explicit CBatchRecordDlg(CScopeApp& app);
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  int number = 10, interval = 10;

 private:
  void OnChange() { SetModified(TRUE); }
  CScopeApp& app_;
};

class CBatchSaveDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CBatchSaveDlg)
 public:
  explicit CBatchSaveDlg(CScopeApp& app, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  void UpdateSample();
  // Filled by the caller before, read back after OK.
  WString folder, fileType, prefix;
  int nameFormat = 4, scheme = 0;
  std::vector<WString> fileTypes;
  uint32_t fileTypeId = 0;
  bool sequence = false;
  uint32_t sequenceStart = 1;

 private:
  void OnNameFormatChange();
  void OnFileTypeChange();
  CScopeApp& app_;
};

// The "Batch Save..." command's dialog filled from the application's capture naming; true on OK with the
// settings stored.
bool RunBatchSaveDialog(CScopeApp& app, QWidget* parent);
