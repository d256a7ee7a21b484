// The exposure sequencer page of the trigger sheet: the steps of the open native camera (exposure, gain,
// delay), how they are used (off, a software plan, the camera's own sequencer), their presets, and the
// apply that checks, programs the camera and stores them.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "capture/sequencer.h"
#include "widgets/propsheet.h"

class CScopeApp;
class CListCtrlCy;
struct IPylvex;

constexpr int kDlgSequencer = 1713, kDlgDelay = 1714;

// The delay of a step: minutes and seconds (decimal) and milliseconds; OK leaves the sum in ms in `delay`.
class CDelayDlg : public CDialog {
 public:
  explicit CDelayDlg(uint32_t initial, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  uint32_t delay;
};
void RegisterSequencerPage();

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
  // The preset menu's commands: save under a name (the name dialog), load one.
  bool SavePreset(const WString& name);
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
