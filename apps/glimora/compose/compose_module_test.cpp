#include "compose/compose_module.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPushButton>

#include "compose/compose_ids.h"
#include "image/imagefile.h"
#include "platform/message.h"
#include "compose/composite_widgets.h"
#include "compose/dye_list_dialog.h"
#include "shell/ids.h"
#include "platform/profile.h"
#include "shell/headless_test_support.h"
#include "shell/mainframe.h"
#include "view/scope_view.h"
#include "view/thumbnail_view.h"
#include "view/view_ids.h"
#include "view/view_module.h"
#include "widgets/resource.h"

namespace compose {
namespace {

TEST(ComposeArea, TheThumbnailViewsSelectionBecomesACompositeWithItsOwnResultWindow) {
  ProfileStore::Instance().Clear();
  CScopeApp app;
  RegisterImageViews(app);
  RegisterComposeArea(app);
  ASSERT_TRUE(app.Start(HeadlessStart(app)));
  const auto grey = [](uint8_t v) {
    PackedDib d = PackedDib::Create(8, 4, 8);
    std::fill_n(d.bits(), static_cast<size_t>(d.stride()) * 4, v);
    return d;
  };
  NewImageArgs first, second;
  first.pathOrTitle = u"*dapi";
  second.pathOrTitle = u"*gfp";
  auto* a = static_cast<CScopeView*>(app.NewImageFrame(grey(200), first));
  auto* b = static_cast<CScopeView*>(app.NewImageFrame(grey(100), second));
  CThumbnailFrame* thumbs = ShowThumbnailFrame();
  ASSERT_TRUE(thumbs);
  QCoreApplication::processEvents();
  // Picked second first: the channels come in the order the user picked the images.
  thumbs->View()->ClickItem(1, false);
  thumbs->View()->ClickItem(0, true);
  const size_t frames = app.MainFrame()->Children().size();
  ::SendMessage(thumbs->View()->m_hWnd, WM_COMMAND, vids::kCmdColorComposite, 0);
  CDialogColorComposite* dlg = StillCompositeWindow();
  ASSERT_TRUE(dlg);
  ASSERT_EQ(dlg->model.channels.size(), 2u);
  EXPECT_NE(dlg->model.channels[0].name.find(u"gfp"), WString::npos) << WToUtf8(dlg->model.channels[0].name);
  EXPECT_NE(dlg->model.channels[1].name.find(u"dapi"), WString::npos) << WToUtf8(dlg->model.channels[1].name);

  // A source window closing leaves the composite its own copy.
  a->ParentFrame()->DestroyWindow();
  QCoreApplication::processEvents();
  SetModalAnswerer([](CDialog& d) -> INT_PTR {
    d.ControlAs<QPushButton>(ids::kColQuick[1])->click();  // green
    d.OnOK();
    return d.ResultCode();
  });
  dlg->ControlAs<QPushButton>(ids::kCoAdd)->click();
  dlg->ControlAs<QPushButton>(ids::kCoAdd)->click();
  SetModalAnswerer(nullptr);
  QCoreApplication::processEvents();
  // One result window, updated by the second add: 200 + 100 in green, clamped.
  ASSERT_EQ(app.MainFrame()->Children().size(), frames);
  auto* result = dynamic_cast<CScopeView*>(app.MainFrame()->Children().back()->GetActiveView());
  ASSERT_TRUE(result);
  const auto* px = static_cast<const uint8_t*>(result->Image()) + 40;
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 255);
  EXPECT_EQ(px[2], 0);

  dlg->OnCancel();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(StillCompositeWindow());

  // From an image window: every open image of its size, marked as part of the composite while it is open.
  ::SendMessage(b->m_hWnd, WM_COMMAND, vids::kCmdColorComposite, 0);
  dlg = StillCompositeWindow();
  ASSERT_TRUE(dlg);
  EXPECT_EQ(dlg->model.channels.size(), 2u);  // the other source and the earlier result
  EXPECT_TRUE(b->flags & 2u);
  dlg->OnCancel();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(b->flags & 2u);
  for (CMDIChildWnd* c : app.MainFrame()->Children()) c->DestroyWindow();
  QCoreApplication::processEvents();
  app.ExitInstance();
}

// The dye-list editor from the main window: a new dye goes into the user's copy, which then exists.
TEST(ComposeArea, TheDyeListEditorWritesTheUsersCopy) {
  ProfileStore::Instance().Clear();
  CScopeApp app;
  RegisterImageViews(app);
  RegisterComposeArea(app);
  ASSERT_TRUE(app.Start(HeadlessStart(app)));
  // With no image open the main window's own menu holds the command.
  const MenuTemplate* frame = FindMenuTemplate(::ids::kResMainFrame);
  ASSERT_TRUE(frame);
  std::vector<UINT> process;
  for (const MenuItem& p : frame->popups)
    if (p.text == u"&Process")
      for (const MenuItem& i : p.children) process.push_back(i.id);
  EXPECT_EQ(process, (std::vector<UINT>{::ids::kCmdImageStacking, ::ids::kCmdEditDyeList}));
  const std::optional<WString> user = UserDyeFile();
  ASSERT_TRUE(user);
  QFile::remove(WToQt(*user));
  ASSERT_TRUE(SaveDyeFile(*user, "header\n", {{495, 519, 0x00FF00, u"FITC"}}));
  SetModalAnswerer([](CDialog& d) -> INT_PTR {
    if (d.TemplateId() == ids::kDlgNewDye) {
      d.SetDlgItemText(ids::kNewDyeName, u"Cy3");
      d.OnOK();
      return d.ResultCode();
    }
    auto& list = dynamic_cast<CDialogDyeList&>(d);
    EXPECT_EQ(list.GetDlgItemText(ids::kDyComponents), ColourComponentsText(0x00FF00));  // the first dye shown
    EXPECT_FALSE(list.GetDlgItem(ids::kDySave).IsWindowEnabled());
    list.ControlAs<QPushButton>(ids::kDyNew)->click();
    list.OnOK();
    return list.ResultCode();
  });
  ::SendMessage(app.MainFrame()->m_hWnd, WM_COMMAND, ::ids::kCmdEditDyeList, 0);
  SetModalAnswerer(nullptr);
  const std::optional<DyeFile> f = ReadDyeFile(*user, DyeReader::kEditor);
  ASSERT_TRUE(f);
  ASSERT_EQ(f->dyes.size(), 2u);
  EXPECT_EQ(f->dyes[0].name, u"Cy3");  // written in name order
  EXPECT_EQ(f->dyes[0].colour, 0x0000FFu);
  EXPECT_EQ(f->header, "header\n");
  app.ExitInstance();
}

}  // namespace
}  // namespace compose
