// A job that runs on a worker thread under the progress dialog: reference counted (shared_ptr), with the
// progress window the worker reports to (message 1929, wParam the percent, above 100 ends the dialog) and
// the cancel flag the worker polls: the application's one long job (LongJob) with the dialog's message. The
// worker is made suspended and starts when the dialog opens.
#pragma once

#include <functional>
#include <memory>

#include "platform/win32.h"
#include "platform/workers.h"
#include "shell/ids.h"
#include "widgets/dialog.h"

class ProcessContextBase : public LongJob {
 public:
  ProcessContextBase() : LongJob(ids::kMsgProgress) {}
  // The worker's body; it runs once Resume is called.
  void SetWorker(std::function<void(ProcessContextBase&)> body) {
    SetBody([this, body = std::move(body)] { body(*this); });
  }
  bool HasWorker() const { return HasBody() || Started(); }
  // Starts the suspended worker (once).
  void Resume() { Start(); }
  // Waits for the worker to end (no messages dispatched).
  void Join() { Wait(); }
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

// Runs the job under the progress dialog over parent: the worker starts when the dialog opens, and this returns
// once the dialog has ended and the worker with it; false when the user cancelled. The one way a command runs
// long work: the window keeps answering meanwhile.
bool RunWithProgress(const std::shared_ptr<ProcessContextBase>& job, QWidget* parent);
