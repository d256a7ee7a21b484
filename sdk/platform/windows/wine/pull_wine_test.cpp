// A camera of the catalogue opened by its WinUSB id and streamed in pull mode
// under Wine: the whole library above the transport, the stand-in WinUsb.dll
// with the model's emulated device side below it.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/catalogue.h"
#include "brivo/pylvex.hpp"
#include "camera/base_impl.h"
#include "camera/library_load.h"
#include "camera/open.h"
#include "models/cmos/register.h"
#include "platform/windows/win_ops.h"

namespace brivo::win {
namespace {

struct StandIn {
  HMODULE module = ::LoadLibraryW(L"WinUsb.dll");
  template <class F>
  F Get(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
  }
};

StandIn& Stand() {
  static StandIn s;
  return s;
}

HANDLE WINAPI DeviceCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                               DWORD flags, HANDLE templ) {
  if (path && std::wstring(path).rfind(L"\\\\?\\usb#", 0) == 0)
    return Stand().Get<HANDLE (*)(const wchar_t*)>("StandIn_CreateFile")(path);
  return ProductionOps().CreateFileW(path, access, share, sa, disposition, flags, templ);
}

BOOL WINAPI DeviceCloseHandle(HANDLE h) {
  Stand().Get<void (*)(HANDLE)>("StandIn_CloseFile")(h);
  return ProductionOps().CloseHandle(h);
}

struct Images {
  std::mutex lock;  // guards count
  std::condition_variable changed;
  unsigned count = 0;
  static void On(uint32_t event, void* ctx) {
    auto* s = static_cast<Images*>(ctx);
    if (event != PYLVEX_EVENT_IMAGE) return;
    std::lock_guard<std::mutex> l(s->lock);
    ++s->count;
    s->changed.notify_all();
  }
  bool WaitFor(unsigned n) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, std::chrono::seconds(60), [&] { return count >= n; });
  }
};

TEST(PullModeUnderWine, ACatalogueCameraStreamsStopsAndStreamsAgain) {
  ASSERT_NE(Stand().module, nullptr);
  LibraryLoad();
  RegisterCmosModels();
  WinOps ops = ProductionOps();
  ops.CreateFileW = &DeviceCreateFile;
  ops.CloseHandle = &DeviceCloseHandle;
  SetOps(&ops);
  const std::string id = "\\\\?\\usb#vid_0547&pid_6014#pull&1";
  const std::wstring path = std::wstring(id.begin(), id.end()) + L"#{05476310-0000-0000-0000-000000000000}";
  ASSERT_TRUE(Stand().Get<BOOL (*)(const wchar_t*, USHORT)>("StandIn_Plug")(path.c_str(), 0x6014));

  IPylvex* cam = OpenInternal(id.c_str());
  ASSERT_NE(cam, nullptr);
  const PylvexModel* m = static_cast<BaseImpl*>(cam)->Model();
  const uint32_t r = m->preview - 1;  // the smallest resolution
  ASSERT_EQ(cam->put_eSize(r), S_OK);
  std::vector<uint8_t> image(static_cast<size_t>(m->res[r].width) * m->res[r].height * 3 + 4 * m->res[r].height);
  for (unsigned run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const unsigned wanted = run == 0 ? 200 : 20;
    Images images;
    ASSERT_EQ(cam->Start(nullptr, nullptr, nullptr, nullptr, nullptr, &Images::On, &images, 0), S_OK);
    unsigned pulled = 0;
    while (pulled < wanted && images.WaitFor(pulled + 1)) {
      PylvexFrameInfoV2 info{};
      if (cam->PullImageWithRowPitchV2(image.data(), 24, 0, &info) != S_OK) continue;
      EXPECT_EQ(info.width, m->res[r].width);
      EXPECT_EQ(info.height, m->res[r].height);
      ++pulled;
    }
    EXPECT_EQ(pulled, wanted);
    EXPECT_EQ(cam->Stop(), S_OK);
  }
  cam->Close();
  EXPECT_EQ(Stand().Get<ULONG (*)()>("StandIn_OpenInterfaces")(), 0u);
  SetOps(nullptr);
}

}  // namespace
}  // namespace brivo::win
