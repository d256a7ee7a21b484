// Lua columns computed off the window's thread. A run is a script over objects taken as plain values
// (LuaObjectsSnapshot); runs go to one worker in the order they come and each result is told back on the
// window's thread, so that the list fills its rows as their values come. The runs asked for together (before
// the window's thread next waits for events: one paint of the list, one export) make an evaluation, which has
// a total budget beside each script's own; Cancel stops every run asked for so far.
#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/workers.h"
#include "table/lua.h"
#include "table/luaobjects.h"

namespace table {

// What a script may take on the worker: each run, and all the runs of one evaluation together. A run beyond
// the evaluation's total gives the translated "ids_luatotaltime".
struct LuaRunLimits {
  LuaLimits each{400'000'000, 32u << 20, std::chrono::milliseconds(2000)};
  std::chrono::milliseconds total{60'000};
};
LuaRunLimits& WorkerLuaLimits();

// One evaluation: what its runs have spent together, and its stop.
struct LuaEvaluation {
  CancelToken stop;
  std::atomic<int64_t> spentMs{0};
};
struct LuaRunDone {
  LuaResult result;
  bool ran = false;  // false: stopped by the evaluation's token before it ended (nothing to keep)
};
// Runs the script over the objects within its own budget and what is left of the evaluation's total (the
// translated "ids_luatotaltime" once that is spent).
// stop, when given, ends it as the evaluation's own token does (a progress dialog's Cancel).
LuaRunDone RunInEvaluation(const LuaObjectsSnapshot& objects, std::string_view script, LuaEvaluation& evaluation,
                           const CancelToken* stop = nullptr);

class LuaColumnRuns : public QObject {
 public:
  using Done = LuaRunDone;
  using Told = std::function<void(const Done&)>;

  LuaColumnRuns();
  ~LuaColumnRuns() override;
  // The one of the program (made on the window's thread on first use).
  static LuaColumnRuns& Instance();

  // Queues the script over the objects; told on the window's thread when it ended or was cancelled.
  void Submit(std::shared_ptr<const LuaObjectsSnapshot> objects, std::string script, Told told);
  // Every run asked for so far ends: a running script at its next look at its budget, the waiting ones at once.
  void Cancel();
  // Runs asked for and not yet told.
  int Pending() const { return pending_.load(); }

 private:
  using Evaluation = LuaEvaluation;
  struct Job {
    std::shared_ptr<const LuaObjectsSnapshot> objects;
    std::string script;
    Told told;
    std::shared_ptr<Evaluation> evaluation;
    uint64_t cancelMark = 0;  // the Cancel count when it was asked for
  };
  void run();
  std::shared_ptr<Evaluation> current();

  std::mutex lock_;  // guards evaluation_, running_
  std::shared_ptr<Evaluation> evaluation_, running_;
  std::atomic<int> pending_{0};
  std::atomic<uint64_t> cancelled_{0};
  WorkQueue<Job> queue_;
  WorkerGroup worker_;
};

}  // namespace table
