/*
 * Runs Lua scripts one after another on a worker thread and hands each result back to the thread
 * of the LuaColumnRuns object through a queued call. Submit tags a job with the current evaluation
 * and the cancel count; run() takes it from the queue, and RunInEvaluation charges its time to
 * that evaluation. lock_ guards the two evaluation pointers, while the counters are atomic.
 */
#include "table/luaruns.h"

#include <i18n/i18n.h>

#include <QTimer>

#include <algorithm>

#include "platform/codepage.h"

namespace table {

LuaRunLimits& WorkerLuaLimits() {
  static LuaRunLimits l;
  return l;
}

LuaColumnRuns::LuaColumnRuns() {
  worker_.AddQueue(&queue_);
  worker_.Start([this] { run(); });
}

// Cancel comes first so that a script still running has been told to end before the worker is
// stopped.
LuaColumnRuns::~LuaColumnRuns() {
  Cancel();
  worker_.Stop();
}

LuaColumnRuns& LuaColumnRuns::Instance() {
  static LuaColumnRuns runs;
  return runs;
}

// Submits made in one pass of the event loop share the result, and so one total. The timer only
// drops this reference: queued jobs keep the evaluation alive through their own.
std::shared_ptr<LuaColumnRuns::Evaluation> LuaColumnRuns::current() {
  std::lock_guard<std::mutex> l(lock_);
  if (!evaluation_) {
    evaluation_ = std::make_shared<Evaluation>();
    // What is asked for until the window's thread waits for events again belongs to it.
    QTimer::singleShot(0, this, [this] {
      std::lock_guard<std::mutex> again(lock_);
      evaluation_.reset();
    });
  }
  return evaluation_;
}

void LuaColumnRuns::Submit(std::shared_ptr<const LuaObjectsSnapshot> objects, std::string script, Told told) {
  // Counted before the push, because the worker may finish the job at once; a push that fails
  // takes the count back and told is not called.
  ++pending_;
  if (!queue_.Push(Job{std::move(objects), std::move(script), std::move(told), current(), cancelled_.load()}, worker_.Stopping()))
    --pending_;
}

void LuaColumnRuns::Cancel() {
  // Each job holds its evaluation: a new flag for what comes next, the old ones set.
  std::lock_guard<std::mutex> l(lock_);
  // The count reaches waiting jobs of earlier evaluations, whose tokens are no longer held here: a
  // job marked 4 is skipped once the count is 5.
  cancelled_.fetch_add(1);
  if (evaluation_) evaluation_->stop.Cancel();
  if (running_) running_->stop.Cancel();
  evaluation_.reset();
}

LuaRunDone RunInEvaluation(const LuaObjectsSnapshot& objects, std::string_view script, LuaEvaluation& e,
                           const CancelToken* stop) {
  LuaRunDone done;
  // A given stop takes the place of the evaluation's token; the two are not combined.
  const CancelToken& token = stop ? *stop : e.stop;
  if (token.Cancelled()) return done;
  const LuaRunLimits& limits = WorkerLuaLimits();
  const int64_t left = limits.total.count() - e.spentMs.load();
  const std::string totalText = WToNarrow(i18n_string("ids_luatotaltime"));
  done.ran = true;
  // ran is already true here, so the message about the spent total is kept as the result although
  // no script ran.
  if (left <= 0) {
    done.result.value = totalText;
    return done;
  }
  // With 60000 ms in total and 59500 spent, 500 are left, so the script gets 500 instead of its
  // own 2000.
  LuaLimits each = limits.each;
  each.time = std::min(each.time, std::chrono::milliseconds(left));
  each.stop = &token;
  const auto start = std::chrono::steady_clock::now();
  done.result = objects.Run(script, each);
  e.spentMs += std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  done.ran = !token.Cancelled();
  // Stopped by what was left of the total, not by its own budget.
  if (done.ran && each.time < limits.each.time && e.spentMs.load() >= limits.total.count())
    if (const std::string* text = done.result.Text(); text && *text == WToNarrow(i18n_string("ids_luatime")))
      done.result.value = totalText;
  return done;
}

void LuaColumnRuns::run() {
  while (std::optional<Job> job = queue_.Wait(worker_.Stopping())) {
    {
      std::lock_guard<std::mutex> l(lock_);
      // Set before the mark is compared: a Cancel before this lock has raised the count, and one
      // after it finds running_ and stops the script.
      running_ = job->evaluation;
    }
    Done done;
    if (job->objects && job->cancelMark == cancelled_.load()) done = RunInEvaluation(*job->objects, job->script, *job->evaluation);
    // Also discards a result whose Cancel came just after the script ended.
    if (job->cancelMark != cancelled_.load()) done.ran = false;
    {
      std::lock_guard<std::mutex> l(lock_);
      running_.reset();
    }
    QMetaObject::invokeMethod(
        this,
        [this, told = std::move(job->told), done = std::move(done)] {
          // Lowered on the receiving thread and before told, so the callback sees a count without
          // its own run.
          --pending_;
          if (told) told(done);
        },
        Qt::QueuedConnection);
  }
}

}  // namespace table
