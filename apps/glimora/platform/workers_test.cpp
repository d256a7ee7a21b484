#include "platform/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(Workers, StopWakesJoinsAndDropsQueuedJobs) {
  WorkerGroup group;
  WorkQueue<int> save, timelapse;
  group.AddQueue(&save);
  group.AddQueue(&timelapse);
  AutoEvent wake;
  group.WakeOnStop([&] { wake.Set(); });
  std::atomic<int> done{0};
  for (int i = 0; i < 3; ++i)
    group.Start([&] {
      while (auto job = save.Wait(group.Stopping())) done += *job;
    });
  group.Start([&] {
    while (timelapse.Wait(group.Stopping())) {
    }
  });
  // A thread that sleeps on an event of its own, not on a queue.
  group.Start([&] {
    while (!group.Stopping().Cancelled()) wake.Wait();
  });
  EXPECT_TRUE(save.Push(5, group.Stopping()));
  while (done.load() != 5) std::this_thread::yield();
  EXPECT_EQ(group.Started(), 5u);
  EXPECT_TRUE(timelapse.Push(1, group.Stopping()) && timelapse.Push(2, group.Stopping()));
  // What is still queued at the stop is dropped.
  group.Stop();
  EXPECT_EQ(group.Started(), 0u);
  EXPECT_FALSE(save.Push(1, group.Stopping()));
  EXPECT_FALSE(group.Start([] {}));
  EXPECT_EQ(save.Size() + timelapse.Size(), 0u);
}

TEST(Workers, ALongJobRunsOnceAndCWorkSeesItsCancelWord) {
  LongJob job(0);
  std::atomic<int> runs{0};
  job.SetBody([&] {
    ++runs;
    // As picproc reads the flag it is given.
    while (__atomic_load_n(job.cancel.Word(), __ATOMIC_RELAXED) == 0) std::this_thread::yield();
  });
  EXPECT_FALSE(job.Started());
  ASSERT_TRUE(job.Start());
  EXPECT_FALSE(job.Start());
  job.cancel.Cancel();
  job.Wait();
  EXPECT_TRUE(job.Finished());
  EXPECT_EQ(runs.load(), 1);
  job.ReportProgress(50);  // no window shows it: nowhere, and no harm
}

}  // namespace
