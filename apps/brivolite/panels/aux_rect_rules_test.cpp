// Which region rectangles the live view shows, for trigger-capable and other cameras; and the controller
// placing the camera's regions on the live tab and showing them as their panels open and close.
#include "aux_rect_rules.h"

#include <gtest/gtest.h>

#include "window_test_support.h"

#include <QCheckBox>
#include <QSettings>

#include "hv_aux_rect.h"
#include "hv_camera.h"
#include "hv_camera_panels.h"
#include "hv_ctrl_panel.h"
#include "hv_view.h"
#include "hv_wb_panels.h"
#include "hv_widget.h"
#include "identity.h"
#include "lib_loader.h"
#include "main_window.h"
#include "map_loader.h"

namespace {

TEST(AuxRectRules, EachRegionShowsOnlyWhileItsPanelUsesIt) {
  AuxRectInputs plain;  // a camera without trigger whose exposure panel is expanded in auto exposure
  plain.expRoiSupported = plain.expExpanded = plain.expAutoExp = true;
  plain.wbSupported = plain.wbRoiSupported = plain.wbExpanded = true;
  AuxRectInputs trigger;  // a trigger-capable camera in video mode with auto exposure on its capture panel
  trigger.triggerCapable = trigger.captureAutoExp = true;
  trigger.wbSupported = trigger.wbRoiSupported = trigger.wbExpanded = true;

  struct Case {
    const char* what;
    AuxRectInputs in;
    bool exposureHidden, wbHidden;
  };
  auto with = [](AuxRectInputs in, bool AuxRectInputs::*field, bool v) {
    in.*field = v;
    return in;
  };
  const Case cases[] = {
      {"both shown", plain, false, false},
      {"exposure panel collapsed", with(plain, &AuxRectInputs::expExpanded, false), true, false},
      {"manual exposure", with(plain, &AuxRectInputs::expAutoExp, false), true, false},
      {"no exposure region", with(plain, &AuxRectInputs::expRoiSupported, false), true, false},
      {"white-balance panel collapsed", with(plain, &AuxRectInputs::wbExpanded, false), false, true},
      {"white balance over the whole frame", with(plain, &AuxRectInputs::wbRoi, false), false, true},
      {"mono camera", with(plain, &AuxRectInputs::wbSupported, false), false, true},
      {"no white-balance region", with(plain, &AuxRectInputs::wbRoiSupported, false), false, true},
      // A trigger-capable camera meters from its capture panel; the exposure panel does not count.
      {"trigger camera, video mode", trigger, false, false},
      {"trigger camera, exposure panel irrelevant", with(trigger, &AuxRectInputs::expExpanded, false), false, false},
      {"trigger camera, trigger mode", with(trigger, &AuxRectInputs::triggerMode, true), true, false},
      {"trigger camera, capture collapsed", with(trigger, &AuxRectInputs::captureCollapsed, true), true, false},
      {"trigger camera, manual exposure", with(trigger, &AuxRectInputs::captureAutoExp, false), true, false},
  };
  for (const Case& c : cases) {
    const AuxRectHidden h = auxRectsHidden(c.in);
    EXPECT_EQ(h.exposure, c.exposureHidden) << c.what;
    EXPECT_EQ(h.whiteBalance, c.wbHidden) << c.what;
  }
}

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
