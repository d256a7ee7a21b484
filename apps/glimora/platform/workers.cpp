/*
 * Starts a LongJob's body on its worker and posts its progress to the window showing it.
 */
#include "platform/workers.h"

#include "platform/message.h"

bool LongJob::Start() {
  if (!body_ || started_.load()) return false;
  auto body = std::move(body_);
  body_ = nullptr;
  // Set before the thread exists, so the body already sees Started() as true.
  started_.store(true);
  if (worker_.Start([this, body = std::move(body)] {
        body();
        finished_.store(true);
      }))
    return true;
  started_.store(false);
  return false;
}

void LongJob::ReportProgress(int percent) const {
  if (HWND w = progressWindow.load()) ::PostMessage(w, progressMessage_, static_cast<WPARAM>(percent), 0);  // forwards
}
