// A TWAIN host under Wine's own source manager (twain_32.dll), with brivo.ds
// installed as C:\windows\twain_64\sane.ds in the prefix (the one name of a
// data source Wine's source manager loads besides its own gphoto2.ds): the
// whole acquisition in each transfer mode on an emulated camera through the
// WinUSB stand-in, and the emulator's chart in every image.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/twain.h"
#include "tests/wine_camera.h"

namespace brivo::twain::testing {
namespace {

struct SourceManager {
  HMODULE module = ::LoadLibraryW(L"twain_32.dll");
  DSMENTRYPROC entry = reinterpret_cast<DSMENTRYPROC>(reinterpret_cast<void*>(::GetProcAddress(module, "DSM_Entry")));
};

class HostTest : public ::testing::TestWithParam<TW_UINT16> {
 protected:
  TW_UINT16 Dsm(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    return dsm.entry(&app, dest, dg, dat, msg, data);
  }
  SourceManager dsm;
  TW_IDENTITY app{};
};

TEST_P(HostTest, AcquiresTheEmulatedCamerasChartThroughWinesSourceManager) {
  const TW_UINT16 mode = GetParam();
  ASSERT_NE(dsm.entry, nullptr);
  WineCamera camera(L"USB\\VID_0547&PID_6310\\HOST1", 0x6310);
  ASSERT_TRUE(camera.Ok());
  HWND window = ::CreateWindowW(L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr) << "a window needs a display driver (Wine's null driver here)";
  app.Version.MajorNum = 1;
  app.ProtocolMajor = 2;
  app.ProtocolMinor = 4;
  app.SupportedGroups = DG_CONTROL | DG_IMAGE;
  std::strcpy(app.Manufacturer, "Brivo tests");
  std::strcpy(app.ProductFamily, "Hosts");
  std::strcpy(app.ProductName, "Wine host");
  ASSERT_EQ(Dsm(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &window), TWRC_SUCCESS);

  // The source manager lists its own gphoto2.ds beside ours.
  TW_IDENTITY ours{}, src{};
  std::vector<std::string> listed;
  for (TW_UINT16 rc = Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &src); rc == TWRC_SUCCESS;
       rc = Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &src)) {
    listed.emplace_back(src.ProductName);
    if (std::strcmp(src.ProductName, "Brivo") == 0) ours = src;
    src = TW_IDENTITY{};
  }
  ASSERT_EQ(std::string(ours.Manufacturer), "Corvell") << "listed: " << listed.size();
  ASSERT_EQ(Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &ours), TWRC_SUCCESS);

  // The mode the host will use, as hosts negotiate it.
  void* one = ::GlobalAlloc(GMEM_MOVEABLE, sizeof(TW_ONEVALUE));
  auto* v = static_cast<TW_ONEVALUE*>(::GlobalLock(one));
  v->ItemType = TWTY_UINT16;
  v->Item = mode;
  ::GlobalUnlock(one);
  TW_CAPABILITY cap{ICAP_XFERMECH, TWON_ONEVALUE, one};
  EXPECT_EQ(Dsm(&ours, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap), TWRC_SUCCESS);
  ::GlobalFree(one);

  TW_USERINTERFACE ui{FALSE, FALSE, window};
  ASSERT_EQ(Dsm(&ours, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
  bool ready = false;
  for (const DWORD end = ::GetTickCount() + 60000; !ready && ::GetTickCount() < end;) {
    MSG m;
    if (!::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      continue;
    }
    TW_EVENT ev{&m, MSG_NULL};
    if (Dsm(&ours, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev) == TWRC_DSEVENT) {
      ready = ev.TWMessage == MSG_XFERREADY;
      continue;
    }
    ::TranslateMessage(&m);
    ::DispatchMessageW(&m);
  }
  ASSERT_TRUE(ready) << "MSG_XFERREADY through the source manager's event";

  TW_IMAGEINFO info{};
  ASSERT_EQ(Dsm(&ours, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
  ASSERT_GT(info.ImageWidth, 0);
  ASSERT_GT(info.ImageLength, 0);
  EXPECT_EQ(info.BitsPerPixel, 24);
  RgbImage img;
  if (mode == TWSX_NATIVE) {
    TW_HANDLE h = nullptr;
    ASSERT_EQ(Dsm(&ours, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &h), TWRC_XFERDONE);
    img = FromDib(static_cast<const uint8_t*>(::GlobalLock(h)));
    ::GlobalUnlock(h);
    ::GlobalFree(h);
  } else if (mode == TWSX_MEMORY) {
    // Strips of 100 rows into a block the host hands over by handle.
    TW_SETUPMEMXFER setup{};
    ASSERT_EQ(Dsm(&ours, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
    void* block = ::GlobalAlloc(GMEM_MOVEABLE, size_t{setup.MinBufSize} * 100);
    img = {static_cast<uint32_t>(info.ImageWidth), static_cast<uint32_t>(info.ImageLength), {}};
    img.rgb.resize(size_t{img.width} * img.height * 3);
    TW_UINT16 rc = TWRC_SUCCESS;
    while (rc == TWRC_SUCCESS) {
      TW_IMAGEMEMXFER x{};
      x.Memory = {TWMF_APPOWNS | TWMF_HANDLE, setup.MinBufSize * 100, block};
      rc = Dsm(&ours, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
      if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) break;
      const auto* p = static_cast<const uint8_t*>(::GlobalLock(block));
      for (uint32_t r = 0; r < x.Rows; ++r)
        std::memcpy(&img.rgb[size_t{x.YOffset + r} * img.width * 3], p + size_t{r} * x.BytesPerRow, size_t{img.width} * 3);
      ::GlobalUnlock(block);
    }
    ::GlobalFree(block);
    ASSERT_EQ(rc, TWRC_XFERDONE);
  } else {
    char path[MAX_PATH];
    ::GetFullPathNameA("twain-file-transfer.bmp", MAX_PATH, path, nullptr);
    TW_SETUPFILEXFER f{};
    std::strcpy(f.FileName, path);
    f.Format = TWFF_BMP;
    ASSERT_EQ(Dsm(&ours, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &f), TWRC_SUCCESS);
    ASSERT_EQ(Dsm(&ours, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
    FILE* file = std::fopen(path, "rb");
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> bytes(64 << 20);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    img = FromDib(bytes.data() + 14);
  }
  TW_PENDINGXFERS p{};
  EXPECT_EQ(Dsm(&ours, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &p), TWRC_SUCCESS);
  EXPECT_EQ(Dsm(&ours, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
  EXPECT_EQ(Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &ours), TWRC_SUCCESS);
  EXPECT_EQ(Dsm(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &window), TWRC_SUCCESS);
  ::DestroyWindow(window);

  EXPECT_EQ(img.width, static_cast<uint32_t>(info.ImageWidth));
  EXPECT_EQ(img.height, static_cast<uint32_t>(info.ImageLength));
  Keep(img, mode == TWSX_NATIVE ? "twain-native.bmp" : mode == TWSX_MEMORY ? "twain-memory.bmp" : "twain-file.bmp");
  EXPECT_EQ(ChartFaults(img), "") << "the chart upright, red not swapped with blue";
}

INSTANTIATE_TEST_SUITE_P(Modes, HostTest, ::testing::Values(TWSX_NATIVE, TWSX_MEMORY, TWSX_FILE),
                         [](const ::testing::TestParamInfo<TW_UINT16>& i) {
                           return i.param == TWSX_NATIVE ? "Native" : i.param == TWSX_MEMORY ? "Memory" : "File";
                         });

}  // namespace
}  // namespace brivo::twain::testing
