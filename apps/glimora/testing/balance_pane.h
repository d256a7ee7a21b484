// The camera pane alone in a window of the screenshots' size, with every group but the white balance folded.
#pragma once

#include <QVBoxLayout>
#include <QWidget>

#include "camera/balance_dlg.h"
#include "camera/camera_pane.h"

namespace glimora_testing {

struct BalancePaneWindow {
  explicit BalancePaneWindow(CScopeApp& app) : pane(new CCameraPane(&app)) {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(pane);
    window.resize(340, 760);
    window.show();
  }
  // Tells the pane of the camera and folds the other groups; the white-balance dialog shown, or null.
  CCameraBaseDlg* Open(HCAPDECK capture, void* camera, int kind) {
    pane->SetCamera(capture, camera, kind, 0, nullptr);
    CCameraBaseDlg* shown = nullptr;
    for (CCameraGroup* g : pane->Groups()) {
      g->SetCollapsed(g->spec().role != "whitebalance");
      if (g->spec().role == "whitebalance")
        if (auto* holder = dynamic_cast<CCameraBalanceGroupDlg*>(g->dialog())) shown = holder->Shown();
    }
    return shown;
  }

  QWidget window;
  CCameraPane* pane;  // the window's
};

}  // namespace glimora_testing
