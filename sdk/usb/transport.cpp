/*
 * Selects the process-wide USB backend, falling back to the platform's own when none is set, and
 * tracks per thread which context is delivering events.
 */
#include "usb/transport.h"

namespace brivo::usb {
namespace {
std::atomic<Backend*> g_backend{nullptr};
thread_local const Context* t_handling = nullptr;
}  // namespace

Backend& CurrentBackend() {
  Backend* b = g_backend.load(std::memory_order_acquire);
#ifdef _WIN32
  return b ? *b : WindowsBackend();
#else
  return b ? *b : LibusbBackend();
#endif
}

void SetBackend(Backend* backend) { g_backend.store(backend, std::memory_order_release); }

// Keeping the outer value lets scopes nest: leaving an inner one reinstates it.
EventHandlingScope::EventHandlingScope(const Context* ctx) : previous_(t_handling) { t_handling = ctx; }
EventHandlingScope::~EventHandlingScope() { t_handling = previous_; }

bool InEventHandling(const Context* ctx) { return ctx && t_handling == ctx; }

}  // namespace brivo::usb
