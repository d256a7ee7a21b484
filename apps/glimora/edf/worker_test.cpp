// The worker thread and its commands, as the progress dialog uses them: submit, follow, cancel, stop.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "edf/edf.h"
#include "edf/testing/recorder.h"
#include "edf/testing/synthetic.h"
#include "picfile/picfile.h"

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

// Every method and alignment mode through the worker, on a drifting stack in memory and in files: one
// finished image each, the files' result with the bytes of the frames' one.
TEST_F(EdfWorker, FusesFramesAndFilesInEveryMethodAndAlignment) {
  testing::StackSpec spec;
  spec.width = 160;
  spec.height = 120;
  spec.frames = 4;
  spec.shiftPerFrame = 1;
  const testing::Stack s = testing::MakeStack(spec);
  const std::vector<const uint8_t*> bits = s.Bits();
  QTemporaryDir dir;
  std::vector<std::u16string> paths;
  for (size_t i = 0; i < s.frames.size(); ++i) {
    paths.push_back(dir.filePath(QString("f%1.tif").arg(i)).toStdU16String());
    std::vector<uint8_t> dib = testing::ToDib(s.frames[i]);
    PicFileInfo info{};
    ASSERT_EQ(PicFile_Save(paths.back().c_str(), dib.data(), &info), 0);
  }
  std::vector<const char16_t*> names;
  for (const auto& p : paths) names.push_back(p.c_str());
  double unaligned = 0;
  for (uint32_t method = 0; method < 4; ++method)
    for (uint32_t align = 0; align < 3; ++align) {
      const uint32_t mode = EdfModeWord(method, align);
      EdfParams p{100, 100, 100, 0, 0, 30};
      if (method == EdfMethodDepthMap) p = {3, 5, 250, 750, 5, 30};
      if (method == EdfMethodSpatialWeighted) p = {0, 0, 0, 0, 0, 30};
      testing::Image out = s.truth;
      Recorder frames, files;
      ASSERT_EQ(EdfSubmitFrames(bits.data(), bits.size(), 160, 120, mode, &p, out.rows.data(), &Recorder::Callback,
                                frames.UserData()),
                0);
      ASSERT_TRUE(frames.WaitEnded());
      ASSERT_EQ(EdfSubmitImages(names.data(), names.size(), mode, &p, &Recorder::Callback, files.UserData()), 0);
      ASSERT_TRUE(files.WaitEnded());
      ASSERT_EQ(frames.Ends().size(), 1u) << mode;
      ASSERT_EQ(frames.Ends()[0].code, EdfDone) << mode;
      EXPECT_EQ(frames.Ends()[0].first, reinterpret_cast<uint64_t>(out.rows.data()));
      ASSERT_EQ(files.Ends().size(), 1u) << mode;
      ASSERT_EQ(files.Ends()[0].code, EdfDone) << mode;
      EXPECT_EQ(testing::FromDib(files.Results()[0]).rows, out.rows) << mode;
      // The plane methods align the drifting frames onto the last one, the truth's geometry.
      const double psnr = testing::Psnr(out, s.truth, 8);
      if (align == EdfAlignNone) {
        unaligned = psnr;
      } else if (method != EdfMethodSpatialWeighted) {
        EXPECT_GT(psnr, unaligned + 2) << mode;
      }
    }
}

}  // namespace
}  // namespace edf
