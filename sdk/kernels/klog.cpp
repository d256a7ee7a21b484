/*
 * Keeps one sink for the whole program and tests each pointer before calling it, so an empty sink
 * answers false and drops lines; table logging also requires tracing.
 */
#include "kernels/klog.h"

namespace brivo {

namespace {
KernelLogSink g_sink;
}

void SetKernelLogSink(const KernelLogSink* sink) { g_sink = sink != nullptr ? *sink : KernelLogSink{}; }

namespace klog {
bool TraceOn() { return g_sink.write != nullptr && g_sink.traceEnabled != nullptr && g_sink.traceEnabled(g_sink.ctx); }
bool TablesOn() { return TraceOn() && g_sink.tableLogEnabled != nullptr && g_sink.tableLogEnabled(g_sink.ctx); }
void Write(const char* line) {
  if (g_sink.write != nullptr) g_sink.write(g_sink.ctx, line);
}
}  // namespace klog

}  // namespace brivo
