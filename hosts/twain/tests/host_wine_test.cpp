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
  // Must stand before entry: members are initialised in the order they are declared, and entry
  // looks its function up in this module.
  HMODULE module = ::LoadLibraryW(L"twain_32.dll");
  DSMENTRYPROC entry = reinterpret_cast<DSMENTRYPROC>(reinterpret_cast<void*>(::GetProcAddress(module, "DSM_Entry")));
};

// A host that has opened Wine's source manager and our source on an emulated
// camera, negotiated a transfer mode and waited for MSG_XFERREADY (state 6).
class HostSession {
 public:
  // Returns false at the first step that fails. The flags dsmOpen, dsOpen and enabled record how
  // far it got, so the destructor undoes just the steps that succeeded.
  bool Open(TW_UINT16 mode) {
    if (!dsm.entry || !camera.Ok()) return false;
    window = ::CreateWindowW(L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(window, nullptr) << "a window needs a display driver (Wine's null driver here)";
    if (!window) return false;
    app.Version.MajorNum = 1;
    app.ProtocolMajor = 2;
    app.ProtocolMinor = 4;
    app.SupportedGroups = DG_CONTROL | DG_IMAGE;
    std::strcpy(app.Manufacturer, "Brivo tests");
    std::strcpy(app.ProductFamily, "Hosts");
    std::strcpy(app.ProductName, "Wine host");
    // A null destination addresses the source manager itself; the parent window is passed as a
    // pointer to its handle.
    if (Dsm(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &window) != TWRC_SUCCESS) return false;
    dsmOpen = true;

    // The source manager lists its own gphoto2.ds beside ours.
    TW_IDENTITY src{};
    std::vector<std::string> listed;
    // The list ends with the first answer other than TWRC_SUCCESS. If our source is not in it,
    // ours stays zeroed and the check of the manufacturer below fails.
    for (TW_UINT16 rc = Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &src); rc == TWRC_SUCCESS;
         rc = Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &src)) {
      listed.emplace_back(src.ProductName);
      if (std::strcmp(src.ProductName, "Brivo") == 0) ours = src;
      src = TW_IDENTITY{};
    }
    EXPECT_EQ(std::string(ours.Manufacturer), "Corvell") << "listed: " << listed.size();
    if (Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &ours) != TWRC_SUCCESS) return false;
    dsOpen = true;

    // The mode the host will use, as hosts negotiate it.
    void* one = ::GlobalAlloc(GMEM_MOVEABLE, sizeof(TW_ONEVALUE));
    // A capability's value travels in a global memory block given by handle. The host fills it
    // while locked, unlocks it before the call and frees it afterwards, as the block remains its
    // own.
    auto* v = static_cast<TW_ONEVALUE*>(::GlobalLock(one));
    v->ItemType = TWTY_UINT16;
    v->Item = mode;
    ::GlobalUnlock(one);
    TW_CAPABILITY cap{ICAP_XFERMECH, TWON_ONEVALUE, one};
    EXPECT_EQ(Dsm(&ours, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap), TWRC_SUCCESS);
    ::GlobalFree(one);

    if (Dsm(&ours, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS) return false;
    enabled = true;
    bool ready = false;
    for (const DWORD end = ::GetTickCount() + 60000; !ready && ::GetTickCount() < end;) {
      MSG m;
      if (!::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        continue;
      }
      TW_EVENT ev{&m, MSG_NULL};
      // TWRC_DSEVENT means the source has consumed the message, so it is not dispatched again.
      // TWMessage then carries the source's notice, if there is one; with MSG_NULL the loop goes
      // on.
      if (Dsm(&ours, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev) == TWRC_DSEVENT) {
        ready = ev.TWMessage == MSG_XFERREADY;
        continue;
      }
      ::TranslateMessage(&m);
      ::DispatchMessageW(&m);
    }
    EXPECT_TRUE(ready) << "MSG_XFERREADY through the source manager's event";
    return ready;
  }
  // Takes the states back in reverse order: disable, close the source, close the source manager.
  // The window goes last because the source manager was opened with it as parent.
  ~HostSession() {
    if (enabled) {
      EXPECT_EQ(Dsm(&ours, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    }
    if (dsOpen) {
      EXPECT_EQ(Dsm(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &ours), TWRC_SUCCESS);
    }
    if (dsmOpen) {
      EXPECT_EQ(Dsm(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &window), TWRC_SUCCESS);
    }
    if (window) ::DestroyWindow(window);
  }
  TW_UINT16 Ds(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) { return Dsm(&ours, dg, dat, msg, data); }
  // The one way into the source manager. A null dest is for the manager itself, and Ds fills in
  // ours for what the source must answer.
  TW_UINT16 Dsm(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    return dsm.entry(&app, dest, dg, dat, msg, data);
  }
  TW_IMAGEINFO Info() {
    TW_IMAGEINFO info{};
    EXPECT_EQ(Ds(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_GT(info.ImageWidth, 0);
    EXPECT_GT(info.ImageLength, 0);
    EXPECT_EQ(info.BitsPerPixel, 24);
    return info;
  }
  bool EndTransfer() {
    TW_PENDINGXFERS p{};
    return Ds(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &p) == TWRC_SUCCESS;
  }

  SourceManager dsm;
  // Plugged in before Open runs and, being a member, removed only after the destructor's body has
  // closed the source.
  WineCamera camera{L"USB\\VID_0547&PID_6310\\HOST1", 0x6310};
  TW_IDENTITY app{}, ours{};
  HWND window = nullptr;
  TW_USERINTERFACE ui{FALSE, FALSE, nullptr};
  bool dsmOpen = false, dsOpen = false, enabled = false;
};

// The parameter is the transfer mechanism (TWSX_NATIVE, TWSX_MEMORY or TWSX_FILE).
class HostTest : public ::testing::TestWithParam<TW_UINT16> {};

// Gives an empty vector when the file cannot be opened, which the caller's size check catches.
// Reads at most 64 MiB; the second resize cuts the buffer to what was read.
std::vector<uint8_t> ReadFile(const char* path) {
  std::vector<uint8_t> bytes;
  if (FILE* file = std::fopen(path, "rb")) {
    bytes.resize(64 << 20);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
  }
  return bytes;
}

// A buffer as a host may give it to a memory transfer: owned by the host or
// left to the source (no buffer given), by pointer or by handle, of a number
// of rows (0: the size the source prefers) and some bytes more.
struct MemoryForm {
  const char* name;
  TW_UINT32 flags;
  uint32_t rows;
  // Fewer bytes than a row leave a rest the source must not write to.
  uint32_t extra;
};

// One memory transfer in the form given, its strips put together top-down;
// every strip's description checked against the rows that came before it.
bool MemoryTransfer(HostSession& host, const TW_IMAGEINFO& info, const MemoryForm& form, RgbImage* img) {
  TW_SETUPMEMXFER setup{};
  EXPECT_EQ(host.Ds(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
  const uint32_t w = static_cast<uint32_t>(info.ImageWidth), h = static_cast<uint32_t>(info.ImageLength);
  // Rows are padded to 4 bytes: 5 pixels are 15 bytes of colour and give (120 + 31) / 8 = 18,
  // rounded down to 16.
  const uint32_t stride = ((24 * w + 31) / 8) & ~3u;
  EXPECT_EQ(setup.MinBufSize, stride) << "one row at least";
  const bool hostOwns = (form.flags & TWMF_APPOWNS) != 0, byHandle = (form.flags & TWMF_HANDLE) != 0;
  // For 640 pixels the stride is 1920, so 7 rows and 5 bytes more make 13445.
  const TW_UINT32 length = form.rows ? form.rows * stride + form.extra : setup.Preferred + form.extra;
  std::vector<uint8_t> mine;
  void* block = nullptr;
  if (hostOwns && byHandle) {
    block = ::GlobalAlloc(GMEM_MOVEABLE, length);
  } else if (hostOwns) {
    // The filling marks bytes the source has not written; the check after the loop looks for it.
    mine.assign(length, 0xEE);
    block = mine.data();
  }
  // The division drops a part row: 13445 / 1920 is 7. It stays 0 for the source's own buffer,
  // whose size the host does not choose.
  const uint32_t perCall = hostOwns ? std::min(h, length / stride) : 0;
  *img = {w, h, std::vector<uint8_t>(size_t{w} * h * 3, 0)};
  uint32_t rowsIn = 0, calls = 0;
  TW_UINT16 rc = TWRC_SUCCESS;
  // Allows h + 1 calls, enough for strips of a single row, and ends should the source answer
  // TWRC_SUCCESS for ever.
  while (rc == TWRC_SUCCESS && calls++ <= h) {
    TW_IMAGEMEMXFER x{};
    x.Memory = {form.flags, hostOwns ? length : 0, block};
    rc = host.Ds(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
    if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) break;
    EXPECT_EQ(x.Compression, TWCP_NONE);
    EXPECT_EQ(x.BytesPerRow, stride);
    EXPECT_EQ(x.Columns, w);
    EXPECT_EQ(x.XOffset, 0u);
    EXPECT_EQ(x.YOffset, rowsIn) << "strips follow each other";
    EXPECT_EQ(x.BytesWritten, x.Rows * stride);
    if (hostOwns) {
      void* const mem = x.Memory.TheMem;  // packed fields are copied, not bound
      EXPECT_EQ(mem, block) << "the host's buffer stays";
      // Only the last strip may be shorter. With 480 rows and 100 a call, the strips at 0 to 300
      // must be full, and the one at 400 has the remaining 80.
      if (rowsIn + perCall <= h) {
        EXPECT_EQ(x.Rows, perCall) << "as many whole rows as fit";
      }
    }
    // Checked before the copy, which would otherwise read past the strip or write past the image.
    if (x.Rows == 0 || x.YOffset + x.Rows > h || !x.Memory.TheMem || x.Memory.Length < x.Rows * stride) {
      ADD_FAILURE() << "strip of " << x.Rows << " rows at " << x.YOffset << " in " << x.Memory.Length << " bytes";
      return false;
    }
    // Taken from the answer and not from the form, since the source describes its own buffer
    // there.
    const bool lock = (x.Memory.Flags & TWMF_HANDLE) != 0;
    const auto* p = static_cast<const uint8_t*>(lock ? ::GlobalLock(x.Memory.TheMem) : x.Memory.TheMem);
    // The padding at the end of each row is left behind, as the image is packed at 3 bytes a
    // pixel.
    for (uint32_t r = 0; r < x.Rows; ++r)
      std::memcpy(&img->rgb[size_t{x.YOffset + r} * w * 3], p + size_t{r} * stride, size_t{w} * 3);
    if (lock) ::GlobalUnlock(x.Memory.TheMem);
    rowsIn += x.Rows;
  }
  // Only the host's block is freed here; a buffer under TWMF_DSOWNS belongs to the source.
  if (hostOwns && byHandle) ::GlobalFree(block);
  // Covers the pointer forms alone, as mine is empty in the others. For 7 rows and 5 bytes it
  // looks at the last 5; for a buffer larger than the image, at everything after the last row.
  for (size_t i = size_t{perCall} * stride; i < mine.size(); ++i)
    if (mine[i] != 0xEE) {
      ADD_FAILURE() << "byte " << i << " written past the whole rows of the host's buffer";
      break;
    }
  EXPECT_EQ(rc, TWRC_XFERDONE);
  EXPECT_EQ(rowsIn, h);
  return rc == TWRC_XFERDONE && rowsIn == h;
}

TEST_P(HostTest, AcquiresTheEmulatedCamerasChartThroughWinesSourceManager) {
  const TW_UINT16 mode = GetParam();
  HostSession host;
  ASSERT_TRUE(host.Open(mode));
  const TW_IMAGEINFO info = host.Info();
  RgbImage img;
  if (mode == TWSX_NATIVE) {
    TW_HANDLE h = nullptr;
    ASSERT_EQ(host.Ds(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &h), TWRC_XFERDONE);
    img = FromDib(static_cast<const uint8_t*>(::GlobalLock(h)));
    ::GlobalUnlock(h);
    ::GlobalFree(h);
  } else if (mode == TWSX_MEMORY) {
    MemoryForm strips{"handle, 100 rows", TWMF_APPOWNS | TWMF_HANDLE, 100, 0};
    ASSERT_TRUE(MemoryTransfer(host, info, strips, &img));
  } else {
    char path[MAX_PATH];
    ::GetFullPathNameA("twain-file-transfer.bmp", MAX_PATH, path, nullptr);
    ::DeleteFileA(path);
    // Asking shows nothing and makes nothing; naming makes no file either.
    TW_SETUPFILEXFER f{};
    ASSERT_EQ(host.Ds(DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, &f), TWRC_SUCCESS);
    // Before the host names a file, the source offers a default name.
    EXPECT_NE(std::string(f.FileName).find("TWAIN.BMP"), std::string::npos) << f.FileName;
    std::strcpy(f.FileName, path);
    f.Format = TWFF_BMP;
    ASSERT_EQ(host.Ds(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &f), TWRC_SUCCESS);
    EXPECT_EQ(::GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES) << "made only by the transfer";
    TW_SETUPFILEXFER current{};
    ASSERT_EQ(host.Ds(DG_CONTROL, DAT_SETUPFILEXFER, MSG_GETCURRENT, &current), TWRC_SUCCESS);
    EXPECT_STREQ(current.FileName, path);
    // No data is passed: the name and format come from the MSG_SET above.
    ASSERT_EQ(host.Ds(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
    const std::vector<uint8_t> bytes = ReadFile(path);
    // 14 bytes of file header and 40 of bitmap header come before the first pixel.
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // Past the file header the layout is that of a native transfer's block, so the same reader
    // serves both.
    img = FromDib(bytes.data() + 14);
  }
  // Must come before the session is destroyed, since MSG_DISABLEDS is valid only once the transfer
  // has ended.
  EXPECT_TRUE(host.EndTransfer());

  EXPECT_EQ(img.width, static_cast<uint32_t>(info.ImageWidth));
  EXPECT_EQ(img.height, static_cast<uint32_t>(info.ImageLength));
  Keep(img, mode == TWSX_NATIVE ? "twain-native.bmp" : mode == TWSX_MEMORY ? "twain-memory.bmp" : "twain-file.bmp");
  EXPECT_EQ(ChartFaults(img), "") << "the chart upright, red not swapped with blue";
}

INSTANTIATE_TEST_SUITE_P(Modes, HostTest, ::testing::Values(TWSX_NATIVE, TWSX_MEMORY, TWSX_FILE),
                         [](const ::testing::TestParamInfo<TW_UINT16>& i) {
                           // The name becomes part of the test's name, so it must be unique and
                           // made of letters, digits or underscores.
                           return i.param == TWSX_NATIVE ? "Native" : i.param == TWSX_MEMORY ? "Memory" : "File";
                         });

TEST(HostMemoryTest, EveryBufferFormOfAMemoryTransferGetsTheChartTopDownInRedGreenBlue) {
  HostSession host;
  ASSERT_TRUE(host.Open(TWSX_MEMORY));
  const TW_IMAGEINFO info = host.Info();
  // One session serves all the forms, so each transfer also shows that the one before left the
  // source ready for another.
  const MemoryForm forms[] = {
      {"pointer, the preferred size", TWMF_APPOWNS | TWMF_POINTER, 0, 0},
      {"handle, the preferred size", TWMF_APPOWNS | TWMF_HANDLE, 0, 0},
      {"pointer, one row", TWMF_APPOWNS | TWMF_POINTER, 1, 0},
      {"handle, one row", TWMF_APPOWNS | TWMF_HANDLE, 1, 0},
      {"pointer, 100 rows", TWMF_APPOWNS | TWMF_POINTER, 100, 0},
      {"handle, 100 rows", TWMF_APPOWNS | TWMF_HANDLE, 100, 0},
      {"pointer, 7 rows and a part of one", TWMF_APPOWNS | TWMF_POINTER, 7, 5},
      {"handle, 33 rows and a part of one", TWMF_APPOWNS | TWMF_HANDLE, 33, 1},
      {"pointer, more than the image", TWMF_APPOWNS | TWMF_POINTER, 0, 4096},
      {"the source's buffer by pointer", TWMF_DSOWNS | TWMF_POINTER, 0, 0},
      {"the source's buffer by handle", TWMF_DSOWNS | TWMF_HANDLE, 0, 0},
  };
  for (const MemoryForm& form : forms) {
    // Names the form in failures reported from inside MemoryTransfer, which would otherwise look
    // alike for each of them.
    SCOPED_TRACE(form.name);
    RgbImage img;
    ASSERT_TRUE(MemoryTransfer(host, info, form, &img));
    ASSERT_TRUE(host.EndTransfer());
    EXPECT_EQ(ChartFaults(img), "") << "the chart upright, red not swapped with blue";
    // True for two forms, the preferred size by pointer and the source's own buffer by pointer.
    if (form.rows == 0 && form.extra == 0 && (form.flags & TWMF_POINTER)) Keep(img, "twain-memory-whole.bmp");
  }
}

}  // namespace
}  // namespace brivo::twain::testing
