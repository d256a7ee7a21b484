// The controller placing the camera's region rectangles on the live tab and showing them as their panels
// open and close.
#include <gtest/gtest.h>

#include "window_test_support.h"

#include <QCheckBox>

#include "hv_aux_rect.h"
#include "hv_camera.h"
#include "hv_camera_panels.h"
#include "hv_ctrl_panel.h"
#include "hv_view.h"
#include "hv_wb_panels.h"
#include "hv_widget.h"
#include "main_window.h"

namespace {

// A library camera with both regions that reports them again when a panel that owns one opens or closes.
class RegionCamera : public HvCamera {
 public:
  RegionCamera() {
    curParam.set(kAutoExposureEnable, 1, 0, 1, true);
    curParam.set(kExposureTime, 10000, 100, 1000000, true);
    header.biWidth = 640;
    header.biHeight = 480;
  }
  int camType() const override { return 1; }
  bool isWBSupp() const override { return true; }
  bool isWBROISupp() const override { return true; }
  bool isEXPROISupp() const override { return true; }
  void getRects(QRect& exposure, QRect& whiteBalance) override {
    exposure = QRect(10, 20, 100, 80);
    whiteBalance = QRect(300, 200, 120, 90);
  }
  void onPanelHideStatusChanged(int) override { emit auxRectChanged(); }
};

class RegionOverlays : public WindowTest {};

TEST_F(RegionOverlays, TheLiveTabShowsEachRegionWhileItsPanelUsesIt) {
  {
    MainWindow w;
    RegionCamera* cam = nullptr;
    HvVideoView* view = nullptr;
    w.ctrlPanel->openCamera = [&](const HVCamList&) {
      cam = new RegionCamera;
      w.ctrlPanel->camera = cam;
      view = w.createVideoView();
      w.addViewTab(view, "live", 640, 480, 0, true);
      return true;
    };
    w.ctrlPanel->onCamClicked({"cam", 1, 0});
    ASSERT_NE(view, nullptr);
    HvAuxRect* exp = view->canvas()->auxRect(eAuxRectExp);
    HvAuxRect* wb = view->canvas()->auxRect(eAuxRectWB);
    emit cam->auxRectChanged();
    EXPECT_EQ(exp->getAuxRect(), QRect(10, 20, 100, 80));
    EXPECT_EQ(wb->getAuxRect(), QRect(300, 200, 120, 90));

    // Both panels start collapsed: neither region shows until its panel opens.
    HvPanel* expPanel = w.ctrlPanel->expPanel();
    HvPanel* wbPanel = w.ctrlPanel->currentWbPanel();
    ASSERT_TRUE(expPanel->isCollapse());
    ASSERT_TRUE(wbPanel->isCollapse());
    EXPECT_TRUE(exp->m_bHidden);
    EXPECT_TRUE(wb->m_bHidden);
    wbPanel->changePanelStatus();
    EXPECT_FALSE(wb->m_bHidden);
    EXPECT_TRUE(exp->m_bHidden);
    expPanel->changePanelStatus();
    EXPECT_FALSE(exp->m_bHidden);
    // The exposure region belongs to auto exposure.
    w.ctrlPanel->expPanel()->autoBox->click();
    EXPECT_TRUE(exp->m_bHidden);
    w.ctrlPanel->expPanel()->autoBox->click();
    EXPECT_FALSE(exp->m_bHidden);
    wbPanel->changePanelStatus();
    EXPECT_TRUE(wb->m_bHidden);
    w.ctrlPanel->closeDevice();
  }
}

}  // namespace
