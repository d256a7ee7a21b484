// The progress dialog over a job on its worker thread: the worker starts when the dialog opens, its reports
// move the bar, above 100 ends the dialog, and Cancel sets the job's flag and waits for the worker.
#include "shell/progress.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <thread>

#include "platform/message.h"
#include "shell/resources.h"
#include "testing/pump.h"

using glimora_testing::PumpUntil;

namespace {

struct Answerer {
  explicit Answerer(ModalAnswerer a) { SetModalAnswerer(std::move(a)); }
  ~Answerer() { SetModalAnswerer(nullptr); }
};

}  // namespace

TEST(ProgressDialog, ReportsMoveTheBarAndCancelWaitsForTheWorker) {
  RegisterShellResources(false);
  auto job = std::make_shared<ProcessContextBase>();
  std::atomic<bool> sawCancel{false};
  job->SetWorker([&sawCancel](ProcessContextBase& j) {
    j.ReportProgress(40);
    while (!j.cancel.Cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    j.ReportProgress(60);  // posted while the dialog waits; dispatched, not lost
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sawCancel = true;
  });
  EXPECT_FALSE(job->Started());  // suspended until the dialog opens
  Answerer a([&](CDialog& d) {
    auto& p = static_cast<CProgressDlg&>(d);
    EXPECT_EQ(job->progressWindow.load(), p.m_hWnd);
    EXPECT_TRUE(PumpUntil([&] { return p.Position() == 40; }));
    p.OnCancel();
    EXPECT_TRUE(sawCancel.load());  // the worker had ended when Cancel returned
    p.OnCancel();                   // handled once
    return p.ResultCode();
  });
  CProgressDlg dlg(job);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(job->cancel.Cancelled());
  EXPECT_TRUE(job->Finished());
}

TEST(ProgressDialog, AReportAboveOneHundredEndsItWithoutCancelling) {
  RegisterShellResources(false);
  auto job = std::make_shared<ProcessContextBase>();
  job->SetWorker([](ProcessContextBase& j) {
    for (int p = 0; p <= 100; p += 25) j.ReportProgress(p);
    j.ReportProgress(101);
  });
  Answerer a([&](CDialog& d) {
    EXPECT_TRUE(PumpUntil([&] { return d.Ended(); }));
    return d.ResultCode();
  });
  {
    CProgressDlg dlg(job);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.Position(), 100);
  }
  EXPECT_FALSE(job->cancel.Cancelled());
  job->Join();
  EXPECT_EQ(job->progressWindow.load(), nullptr);  // the dialog let go of the job
}
