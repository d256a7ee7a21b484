// Which region rectangles the live view shows, for trigger-capable and other cameras.
#include "aux_rect_rules.h"

#include <gtest/gtest.h>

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

}  // namespace
