// The worker thread and its commands, as the progress dialog uses them: submit, follow, cancel, stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "edf/edf.h"
#include "edf/testing/recorder.h"
#include "edf/testing/synthetic.h"

namespace edf {
namespace {

using testing::Call;
using testing::Recorder;

// Holds the worker inside a callback until the test opens it.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool reached = false, open = false;
  void Arrive() {
    std::unique_lock<std::mutex> lock(m);
    reached = true;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
  }
  void WaitReached() {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return reached; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m);
    open = true;
    cv.notify_all();
  }
};

class EdfWorker : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::StackSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.frames = 4;
    stack_ = new testing::Stack(testing::MakeStack(spec));
  }
  static void TearDownTestSuite() {
    delete stack_;
    stack_ = nullptr;
  }
  void SetUp() override { EdfStartWorker(); }
  void TearDown() override { EdfStopWorker(); }

  int Submit(Recorder& r, std::vector<uint8_t>& out, uint32_t mode = 0) {
    out.assign(stack_->truth.rows.size(), 0);
    bits_ = stack_->Bits();
    const EdfParams p{100, 100, 100, 0, 0, 30};
    return EdfSubmitFrames(bits_.data(), bits_.size(), 160, 120, mode, &p, out.data(), &Recorder::Callback,
                           r.UserData());
  }
  static testing::Stack* stack_;
  std::vector<const uint8_t*> bits_;
};
testing::Stack* EdfWorker::stack_ = nullptr;

TEST_F(EdfWorker, FramesCommandPassesBackItsOwnOutput) {
  Recorder r;
  std::vector<uint8_t> out;
  ASSERT_EQ(Submit(r, out, EdfModeWord(EdfMethodPyramidMax, EdfAlignShiftScale)), 0);
  ASSERT_TRUE(r.WaitEnded());
  ASSERT_EQ(r.Ends().size(), 1u);
  EXPECT_EQ(r.Ends()[0].code, EdfDone);
  EXPECT_EQ(r.Ends()[0].first, reinterpret_cast<uint64_t>(out.data()));
  EXPECT_GT(testing::Psnr(testing::Image{160, 120, out}, stack_->truth, 8), 30.0);
}

TEST_F(EdfWorker, CancelDuringAFusionGivesOneCancelAndAnIdleWorker) {
  static Gate gate;
  gate.reached = gate.open = false;
  Recorder r;
  r.onCall = [](Recorder&, const Call& c) {
    if (c.code == 20) gate.Arrive();  // the frames are in; the merge is next
  };
  std::vector<uint8_t> out;
  ASSERT_EQ(Submit(r, out), 0);
  gate.WaitReached();
  std::thread canceller([] { EdfCancel(); });
  // The cancel cleared the run flag before it waits; the fusion sees it once it may go on.
  while (EdfRunFlag.load() != 0) std::this_thread::yield();
  gate.Open();
  canceller.join();
  ASSERT_EQ(r.Ends().size(), 1u);
  EXPECT_EQ(r.Ends()[0].code, EdfCancelled);
  EXPECT_EQ(r.Calls().back().code, EdfCancelled);
  // The next submit is taken at once and runs normally.
  Recorder next;
  std::vector<uint8_t> out2;
  ASSERT_EQ(Submit(next, out2), 0);
  ASSERT_TRUE(next.WaitEnded());
  EXPECT_EQ(next.Ends()[0].code, EdfDone);
  EXPECT_EQ(r.Terminations(), 1);
}

TEST_F(EdfWorker, CancelWhileIdleReturnsAndTheNextCommandRuns) {
  EdfCancel();
  EdfCancel();
  Recorder r;
  std::vector<uint8_t> out;
  ASSERT_EQ(Submit(r, out), 0);
  ASSERT_TRUE(r.WaitEnded());
  EXPECT_EQ(r.Ends()[0].code, EdfDone);
}

TEST_F(EdfWorker, SubmitWhileBusyWaitsForTheRunningCommand) {
  static Gate gate;
  gate.reached = gate.open = false;
  Recorder first;
  first.onCall = [](Recorder&, const Call& c) {
    if (c.code == 2) gate.Arrive();
  };
  std::vector<uint8_t> out1, out2;
  ASSERT_EQ(Submit(first, out1), 0);
  gate.WaitReached();
  Recorder second;
  std::atomic<bool> returned{false};
  std::atomic<int> endsAtReturn{-1};
  std::thread submitter([&] {
    Submit(second, out2);
    endsAtReturn = first.Terminations();
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned.load());
  gate.Open();
  submitter.join();
  EXPECT_EQ(endsAtReturn.load(), 1);  // the first command had ended when the second submit returned
  ASSERT_TRUE(second.WaitEnded());
  EXPECT_EQ(first.Ends()[0].code, EdfDone);
  EXPECT_EQ(second.Ends()[0].code, EdfDone);
  EXPECT_EQ(out1, out2);
}

TEST_F(EdfWorker, StopDuringAFusionCancelsItFirst) {
  static Gate gate;
  gate.reached = gate.open = false;
  Recorder r;
  r.onCall = [](Recorder&, const Call& c) {
    if (c.code == 20) gate.Arrive();
  };
  std::vector<uint8_t> out;
  ASSERT_EQ(Submit(r, out), 0);
  gate.WaitReached();
  std::thread stopper([] { EdfStopWorker(); });
  while (EdfRunFlag.load() != 0) std::this_thread::yield();
  gate.Open();
  stopper.join();
  ASSERT_EQ(r.Ends().size(), 1u);
  EXPECT_EQ(r.Ends()[0].code, EdfCancelled);
  // Without a worker a submit is refused at once instead of waiting for it.
  Recorder late;
  EXPECT_EQ(Submit(late, out), EdfNoWorker);
  ASSERT_EQ(late.Calls().size(), 1u);
  EXPECT_EQ(late.Calls()[0].code, EdfNoWorker);
  EdfCancel();  // nothing to cancel
}

TEST_F(EdfWorker, MoreItemsThanTheBlockHoldsAreRefused) {
  std::vector<const uint8_t*> many(EdfMaxImages + 1, stack_->frames[0].rows.data());
  std::vector<uint8_t> out(stack_->truth.rows.size());
  Recorder r;
  const EdfParams p{100, 100, 100, 0, 0, 30};
  EXPECT_EQ(EdfSubmitFrames(many.data(), many.size(), 160, 120, 0, &p, out.data(), &Recorder::Callback, r.UserData()),
            EdfTooManyImages);
  ASSERT_EQ(r.Calls().size(), 1u);
  EXPECT_EQ(r.Calls()[0].code, EdfTooManyImages);
  // The worker is still free for the next command.
  Recorder next;
  ASSERT_EQ(Submit(next, out), 0);
  ASSERT_TRUE(next.WaitEnded());
  EXPECT_EQ(next.Ends()[0].code, EdfDone);
}

}  // namespace
}  // namespace edf
