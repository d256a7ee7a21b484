#include "core/ds_ops.h"

#include <atomic>

namespace brivo::twain {

namespace {
// Read by the camera library's event thread too (PostMessage).
std::atomic<const DsOps*> g_ops{nullptr};
}  // namespace

const DsOps& Ops() { return *g_ops.load(std::memory_order_acquire); }

void SetOps(const DsOps* ops) { g_ops.store(ops, std::memory_order_release); }

}  // namespace brivo::twain
