// Log output of the kernels. The kernels know nothing of the library's log;
// the load step installs a sink that forwards to it. Without a sink nothing
// is logged.
#pragma once

namespace brivo {

struct KernelLogSink {
  bool (*traceEnabled)(void* ctx) = nullptr;     // trace bit of the private flag word
  bool (*tableLogEnabled)(void* ctx) = nullptr;  // table-logging bit
  void (*write)(void* ctx, const char* line) = nullptr;
  void* ctx = nullptr;
};

// Installs the sink (copied); nullptr removes it. Set at load, before frames flow.
void SetKernelLogSink(const KernelLogSink* sink);

namespace klog {
bool TraceOn();
bool TablesOn();
void Write(const char* line);
}  // namespace klog

}  // namespace brivo
