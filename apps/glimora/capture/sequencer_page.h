// The exposure sequencer page of the trigger sheet: the steps of the open native camera (exposure, gain,
// delay), how they are used (off, a software plan, the camera's own sequencer), their presets, and the
// apply that checks, programs the camera and stores them.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "capture/sequencer.h"
#include "shell/resources.h"
#include "widgets/propsheet.h"

class CScopeApp;
class CListCtrlCy;
class QMenu;
struct IPylvex;

constexpr int kDlgSequencer = 1713, kDlgDelay = 1714, kDlgSequenceMan = 1693;

// The delay of a step: minutes and seconds (decimal) and milliseconds; OK leaves the sum in ms in `delay`.
class CDelayDlg : public CDialog {
 public:
  explicit CDelayDlg(uint32_t initial, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  uint32_t delay;
};
void RegisterSequencerPage();

// The name of a preset (template 524): trimmed and cut to 255 characters; its initial name is taken back,
// a name another preset has is refused.
class CSequencerNameDlg : public CNameDlg {
 public:
  CSequencerNameDlg(const std::vector<SequencerRecord>& presets, WStringView initial, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  const std::vector<SequencerRecord>& presets_;
  WString initial_;
};

// Rows "1", "2", … with the records' names in the second column.
template <typename Record>
void FillNameList(CListCtrlCy& list, const std::vector<Record>& records);

// The presets' management (1693) over its own copy of the stored presets: rename and remove; OK stores the
// copy, Cancel leaves the stored presets as they were.
class CSequenceManDlg : public CDialog {
 public:
  explicit CSequenceManDlg(CScopeApp& app, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  void Rename();
  void Remove();
  void FillList();
  const std::vector<SequencerRecord>& Presets() const { return presets_; }
  CListCtrlCy* List() const;

 private:
  int selectedRow() const;
  void OnSelectionChange();
  CScopeApp& app_;
  std::vector<SequencerRecord> presets_;
};

// What the page asks of the camera.
struct SequencerCamera {
  std::function<bool(uint32_t& lo, uint32_t& hi)> exposureRange;  // µs
  std::function<bool(uint32_t& lo, uint32_t& hi)> gainRange;
  SequencerPort program;
  bool supportsSequencer = false;
};
// The page's view of a native camera (null: no ranges, nothing programmed).
SequencerCamera SequencerCameraOf(IPylvex* camera, bool supportsSequencer);

class CSequencerPage : public CPropertyPage {
  GL_DECLARE_MESSAGE_MAP(CSequencerPage)
 public:
  // mode and record belong to the live frame; model names the stored record ("Sequencer"/<model>).
  CSequencerPage(CScopeApp& app, SequencerCamera camera, int& mode, SequencerRecord& record, WString model);
  BOOL OnInitDialog() override;
  BOOL OnApply() override;

  void ShowRecord(const SequencerRecord& r);
  // The count edit's number taken (Enter: with messages; leaving the edit: silently).
  bool ApplyStepCount(bool withMessages);
  // A cell's value as the editing dialogs leave it (column 1 exposure µs, 2 gain, 3 delay ms).
  void SetCell(int row, int column, uint32_t value);
  // The steps of the list; nullopt (with its message shown) when a value is wrong.
  std::optional<SequencerRecord> CollectSteps(bool allowEmpty);
  // The preset menu (button 1092): "Save...", "Management...", then one item per preset.
  void FillPresetMenu(QMenu& menu);
  // A command of the menu: 30398 save, 30399 manage, 30400 + i load preset i; others do nothing.
  void OnPresetMenu(UINT command);
  // Saves the page's steps under the name the name dialog gives; nothing with 32 presets.
  void SavePreset();
  // The management dialog; after its OK the presets are read again from the profile.
  void ManagePresets();
  bool LoadPreset(size_t index);
  const std::vector<SequencerRecord>& Presets() const { return presets_; }
  CListCtrlCy* List() const;

 private:
  void OnModeChange();
  void OnCountEnter() { ApplyStepCount(true); }
  void OnCountKill() { ApplyStepCount(false); }
  void OnListDoubleClick();
  bool fail(int control, const WString& text);
  void alignRow(int row);

  CScopeApp& app_;
  SequencerCamera camera_;
  int& mode_;
  SequencerRecord& record_;
  WString model_;
  std::vector<SequencerRecord> presets_;
  std::vector<uint32_t> exposures_, delays_;
};
