// Background workers over queues of jobs: each queue has its own mutex and condition variable, all share
// one run flag. Stopping clears the flag, wakes every queue under its mutex, waits for every started thread
// without limit, then drops what was still queued, handing each dropped job to its queue's owner.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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
  // Queues a job; false (and the job not kept) after the run flag was cleared.
  bool Push(Job job, const std::atomic<bool>& run) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!run.load()) return false;
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
    return true;
  }
  // Waits for a job; nothing once the run flag is cleared.
  std::optional<Job> Wait(const std::atomic<bool>& run) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return !run.load() || !jobs_.empty(); });
    if (!run.load()) return std::nullopt;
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

// The threads of a set of queues and their common run flag.
class WorkerGroup {
 public:
  WorkerGroup() = default;
  ~WorkerGroup() { Stop(); }
  WorkerGroup(const WorkerGroup&) = delete;
  WorkerGroup& operator=(const WorkerGroup&) = delete;

  const std::atomic<bool>& Running() const { return run_; }
  void AddQueue(WorkQueueBase* q) { queues_.push_back(q); }
  // Starts a thread running body; the body returns when the run flag is cleared. False after Stop.
  bool Start(std::function<void()> body) {
    std::lock_guard<std::mutex> lock(threadsLock_);
    if (!run_.load()) return false;
    threads_.emplace_back(std::move(body));
    return true;
  }
  size_t Started() const {
    std::lock_guard<std::mutex> lock(threadsLock_);
    return threads_.size();
  }
  // Clears the flag, broadcasts each queue, joins every thread, drops the queued jobs; returns the number dropped.
  size_t Stop() {
    run_.store(false);
    std::vector<WorkQueueBase*> queues;
    queues.swap(queues_);  // a second Stop (the destructor's) touches no queue
    for (WorkQueueBase* q : queues) q->Broadcast();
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
  std::atomic<bool> run_{true};
  std::vector<WorkQueueBase*> queues_;
  mutable std::mutex threadsLock_;  // guards threads_
  std::vector<std::thread> threads_;
};
