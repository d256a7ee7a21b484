// A job that runs on a worker thread under the progress dialog: reference counted (shared_ptr), with the
// progress window the worker reports to (message 1929, wParam the percent, above 100 ends the dialog) and
// the cancel flag the worker polls. The worker is made suspended and starts when the dialog opens.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/win32.h"
#include "widgets/dialog.h"
#include "shell/ids.h"

class ProcessContextBase {
 public:
  virtual ~ProcessContextBase();
  // The worker's body; it runs once Resume is called.
  void SetWorker(std::function<void(ProcessContextBase&)> body);
  bool HasWorker() const { return static_cast<bool>(body_) || thread_.joinable(); }
  // Starts the suspended worker (once).
  void Resume();
  bool Started() const { return thread_.joinable(); }
  bool Finished() const { return finished_.load(); }
  // Waits for the worker to end (no messages dispatched).
  void Join();

  // From the worker: posts 1929 with the percent to the progress window (if there is one).
  void ReportProgress(int percent) const;
  std::atomic<HWND> progressWindow{nullptr};
  std::atomic<int> cancel{0};

 private:
  std::function<void(ProcessContextBase&)> body_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
};

using ids::kMsgProgress;

// The progress dialog (1257, "IDD_PROGRESS"): modal; holds a reference to its job while it exists.
class CProgressDlg : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CProgressDlg)
 public:
  explicit CProgressDlg(std::shared_ptr<ProcessContextBase> job, QWidget* parent = nullptr);
  ~CProgressDlg() override;
  BOOL OnInitDialog() override;
  // The user's Cancel (once): the job's cancel flag, then the wait for its worker while messages are
  // dispatched, then the end.
  void OnCancel() override;
  int Position() const;

 private:
  LRESULT OnProgress(WPARAM percent, LPARAM);
  std::shared_ptr<ProcessContextBase> job_;
  bool cancelled_ = false;
};
