#include "platform/power.h"

#include <QCursor>
#include <QGuiApplication>

#include <atomic>

namespace {

std::atomic<EXECUTION_STATE> g_state{ES_CONTINUOUS};
std::atomic<uint64_t> g_nudges{0};

}  // namespace

EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags) {
  if (flags & ES_AWAYMODE_REQUIRED) return 0;
  const EXECUTION_STATE before = g_state;
  if (flags & ES_CONTINUOUS) g_state = flags;
  return before;
}

EXECUTION_STATE CurrentExecutionState() { return g_state; }

void NudgeMouse(int dx, int dy) {
  ++g_nudges;
  // Without a screen (offscreen tests) there is no pointer to move.
  if (QGuiApplication::primaryScreen() && QGuiApplication::platformName() != "offscreen")
    QCursor::setPos(QCursor::pos() + QPoint(dx, dy));
}

uint64_t MouseNudges() { return g_nudges; }
