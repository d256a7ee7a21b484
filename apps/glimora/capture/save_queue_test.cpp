// The background save queue: worker count, back-pressure, failures, the time-stamp list, the exit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <QImage>
#include <QTemporaryDir>

#include "capture/save_queue.h"

namespace {

using namespace std::chrono_literals;

// A writer held shut until the test opens it, recording what it wrote.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int entered = 0;
  std::vector<WString> written;
  std::set<WString> failing;
  bool Write(const SaveJob& j) {
    std::unique_lock<std::mutex> lock(m);
    ++entered;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
    if (failing.count(j.path)) return false;
    written.push_back(j.path);
    return true;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m);
    open = true;
    cv.notify_all();
  }
  void WaitEntered(int n) {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 120s, [&] { return entered >= n; }));
  }
};

SaveJob Job(const WString& path, uint64_t timestamp = 0, uint32_t frame = 0) {
  SaveJob j;
  j.image = PackedDib::Create(4, 2, 24);
  j.path = path;
  j.info.timestamp = timestamp;
  j.info.frameNumber = frame;
  return j;
}

// Stops the workers before the queue they wait on goes (declared after the queue).
struct StopAtEnd {
  WorkerGroup& group;
  ~StopAtEnd() { group.Stop(); }
};

void WaitPending(const SaveQueue& q, size_t n) {
  const auto end = std::chrono::steady_clock::now() + 120s;
  while (q.Pending() != n && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  ASSERT_EQ(q.Pending(), n);
}

}  // namespace

TEST(SaveQueue, WorkersFollowTheProcessorCount) {
  const std::pair<unsigned, int> cases[] = {{1, 1}, {8, 1}, {9, 2}, {12, 2}, {13, 3}, {16, 3}, {64, 3}};
  for (auto [cpus, workers] : cases) EXPECT_EQ(SaveQueue::WorkersFor(cpus), workers) << cpus;
  WorkerGroup group;
  Gate gate;
  SaveQueue q(group, {[] { return 16u; }, {}, [&](const SaveJob& j) { return gate.Write(j); }, {}, {}, {}});
  StopAtEnd stop{group};
  EXPECT_EQ(q.WorkersStarted(), 0u);  // nothing until the first job
  q.Queue(Job(u"/nowhere/a.png"));
  q.Queue(Job(u"/nowhere/b.png"));
  q.Queue(Job(u"/nowhere/c.png"));
  gate.WaitEntered(3);  // three jobs written at once
  EXPECT_EQ(q.WorkersStarted(), 3u);
  EXPECT_EQ(group.Started(), 3u);
  gate.Open();
  WaitPending(q, 0);
}

TEST(SaveQueue, LowMemoryHoldsCapturesBackOnceMoreThanThreeWait) {
  WorkerGroup group;
  Gate gate;
  std::atomic<uint64_t> freeMemory{512ull << 20};
  SaveQueue q(group, {[] { return 4u; }, [&] { return freeMemory.load(); }, [&](const SaveJob& j) { return gate.Write(j); },
                      {}, {}, {}});
  StopAtEnd stop{group};
  q.Queue(Job(u"/nowhere/0.png"));
  gate.WaitEntered(1);  // the one worker holds job 0; the rest wait in the queue
  for (int i = 1; i <= 3; ++i) q.Queue(Job(u"/nowhere/" + Utf8ToW(std::to_string(i)) + u".png"));
  EXPECT_TRUE(q.CanQueueMore());  // three waiting
  q.Queue(Job(u"/nowhere/4.png"));
  EXPECT_FALSE(q.CanQueueMore());  // four waiting
  freeMemory = 2ull << 30;
  EXPECT_TRUE(q.CanQueueMore());
  gate.Open();
  WaitPending(q, 0);
  EXPECT_EQ(gate.written.size(), 5u);
}

TEST(SaveQueue, AFailedWriteIsReportedOnceAndTheNextJobIsStillWritten) {
  WorkerGroup group;
  Gate gate;
  gate.failing.insert(u"/nowhere/bad.png");
  gate.Open();
  std::mutex m;
  std::vector<WString> failed, released;
  SaveQueue q(group, {[] { return 1u; }, {}, [&](const SaveJob& j) { return gate.Write(j); },
                      [&](const WString& p) { std::lock_guard<std::mutex> l(m); failed.push_back(p); },
                      [&](const WString& p) { std::lock_guard<std::mutex> l(m); released.push_back(p); }, {}});
  StopAtEnd stop{group};
  q.Queue(Job(u"/nowhere/bad.png"));
  q.Queue(Job(u"/nowhere/good.png"));
  WaitPending(q, 0);
  EXPECT_EQ(failed, std::vector<WString>{u"/nowhere/bad.png"});
  EXPECT_EQ(gate.written, std::vector<WString>{u"/nowhere/good.png"});
  EXPECT_EQ(released, (std::vector<WString>{u"/nowhere/bad.png", u"/nowhere/good.png"}));  // both names free again
}

