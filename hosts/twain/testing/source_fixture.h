// A data source on the fake Windows with a fake device behind its dialog, and
// helpers that move it through the states as a host does.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "core/data_source.h"
#include "core/transfer.h"
#include "testing/fake_win.h"

namespace brivo::twain::testing {

class FakeDevice : public CTWAIN {
 public:
  // deleted counts destructions; uiClosed the CloseUI calls, kept past them.
  FakeDevice(int* deleted, int* uiClosed) : deleted_(deleted), uiClosed_(uiClosed) {}
  ~FakeDevice() override { ++*deleted_; }
  int32_t width = 5, height = 3;
  bool giveImage = true;
  int fullScreen = 0;
  int closeUi = 0, closeCamera = 0;
  std::function<void()> duringGetImage;

  void GetImageSize(int32_t* w, int32_t* h) override {
    *w = width;
    *h = height;
  }
  void CloseUI(bool close) override {
    ++closeUi;
    ++*uiClosed_;
    if (close) ++closeCamera;
  }
  void CloseCamera() override { ++closeCamera; }
  // Pixel (x, y) of the top-down image is (x, y, 200) in the destination's layout.
  int GetImage(const ImageDest& d) override {
    if (duringGetImage) duringGetImage();
    if (!giveImage) return 0;
    const uint32_t stride = Stride24(static_cast<uint32_t>(d.width));
    for (int32_t y = 0; y < d.height; ++y)
      for (int32_t x = 0; x < d.width; ++x) {
        const int32_t row = d.layout == PixelLayout::kBottomUpBgr ? d.height - 1 - y : y;
        uint8_t* p = d.pixels + size_t{static_cast<uint32_t>(row)} * stride + 3 * static_cast<uint32_t>(x);
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y);
        p[2] = 200;
      }
    return 1;
  }
  intptr_t WindowProc(void*, uint32_t, uintptr_t, intptr_t) override { return 0; }
  int ExitFullScreen() override {
    if (!fullScreen) return 0;
    --fullScreen;
    return 1;
  }

 private:
  int* deleted_;
  int* uiClosed_;
};

class SourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.Id = 1;
    app.ProtocolMajor = 2;
    app.ProtocolMinor = 4;
    std::strcpy(app.Manufacturer, "Host Maker");
    std::strcpy(app.ProductFamily, "Hosts");
    std::strcpy(app.ProductName, "Host");
    ds = std::make_unique<DataSource>([this](DataSource&, bool* created) -> std::unique_ptr<CTWAIN> {
      auto d = std::make_unique<FakeDevice>(&devicesDeleted, &uiClosed);
      device = d.get();
      *created = deviceCreated;
      return d;
    });
    win.dialogProc = [this](void* w, uint32_t m, uintptr_t wp, intptr_t lp) { return ds->DialogProc(w, m, wp, lp); };
  }

  TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) { return ds->Entry(&app, dg, dat, msg, data); }
  TW_UINT16 Status() {
    TW_STATUS s{};
    Call(DG_CONTROL, DAT_STATUS, MSG_GET, &s);
    return s.ConditionCode;
  }
  TW_UINT16 Open() {
    // The identity the source manager got from the source, with the id it gave.
    TW_IDENTITY me{};
    Call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &me);
    me.Id = 2;
    return Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &me);
  }
  TW_UINT16 Enable(bool showUi) {
    TW_USERINTERFACE ui{static_cast<TW_BOOL>(showUi), 0, nullptr};
    return Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
  }
  // Brings the source from state 3 into the given state.
  void GoTo(int state) {
    if (state >= 4) {
      ASSERT_EQ(Open(), TWRC_SUCCESS);
    }
    if (state == 5) {
      ASSERT_EQ(Enable(true), TWRC_SUCCESS);
    }
    if (state >= 6) {
      ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    }
    if (state == 7) {
      TW_HANDLE h = nullptr;
      ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &h), TWRC_XFERDONE);
      win.blocks.erase(h);
    }
    ASSERT_EQ(ds->State(), state);
  }

  FakeWin win;
  TW_IDENTITY app{};
  std::unique_ptr<DataSource> ds;
  FakeDevice* device = nullptr;
  bool deviceCreated = true;
  int devicesDeleted = 0;
  int uiClosed = 0;
};

}  // namespace brivo::twain::testing
