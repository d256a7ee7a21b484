/*
 * Runs a modal dialog around one worker. Opening it stores the window handle in the job and
 * resumes the worker, whose posted percentages then move the bar. A report above 100 or Cancel
 * ends the dialog, and RunWithProgress joins the worker afterwards.
 */
#include "shell/progress.h"

#include <QCoreApplication>
#include <QProgressBar>

#include <chrono>

#include "platform/message.h"
#include "shell/ids.h"

GL_MESSAGE_MAP(CProgressDlg, CDialog, [](MessageMapOf<CProgressDlg>& m) { m.On(kMsgProgress, &CProgressDlg::OnProgress); })

CProgressDlg::CProgressDlg(std::shared_ptr<ProcessContextBase> job, QWidget* parent)
    : CDialog(ids::kDlgProgress, parent), job_(std::move(job)) {}

CProgressDlg::~CProgressDlg() {
  if (job_) job_->progressWindow.store(nullptr);
}

BOOL CProgressDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (auto* bar = ControlAs<QProgressBar>(1169)) bar->setRange(0, 100);
  if (job_) {
    // Stored before Resume, so the worker's first report already finds the window.
    job_->progressWindow.store(m_hWnd);
    job_->Resume();
  }
  return TRUE;
}

int CProgressDlg::Position() const {
  const auto* bar = ControlAs<QProgressBar>(1169);
  return bar ? bar->value() : -1;
}

// A report of 100 only fills the bar; 101 ends the dialog and leaves the cancel flag unset.
LRESULT CProgressDlg::OnProgress(WPARAM percent, LPARAM) {
  if (percent > 100) {
    // The plain end, without the job's cancel flag.
    CDialog::OnCancel();
    return 0;
  }
  if (auto* bar = ControlAs<QProgressBar>(1169)) bar->setValue(static_cast<int>(percent));
  return 0;
}

void CProgressDlg::OnCancel() {
  if (cancelled_) return;
  cancelled_ = true;
  if (job_ && job_->Started()) {
    job_->cancel.Cancel();
    // The worker may still post; its messages are dispatched while it ends.
    while (!job_->Finished()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      MessageQueue::Instance().Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    job_->Join();
  }
  CDialog::OnCancel();
}

bool RunWithProgress(const std::shared_ptr<ProcessContextBase>& job, QWidget* parent) {
  {
    CProgressDlg dlg(job, parent);
    dlg.DoModal();
  }
  // After a closing report the worker's body may still be running, so the join is needed here too.
  job->Join();
  return !job->cancel.Cancelled();
}