TEST(SaveQueue, RealFilesAndTheTimestampListOneLinePerStampedJob) {
  QTemporaryDir dir;
  const WString base = QtToW(dir.path());
  WorkerGroup group;
  std::atomic<bool> list{true};
  SaveQueue q(group, {[] { return 16u; }, {}, {}, {}, {}, [&] { return list.load(); }});
  StopAtEnd stop{group};
  std::set<std::string> expected;
  for (uint32_t i = 1; i <= 12; ++i) {
    const std::string name = "f" + std::to_string(i) + (i % 2 ? ".png" : ".tif");
    q.Queue(Job(base + u"/" + Utf8ToW(name), 1000 + i, i));
    expected.insert(std::to_string(1000 + i) + "\t" + std::to_string(i) + "\t" + name);
  }
  q.Queue(Job(base + u"/nostamp.png"));  // no time stamp: no line
  WaitPending(q, 0);
  std::ifstream in(WToUtf8(base) + "/timestamp.txt");
  std::set<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.insert(line);
  EXPECT_EQ(lines, expected);  // whole lines, none torn by a concurrent append
  QImage back(dir.path() + "/f1.png");
  EXPECT_EQ(back.size(), QSize(4, 2));
  EXPECT_FALSE(QImage(dir.path() + "/nostamp.png").isNull());
  list = false;
  q.Queue(Job(base + u"/late.png", 5, 5));
  WaitPending(q, 0);
  std::ifstream again(WToUtf8(base) + "/timestamp.txt");
  size_t count = 0;
  for (std::string line; std::getline(again, line);) ++count;
  EXPECT_EQ(count, expected.size());
}

TEST(SaveQueue, ExitWritesTheQueuedJobsWithProgressBeforeTheWorkersStop) {
  WorkerGroup group;
  Gate gate;
  SaveQueue q(group, {[] { return 1u; }, {}, [&](const SaveJob& j) { return gate.Write(j); }, {}, {}, {}});
  StopAtEnd stop{group};
  for (int i = 0; i < 6; ++i) q.Queue(Job(u"/nowhere/" + Utf8ToW(std::to_string(i)) + u".png"));
  gate.WaitEntered(1);
  std::vector<size_t> progress;
  q.Finish([&](size_t done, size_t total) {
    EXPECT_EQ(total, 6u);
    progress.push_back(done);
    gate.Open();  // the writer goes on once the exit has begun
  });
  EXPECT_EQ(q.Pending(), 0u);
  EXPECT_EQ(gate.written.size(), 6u);
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.front(), 0u);
  EXPECT_EQ(progress.back(), 6u);
  EXPECT_EQ(group.Stop(), 0u);  // nothing left to drop
  EXPECT_FALSE(q.Queue(Job(u"/nowhere/after.png")));
  EXPECT_EQ(q.Pending(), 0u);
}

TEST(SaveQueue, JobsLeftWhenTheWorkersStopAreReportedNotLost) {
  WorkerGroup group;
  Gate gate;
  std::mutex m;
  std::vector<WString> failed, released;
  SaveQueue q(group, {[] { return 1u; }, {}, [&](const SaveJob& j) { return gate.Write(j); },
                      [&](const WString& p) {
                        std::lock_guard<std::mutex> l(m);
                        failed.push_back(p);
                      },
                      [&](const WString& p) {
                        std::lock_guard<std::mutex> l(m);
                        released.push_back(p);
                      },
                      {}});
  q.Queue(Job(u"/nowhere/first.png"));
  gate.WaitEntered(1);  // the one worker is writing the first
  q.Queue(Job(u"/nowhere/second.png"));
  q.Queue(Job(u"/nowhere/third.png"));
  // The workers stop (as at exit without waiting): the first is written, the two still queued are dropped,
  // and each of them is told as a failed save with its name released.
  std::thread stopper([&] { EXPECT_EQ(group.Stop(), 2u); });
  while (!group.Stopping().Cancelled()) std::this_thread::yield();  // the group is stopping: no job is taken now
  gate.Open();
  stopper.join();
  EXPECT_EQ(gate.written, std::vector<WString>{u"/nowhere/first.png"});
  EXPECT_EQ(failed, (std::vector<WString>{u"/nowhere/second.png", u"/nowhere/third.png"}));
  EXPECT_EQ(released.size(), 3u);
  EXPECT_EQ(q.Pending(), 0u);
}
