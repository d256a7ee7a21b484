// The focus-stacking worker: one thread (owner: the application; started by EdfStartWorker, ended by
// EdfStopWorker) that takes one command at a time from the command block and runs it at below-normal
// priority.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "edf/context.h"
#include "edf/edf.h"
#include "edf/fft.h"
#include "edf/worker.h"

EdfRunFlagWord EdfRunFlag;

namespace edf {

static_assert(sizeof(EdfCommandBlock) == 4176);
static_assert(offsetof(EdfCommandBlock, userData) == 8 && offsetof(EdfCommandBlock, width) == 16 &&
              offsetof(EdfCommandBlock, mode) == 24 && offsetof(EdfCommandBlock, params) == 28 &&
              offsetof(EdfCommandBlock, callback) == 56 && offsetof(EdfCommandBlock, items) == 64 &&
              offsetof(EdfCommandBlock, output) == 4160 && offsetof(EdfCommandBlock, count) == 4168);

namespace {

std::atomic<int> processorOverride{0};

struct Worker {
  EdfCommandBlock block{};
  std::mutex commandLock;  // guards block
  AutoEvent commandEvent{false};
  AutoEvent idleEvent{true};
  WorkerGroup thread;  // the one worker thread
  bool started = false;
  std::atomic<bool> accepting{true};
};

// Start, stop and the submits run on the client's thread; the pointer changes only in start and stop.
std::unique_ptr<Worker>& TheWorker() {
  static std::unique_ptr<Worker> w;
  return w;
}

// Below-normal priority for the fusion (and the band threads it starts, which inherit it).
class LowerPriority {
 public:
  LowerPriority() {
    tid_ = gettid();
    errno = 0;
    old_ = getpriority(PRIO_PROCESS, static_cast<id_t>(tid_));
    known_ = errno == 0;
    if (known_) setpriority(PRIO_PROCESS, static_cast<id_t>(tid_), std::min(old_ + 4, 19));
  }
  ~LowerPriority() {
    // Raising it back needs a privilege the user may lack; the worker then stays lower.
    if (known_) setpriority(PRIO_PROCESS, static_cast<id_t>(tid_), old_);
  }
  LowerPriority(const LowerPriority&) = delete;
  LowerPriority& operator=(const LowerPriority&) = delete;

 private:
  pid_t tid_;
  int old_ = 0;
  bool known_ = false;
};

void Loop(Worker* w) {
  for (;;) {
    w->commandEvent.Wait();
    EdfCommandBlock local;
    {
      std::lock_guard<std::mutex> lock(w->commandLock);
      local = w->block;
    }
    if (local.command == kEdfQuit) break;
    if (local.command == kEdfFuseFrames || local.command == kEdfFuseFiles) {
      LowerPriority lower;
      if (local.command == kEdfFuseFrames)
        EdfRunFrames(reinterpret_cast<const uint8_t* const*>(local.items), local.count, local.width, local.height,
                     local.output, local.mode, local.params, local.callback, local.userData);
      else
        EdfRunFiles(reinterpret_cast<const char16_t* const*>(local.items), local.count, local.mode, local.params,
                    local.callback, local.userData);
    }
    EdfRunFlag.store(0);
    w->idleEvent.Set();
  }
  w->idleEvent.Set();
}

// Hands a command to the worker; the command's code when it cannot take it.
int Submit(int32_t command, const void* const* items, uint64_t count, int32_t width, int32_t height, uint32_t mode,
           const EdfParams* params, uint8_t* output, EdfProgressCallback callback, uint64_t userData) {
  auto refuse = [&](int32_t code) {
    if (callback) callback(0, 0, 0, userData, code);
    return code;
  };
  Worker* w = TheWorker().get();
  if (!w || !w->started || !w->accepting) return refuse(EdfNoWorker);
  if (count > static_cast<uint64_t>(EdfMaxImages)) return refuse(EdfTooManyImages);
  w->idleEvent.Wait();
  if (!w->accepting) {
    // The worker has stopped meanwhile: the idle signal passes on to whoever waits next.
    w->idleEvent.Set();
    return refuse(EdfNoWorker);
  }
  {
    std::lock_guard<std::mutex> lock(w->commandLock);
    EdfCommandBlock& b = w->block;
    b.callback = callback;
    b.userData = userData;
    b.command = command;
    std::fill(std::begin(b.items), std::end(b.items), nullptr);
    if (items) std::copy(items, items + count, b.items);
    b.count = count;
    b.output = output;
    b.width = width;
    b.height = height;
    b.mode = mode;
    b.params = params ? *params : EdfParams{};
  }
  EdfRunFlag.store(1);
  w->commandEvent.Set();
  return 0;
}

void NoOp(Worker* w) {
  {
    std::lock_guard<std::mutex> lock(w->commandLock);
    w->block.command = kEdfNothing;
  }
  EdfRunFlag.store(1);
  w->commandEvent.Set();
}

}  // namespace
}  // namespace edf

using namespace edf;

void EdfSetProcessorCount(int count) { processorOverride.store(std::max(count, 0)); }

int EdfProcessorCount() {
  const int o = processorOverride.load();
  if (o > 0) return o;
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

void EdfStartWorker() {
  auto& slot = TheWorker();
  if (slot && slot->started) return;
  const int processors = EdfProcessorCount();
  if (processors >= 2) FftStartThreads(processors);
  auto w = std::make_unique<Worker>();
  w->block.command = kEdfNothing;
  // Without a thread submits are refused.
  Worker* worker = w.get();
  w->started = w->thread.Start([worker] { Loop(worker); });
  slot = std::move(w);
}

void EdfStopWorker() {
  auto& slot = TheWorker();
  Worker* w = slot.get();
  if (!w) return;
  if (w->started) {
    EdfRunFlag.store(0);
    w->idleEvent.Wait();
    w->accepting = false;
    {
      std::lock_guard<std::mutex> lock(w->commandLock);
      w->block.command = kEdfQuit;
    }
    EdfRunFlag.store(1);
    w->commandEvent.Set();
    w->thread.Stop();
    w->started = false;
  }
  FftStopThreads();
  EdfRunFlag.store(0);
  // The events and the lock stay allocated for the process: a submit that woke as the worker ended may still
  // be passing its idle signal on.
  static std::vector<std::unique_ptr<Worker>> ended;
  ended.push_back(std::move(slot));
}

int EdfSubmitImages(const char16_t* const* paths, uint64_t count, uint32_t mode, const EdfParams* params,
                    EdfProgressCallback callback, uint64_t userData) {
  return Submit(kEdfFuseFiles, reinterpret_cast<const void* const*>(paths), count, 0, 0, mode, params, nullptr,
                callback, userData);
}

int EdfSubmitFrames(const uint8_t* const* bits, uint64_t count, int32_t width, int32_t height, uint32_t mode,
                    const EdfParams* params, uint8_t* output, EdfProgressCallback callback, uint64_t userData) {
  return Submit(kEdfFuseFrames, reinterpret_cast<const void* const*>(bits), count, width, height, mode, params,
                output, callback, userData);
}

void EdfCancel() {
  Worker* w = TheWorker().get();
  if (!w || !w->started || !w->accepting) return;
  EdfRunFlag.store(0);
  w->idleEvent.Wait();
  NoOp(w);
  w->idleEvent.Wait();
  NoOp(w);
}
