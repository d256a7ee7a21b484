// The browser's Color Composite on real files: an open file is taken from its window, the others are opened,
// the channels come in the order the user picked them; a selection of different sizes is not offered, and a
// file gone since it was listed is said and ends the command.
#include "batch/batch_module.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <thread>

#include "browser/browse_view.h"
#include "browser/module.h"
#include "compose/compose_module.h"
#include "compose/composite_widgets.h"
#include "i18n/i18n.h"
#include "image/imagefile.h"
#include "platform/message.h"
#include "platform/profile.h"
#include "shell/app.h"
#include "shell/headless_test_support.h"
#include "shell/mainframe.h"
#include "testing/pump.h"
#include "view/scope_view.h"
#include "view/view_ids.h"
#include "view/view_module.h"
#include "widgets/msgbox.h"

using glimora_testing::PumpUntil;

namespace batch {
namespace {

TEST(BrowserComposite, ChannelsComeInTheOrderPickedFromOpenAndNewWindows) {
  ProfileStore::Instance().Clear();
  i18n_load(GLIMORA_LANG_SOURCE, "en");
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/";
  const auto save = [&](const char* name, int w, uint8_t v) {
    PackedDib d = PackedDib::Create(w, 4, 8);
    std::fill_n(d.bits(), static_cast<size_t>(d.stride()) * 4, v);
    return SaveImageFile(Utf8ToW(folder + name), d.get(), nullptr, nullptr, 0, nullptr);
  };
  ASSERT_TRUE(save("a.png", 8, 200) && save("b.png", 8, 100) && save("c.png", 8, 30) && save("wide.png", 12, 50));
  CScopeApp app;
  RegisterImageViews(app);
  compose::RegisterComposeArea(app);
  RegisterBatchArea(app);
  ASSERT_TRUE(app.Start(HeadlessStart(app)));
  ScopedMessageBoxes boxes;
  browse::InitOptions o;
  o.cacheFolder = folder + "cache/";
  o.fileTypeFilter = [](WStringView e) { return EqualsNoCase(e, u"png"); };
  ASSERT_TRUE(browse::InitBrowse(o));
  browse::TheModule().selectedFolder = [folder] { return std::optional<std::string>(folder); };
  CScopeView* open = OpenFileInNewFrame(Utf8ToW(folder + "b.png"));
  ASSERT_TRUE(open);
  {
    CBrowseView view;
    view.resize(400, 300);
    view.show();
    view.OnInitialUpdate();
    ASSERT_TRUE(PumpUntil([&] {
      return view.Ready() && view.PassComplete() && view.Items().size() == 4 &&
             std::all_of(view.Items().begin(), view.Items().end(), [](const browse::ItemPtr& i) { return i->Done(); });
    }));
    std::map<std::string, browse::ItemPtr> byName;
    for (const browse::ItemPtr& i : view.Items()) byName[i->Name()] = i;
    auto pick = [&](std::vector<const char*> names) {
      for (const browse::ItemPtr& i : view.Items()) i->SetSelected(false);
      int32_t order = 0;
      for (const char* n : names) {
        browse::BrowseItem& i = *byName.at(n);
        i.SetSelected(true);
        i.selectionOrder = ++order;
      }
    };
    auto enabled = [&] {
      CCmdUI ui(vids::kCmdColorComposite);
      view.OnCmdMsg(vids::kCmdColorComposite, CN_UPDATE_COMMAND_UI, &ui);
      return ui.enabled.value_or(false);
    };
    pick({"c.png", "wide.png"});
    EXPECT_FALSE(enabled());  // two sizes

    // Picked c, a, b: a and c open, b is taken from its window; the channels are c, a, b.
    pick({"c.png", "a.png", "b.png"});
    ASSERT_TRUE(enabled());
    const size_t frames = app.MainFrame()->Children().size();
    view.SendMessage(WM_COMMAND, vids::kCmdColorComposite, 0);
    compose::CDialogColorComposite* dlg = compose::StillCompositeWindow();
    ASSERT_TRUE(dlg);
    EXPECT_EQ(app.MainFrame()->Children().size(), frames + 2);
    std::vector<WString> names;
    for (const auto& c : dlg->model.channels) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<WString>{u"c.png", u"a.png", u"b.png"}));
    EXPECT_TRUE(open->flags & 2u);  // marked as part of the composite
    EXPECT_FALSE(enabled());        // while it is open
    dlg->OnCancel();
    ASSERT_TRUE(PumpUntil([] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return compose::StillCompositeWindow() == nullptr;
    }));

    // A file gone since it was listed: said, and nothing more opens.
    for (CMDIChildWnd* c : app.MainFrame()->Children()) c->DestroyWindow();
    ASSERT_TRUE(PumpUntil([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return OpenImageViews().empty();
    }));
    ASSERT_TRUE(QFile::remove(QString::fromStdString(folder + "a.png")));
    pick({"a.png", "c.png"});
    view.SendMessage(WM_COMMAND, vids::kCmdColorComposite, 0);
    EXPECT_FALSE(compose::StillCompositeWindow());
    ASSERT_EQ(boxes.boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.boxes.shown[0].text, Format(u"%s\n%s", i18n_string("ids_filenofound"), Utf8ToW(folder + "a.png")));
    EXPECT_TRUE(app.MainFrame()->Children().empty());
  }
  for (CMDIChildWnd* c : app.MainFrame()->Children()) c->DestroyWindow();
  QCoreApplication::processEvents();
  browse::TheModule().selectedFolder = nullptr;
  browse::StopBrowse();
  app.ExitInstance();
}

}  // namespace
}  // namespace batch
