// Guide pulses by hand through a camera's ST4 port: four directions with a duration, and a stop. The
// dialog (CSt4Dlg) shows this state; a pulse runs in the camera, whose state is polled.
#pragma once

#include <cstdint>
#include <functional>

#include "brivo/pylvex.hpp"
#include "platform/wstr.h"
#include "widgets/dialog.h"

constexpr uint32_t kSt4MinDuration = 100, kSt4MaxDuration = 60000;

class St4Guide {
 public:
  // The camera's ST4 companion, looked up on its interface (null: no port, the buttons do nothing).
  explicit St4Guide(IPylvex* camera);
  explicit St4Guide(IPylvexST4* port) : port_(port) {}
  ~St4Guide();
  St4Guide(const St4Guide&) = delete;
  St4Guide& operator=(const St4Guide&) = delete;

  enum class Result { kSent, kInvalid, kBusy, kNoPort };
  // A direction (0 up, 1 down, 2 right, 3 left) with the duration field's text.
  Result Guide(unsigned direction, const WString& durationText);
  // Stops a running pulse, whatever the state.
  void Stop();
  // The 100 ms poll: the direction buttons come back once the port is idle.
  void Poll();
  bool Idle() const;
  static uint32_t ClampDuration(int stored);

  uint32_t duration = 2000;
  bool directions = true;  // the direction buttons are enabled

 private:
  IPylvexST4* port_ = nullptr;
  bool owned_ = false;
};

// The modeless ST4 window (template 1369): the duration in "Settings"/"St4DlgDuration"; closing it stops a
// pulse.
class CSt4Dlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CSt4Dlg)
 public:
  CSt4Dlg(IPylvex* camera, QWidget* parent = nullptr);
  CSt4Dlg(IPylvexST4* port, QWidget* parent);
  ~CSt4Dlg() override;
  BOOL OnInitDialog() override;
  // Cancel and the close box: the window closes and is deleted later (which stops a pulse).
  void OnCancel() override { Close(); }
  void Close();
  std::function<void()> onClosed;
  // Set while the duration's warning shows: the view's command leaves the window open then.
  bool warning = false;
  St4Guide guide;

 private:
  void OnUp() { OnGuide(0); }
  void OnDown() { OnGuide(1); }
  void OnRight() { OnGuide(2); }
  void OnLeft() { OnGuide(3); }
  void OnStop() { guide.Stop(); }
  void OnGuide(unsigned direction);
  void ShowButtons();
  LRESULT OnTimer(WPARAM, LPARAM);
};
void RegisterSt4Dialog();
constexpr int kDlgSt4 = 1369;
