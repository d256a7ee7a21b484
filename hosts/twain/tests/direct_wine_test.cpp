// brivo.ds loaded straight by the test, with the recording twaindsm.dll
// beside it: the entry point on an emulated camera through the WinUSB
// stand-in, and what the source tells the source manager.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/twain.h"
#include "tests/wine_camera.h"

namespace brivo::twain::testing {
namespace {

SourceModule& M() { return SourceModule::Get(); }

// Plays the source manager's part: it calls the entry point itself, hands out the ids and leaves
// the source open but not enabled for the test. Each test that enables the source must also
// disable it, as TearDown only closes it.
class DirectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(M().entry, nullptr);
    ASSERT_NE(M().count, nullptr);
    app.Id = 7;
    app.ProtocolMajor = 2;
    std::strcpy(app.ProductName, "Direct test");
    ASSERT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &me), TWRC_SUCCESS);
    EXPECT_STREQ(me.Manufacturer, "Corvell");
    EXPECT_STREQ(me.ProductName, "Brivo");
    // The id is normally given by the source manager. SentSince expects this 5 as the sender and
    // the 7 of app as the receiver.
    me.Id = 5;
    ASSERT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &me), TWRC_SUCCESS);
  }
  void TearDown() override {
    TW_IDENTITY id = me;
    EXPECT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &id), TWRC_SUCCESS);
  }
  TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) { return M().entry(&app, dg, dat, msg, data); }
  // Messages sent to the source manager from index `from` on.
  std::vector<TW_UINT16> SentSince(unsigned from) {
    // The module's record is read by index and never cleared here, so a test notes count() first
    // and compares only what came after.
    std::vector<TW_UINT16> v;
    for (unsigned i = from; i < M().count(); ++i) {
      TW_UINT32 o = 0, d = 0, dg = 0;
      TW_UINT16 dat = 0;
      v.push_back(M().sent(i, &o, &d, &dg, &dat));
      EXPECT_EQ(o, 5u) << "from the id the source manager gave the source";
      EXPECT_EQ(d, 7u);
      EXPECT_EQ(dg, DG_CONTROL);
      EXPECT_EQ(dat, DAT_NULL);
    }
    return v;
  }
  // Runs the thread's messages through the source as a host loop does, until
  // done says so (false when it never did within a minute).
  template <typename Done>
  bool PumpUntil(Done done) {
    const DWORD end = ::GetTickCount() + 60000;
    while (!done()) {
      if (::GetTickCount() > end) return false;
      MSG m;
      // The wait ends after 20 ms even without a message, so done() is asked again and the time
      // limit holds.
      if (!::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        continue;
      }
      TW_EVENT ev{&m, MSG_NULL};
      // Only messages the source does not claim are dispatched here; one it claims has been dealt
      // with and must not run twice.
      if (Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev) == TWRC_NOTDSEVENT) {
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
      }
    }
    return true;
  }

  TW_IDENTITY app{}, me{};
};

TEST_F(DirectTest, HiddenUiTellsTheSourceManagerAndTransfersTheCamerasImage) {
  WineCamera camera(L"USB\\VID_0547&PID_6310\\DIRECT1", 0x6310);
  ASSERT_TRUE(camera.Ok());
  const unsigned before = M().count();
  TW_USERINTERFACE ui{FALSE, FALSE, nullptr};
  ASSERT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
  // Checked without pumping: with a hidden interface the source reports the transfer ready before
  // MSG_ENABLEDS returns.
  EXPECT_EQ(SentSince(before), std::vector<TW_UINT16>{MSG_XFERREADY});
  TW_IMAGEINFO info{};
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
  EXPECT_GT(info.ImageWidth, 0);
  TW_HANDLE h = nullptr;
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &h), TWRC_XFERDONE);
  // The handle now belongs to the host, which locks it to read the bitmap and frees it afterwards.
  // The image keeps its own pixels, so it can be checked after that.
  const auto* dib = static_cast<const uint8_t*>(::GlobalLock(h));
  ASSERT_NE(dib, nullptr);
  const RgbImage img = FromDib(dib);
  ::GlobalUnlock(h);
  ::GlobalFree(h);
  EXPECT_EQ(img.width, static_cast<uint32_t>(info.ImageWidth));
  EXPECT_EQ(img.height, static_cast<uint32_t>(info.ImageLength));
  Keep(img, "twain-direct.bmp");
  EXPECT_EQ(ChartFaults(img), "");
  TW_PENDINGXFERS p{};
  EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &p), TWRC_SUCCESS);
  // No image is left, which takes the source back to the enabled state, where it may be disabled.
  EXPECT_EQ(p.Count, 0);
  EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
}

TEST_F(DirectTest, TheShownDialogAsksToCloseOnCancelAndSendsTransferReadyOnSnap) {
  WineCamera camera(L"USB\\VID_0547&PID_6310\\DIRECT2", 0x6310);
  ASSERT_TRUE(camera.Ok());
  TW_USERINTERFACE ui{TRUE, FALSE, nullptr};
  ASSERT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
  HWND dialog = ::FindWindowW(nullptr, L"TWAIN");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(::IsWindowVisible(dialog));
  const unsigned before = M().count();
  ::SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  // SendMessage returns once the dialog has handled the command, so the request is already
  // recorded. Cancel only asks: the source stays enabled until the host disables it, and the test
  // goes on with the same dialog.
  EXPECT_EQ(SentSince(before), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
  ::PostMessageW(dialog, WM_APP + 102, 0, 0);
  // This message was posted, so it needs the loop. Two records are awaited, the close request from
  // above and the new one.
  ASSERT_TRUE(PumpUntil([&] { return M().count() == before + 2; }));
  EXPECT_EQ(SentSince(before), (std::vector<TW_UINT16>{MSG_CLOSEDSREQ, MSG_XFERREADY}));
  // Transfer ready now: the image in strips of at most 64 rows.
  TW_IMAGEINFO info{};
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
  TW_SETUPMEMXFER setup{};
  ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
  std::vector<uint8_t> strip(size_t{setup.MinBufSize} * 64);
  uint32_t rows = 0;
  TW_UINT16 rc = TWRC_SUCCESS;
  // The limit ends the loop should the source never finish. An image of 1000 rows takes 16 calls:
  // 15 strips of 64 rows and one of 40, which answers TWRC_XFERDONE and still carries rows to
  // count.
  for (int n = 0; rc == TWRC_SUCCESS && n < 10000; ++n) {
    TW_IMAGEMEMXFER x{};
    x.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(strip.size()), strip.data()};
    rc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
    if (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) {
      EXPECT_EQ(x.YOffset, rows);
      EXPECT_LE(x.Rows, 64u);
      rows += x.Rows;
    }
  }
  EXPECT_EQ(rc, TWRC_XFERDONE);
  EXPECT_EQ(rows, static_cast<uint32_t>(info.ImageLength));
  TW_PENDINGXFERS p{};
  EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &p), TWRC_SUCCESS);
  EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
  // Disabling destroys the dialog, not just hides it, so its title is no longer found.
  EXPECT_EQ(::FindWindowW(nullptr, L"TWAIN"), nullptr);
}

}  // namespace
}  // namespace brivo::twain::testing
