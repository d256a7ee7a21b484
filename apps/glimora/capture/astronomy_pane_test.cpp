// The astronomy pane's camera: the live source's camera and kind while it is open, in the astronomy edition
// only, with the capture library's synthetic camera live in the headless application.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>

#include "camera/devices.h"
#include "capdeck/capdeck.h"
#include "capture/capture_module.h"
#include "capture/video_frame.h"
#include "i18n/i18n.h"
#include "platform/message.h"
#include "platform/profile.h"
#include "shell/app.h"
#include "shell/headless_test_support.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "view/view_module.h"

namespace {

void Settle() {
  QCoreApplication::processEvents();
  MessageQueue::Instance().Pump();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the event loop until the condition holds or two minutes have passed.
bool WaitFor(const std::function<bool()>& c) {
  QElapsedTimer t;
  t.start();
  while (!c() && t.elapsed() < 120000) Settle();
  return c();
}

TEST(AstronomyPane, HoldsTheLiveCameraAndItsKindInTheAstronomyEditionOnly) {
  ::setenv("CAPDECK_SYNTHETIC", "1", 1);
  for (const bool astronomy : {true, false}) {
    SCOPED_TRACE(astronomy);
    QTemporaryDir dir;
    const QString config = dir.filePath("Glimora.exml");
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(astronomy ? R"(<configuration><oem company="Corvell" app="Starview"/><edition astronomy="1"/></configuration>)"
                      : R"(<configuration><oem company="Corvell" app="Glimora"/></configuration>)");
    f.close();
    ProfileStore::Instance().Clear();
    CapdeckLibraries libraries(ShippedMakerLibraries());
    CScopeApp app;
    RegisterImageViews(app);
    RegisterCaptureArea(app);
    StartupOptions o = HeadlessStart(app);
    o.configPath = config;
    o.makers = &libraries;
    ASSERT_TRUE(app.Start(o));
    ASSERT_EQ(app.astronomy, astronomy);
    CMainFrame* main = app.MainFrame();
    int changes = 0;
    main->astronomyPane.onChanged = [&] { ++changes; };

    RefreshCameraList();
    const auto& list = CameraDeviceList();
    size_t i = 0;
    while (i < list.size() && WToUtf8(list[i].id).find("uvc") == std::string::npos) ++i;
    ASSERT_LT(i, list.size()) << "the synthetic camera is listed";
    const int kind = list[i].kind;
    auto open = [&] { main->SendMessage(WM_COMMAND, ids::kCmdDeviceFirst + static_cast<UINT>(i)); };
    auto live = [main] { return LiveFrameOf(main) && LiveFrameOf(main)->Capture(); };
    open();
    ASSERT_TRUE(WaitFor(live));
    if (astronomy) {
      EXPECT_EQ(changes, 1);
      EXPECT_EQ(main->astronomyPane.kind, kind);
      EXPECT_EQ(main->astronomyPane.camera, capdeck_get_interface(LiveFrameOf(main)->Capture(), nullptr));
      // Opening it again gives the running source up (the pane is cleared) and takes the new one.
      open();
      ASSERT_TRUE(WaitFor([&] { return changes >= 3 && live(); }));
      EXPECT_EQ(changes, 3);
      EXPECT_EQ(main->astronomyPane.kind, kind);
    }
    // Closed as the user closes it, or destroyed (its view goes first then).
    if (astronomy)
      LiveFrameOf(main)->CloseFrame(true);
    else
      LiveFrameOf(main)->DestroyWindow();
    ASSERT_TRUE(WaitFor([main] { return LiveFrameOf(main) == nullptr; }));
    EXPECT_EQ(main->astronomyPane.camera, nullptr);
    EXPECT_EQ(main->astronomyPane.kind, 0);
    EXPECT_EQ(changes, astronomy ? 4 : 0);
    main->astronomyPane.onChanged = nullptr;
    app.ExitInstance();
  }
  // The other tests run untranslated, with no synthetic camera asked for.
  i18n_load_memory("", "");
  ::unsetenv("CAPDECK_SYNTHETIC");
  ProfileStore::Instance().Clear();
}

}  // namespace
