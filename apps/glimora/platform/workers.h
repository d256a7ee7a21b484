// The one way the application runs work off the window's thread. A WorkerGroup owns threads: Start starts one,
// Stop cancels the group's token, wakes every queue and every sleeper it was told of, waits for every started
// thread without limit, then drops what was still queued, handing each dropped job to its queue's owner. Jobs
// wait in WorkQueues, a thread sleeps on an AutoEvent, work stops when its CancelToken says so, and a long job
// (LongJob) runs on a worker of its own and reports its progress to the window that shows it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/message.h"

// Asks work to stop: set by whoever cancels, polled by the work. One 32-bit word (non-zero: cancelled), read
// and written whole, so that a C interface that polls a flag is handed the word itself.
class CancelToken {
 public:
  explicit CancelToken(bool cancelled = false) : word_(cancelled ? 1 : 0) {}
  CancelToken(const CancelToken&) = delete;
  CancelToken& operator=(const CancelToken&) = delete;

  void Cancel() { Ref().store(1); }
  void Reset() { Ref().store(0); }
  bool Cancelled() const { return Ref().load() != 0; }
  // The word, for picproc's functions, which read it atomically.
  const int* Word() const { return &word_; }

 private:
  std::atomic_ref<int> Ref() const { return std::atomic_ref<int>(word_); }
  alignas(std::atomic_ref<int>::required_alignment) mutable int word_;
};

// An auto-reset event: Set wakes one Wait (or the next one).
class AutoEvent {
 public:
  explicit AutoEvent(bool signalled = false) : signalled_(signalled) {}
  void Set() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      signalled_ = true;
    }
    cv_.notify_one();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return signalled_; });
    signalled_ = false;
  }
  // Forgets a Set that no Wait has taken.
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
  }

 private:
  std::mutex mutex_;  // guards signalled_
  std::condition_variable cv_;
  bool signalled_;
};

class WorkQueueBase {
 public:
  virtual ~WorkQueueBase() = default;
  // Wakes every waiting worker (under the queue's mutex).
  virtual void Broadcast() = 0;
  // Drops the queued jobs; returns how many.
  virtual size_t Drop() = 0;
};

template <typename Job>
class WorkQueue final : public WorkQueueBase {
 public:
  // dropped: told of each job that is never taken (after the workers stopped), so that it is not lost unseen.
  explicit WorkQueue(std::function<void(Job&)> dropped = {}) : dropped_(std::move(dropped)) {}
  // Queues a job; false (and the job not kept) once stop is cancelled.
  bool Push(Job job, const CancelToken& stop) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop.Cancelled()) return false;
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
    return true;
  }
  // Waits for a job; nothing once stop is cancelled.
  std::optional<Job> Wait(const CancelToken& stop) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return stop.Cancelled() || !jobs_.empty(); });
    if (stop.Cancelled()) return std::nullopt;
    Job j = std::move(jobs_.front());
    jobs_.pop_front();
    return j;
  }
  size_t Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs_.size();
  }
  void Broadcast() override {
    std::lock_guard<std::mutex> lock(mutex_);
    cv_.notify_all();
  }
  size_t Drop() override {
    std::deque<Job> dropped;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      dropped.swap(jobs_);
    }
    if (dropped_)
      for (Job& j : dropped) dropped_(j);
    return dropped.size();
  }

 private:
  std::function<void(Job&)> dropped_;
  mutable std::mutex mutex_;  // guards jobs_
  std::condition_variable cv_;
  std::deque<Job> jobs_;
};

// The threads of a set of queues and their common stop token.
class WorkerGroup {
 public:
  WorkerGroup() = default;
  ~WorkerGroup() { Stop(); }
  WorkerGroup(const WorkerGroup&) = delete;
  WorkerGroup& operator=(const WorkerGroup&) = delete;

  // Cancelled from Stop on: the threads' bodies return when they see it.
  const CancelToken& Stopping() const { return stop_; }
  void AddQueue(WorkQueueBase* q) { queues_.push_back(q); }
  // Called by Stop after the token, for threads that sleep on something else than a queue.
  void WakeOnStop(std::function<void()> wake) { wakes_.push_back(std::move(wake)); }
  // Starts a thread running body; false after Stop, or when the system gives no thread.
  bool Start(std::function<void()> body) {
    std::lock_guard<std::mutex> lock(threadsLock_);
    if (stop_.Cancelled()) return false;
    try {
      threads_.emplace_back(std::move(body));
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }
  size_t Started() const {
    std::lock_guard<std::mutex> lock(threadsLock_);
    return threads_.size();
  }
  // Cancels the token, broadcasts each queue and calls each wake, joins every thread, drops the queued jobs;
  // returns the number dropped. Not from one of the group's own threads.
  size_t Stop() {
    stop_.Cancel();
    std::vector<WorkQueueBase*> queues;
    queues.swap(queues_);  // a second Stop (the destructor's) touches no queue
    std::vector<std::function<void()>> wakes;
    wakes.swap(wakes_);
    for (WorkQueueBase* q : queues) q->Broadcast();
    for (auto& wake : wakes) wake();
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(threadsLock_);
      threads.swap(threads_);
    }
    for (auto& t : threads)
      if (t.joinable()) t.join();
    size_t dropped = 0;
    for (WorkQueueBase* q : queues) dropped += q->Drop();
    return dropped;
  }

 private:
  CancelToken stop_;
  std::vector<WorkQueueBase*> queues_;
  std::vector<std::function<void()>> wakes_;
  mutable std::mutex threadsLock_;  // guards threads_
  std::vector<std::thread> threads_;
};

// A long piece of work on a worker thread of its own, started once: the work polls `cancel` and reports its
// progress, which is posted to the window that shows the job (a progress dialog: progressMessage with the
// percent as wParam; above 100 ends it). The owner may cancel it and waits for it; so does the destructor.
class LongJob {
 public:
  explicit LongJob(UINT progressMessage) : progressMessage_(progressMessage) {}
  virtual ~LongJob() { Wait(); }
  LongJob(const LongJob&) = delete;
  LongJob& operator=(const LongJob&) = delete;

  void SetBody(std::function<void()> body) { body_ = std::move(body); }
  bool HasBody() const { return static_cast<bool>(body_); }
  // Starts the body on the worker (once); false without a body or a thread.
  bool Start();
  bool Started() const { return started_.load(); }
  bool Finished() const { return finished_.load(); }
  // Waits for the worker to end (no messages dispatched).
  void Wait() { worker_.Stop(); }

  // From the worker: the percent to the window that shows the job, if there is one.
  void ReportProgress(int percent) const;
  // The same for C interfaces that report through a function and its context (the job).
  static void ReportProgressTo(void* job, int percent) { static_cast<const LongJob*>(job)->ReportProgress(percent); }

  CancelToken cancel;
  std::atomic<HWND> progressWindow{nullptr};

 private:
  const UINT progressMessage_;
  std::function<void()> body_;
  std::atomic<bool> started_{false}, finished_{false};
  WorkerGroup worker_;
};
