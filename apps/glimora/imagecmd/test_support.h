// The application the image commands' tests drive: started headless with the English texts, the image
// views and the image commands registered; images opened in real views, commands sent as the menu sends
// them, their dialogs answered.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>

#include "imagecmd/imagecmd_module.h"
#include "imageops/test_images.h"
#include "platform/profile.h"
#include "shell/app.h"
#include "shell/headless_test_support.h"
#include "shell/mainframe.h"
#include "shell/undo.h"
#include "view/scope_view.h"
#include "view/view_module.h"
#include "widgets/dialog.h"
#include "widgets/msgbox.h"

namespace imagecmd::testing {

using namespace imageops::testing;

class ImageCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ProfileStore::Instance().Clear();
    RegisterImageViews(app);
    RegisterImageCommands(app);
    ASSERT_TRUE(app.Start(HeadlessStart(app, GLIMORA_LANG_SOURCE)));
  }
  void TearDown() override {
    SetModalAnswerer(nullptr);
    for (CMDIChildWnd* c : app.MainFrame()->Children()) c->DestroyWindow();
    QCoreApplication::processEvents();
    app.ExitInstance();
  }
  CScopeView* open(PackedDib d) {
    auto* v = static_cast<CScopeView*>(app.NewImageFrame(std::move(d), NewImageArgs{}));
    QCoreApplication::processEvents();
    return v;
  }
  size_t states(CScopeView* v) { return UndoHistory::Instance().States(v->m_hWnd)->size(); }
  WString lastText(CScopeView* v) { return UndoHistory::Instance().States(v->m_hWnd)->back().text; }
  // The command as the menu sends it; the answerer (when given) works its dialog. True when a dialog came up.
  bool command(CScopeView* v, UINT id, std::function<INT_PTR(CDialog&)> answer = {}) {
    bool asked = false;
    SetModalAnswerer([&](CDialog& d) {
      asked = true;
      return answer ? answer(d) : IDCANCEL;
    });
    ::SendMessage(v->m_hWnd, WM_COMMAND, id, 0);  // forwards
    SetModalAnswerer(nullptr);
    return asked;
  }
  // Whether the command's menu item is enabled for the view.
  bool enabled(CScopeView* v, UINT id) {
    CCmdUI ui(id);
    v->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui);
    return ui.enabled.value_or(false);
  }

  CScopeApp app;
  ScopedMessageBoxes boxes;
};

}  // namespace imagecmd::testing
