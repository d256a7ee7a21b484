// Start-up of the Windows library (run once at load).
#include "base/process.h"
#include "camera/library_load.h"
#include "kernels/cpu.h"
#include "platform/windows/win_ops.h"

namespace brivo {

void InitDll() {
  DetectCpuFeatures();
  SYSTEM_INFO si{};
  win::Ops().GetSystemInfo(&si);
  CpuCount = si.dwNumberOfProcessors > 0 ? static_cast<int32_t>(si.dwNumberOfProcessors) : 1;
}

}  // namespace brivo
