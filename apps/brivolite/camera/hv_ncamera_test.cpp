// The network camera against our camera server brinet-camd on loopback, through the real network-camera
// library: descriptors to parameters, frames turned to RGB, parameter events, the timed reopen after a
// resolution change, and a recording made inside the library.
#include "hv_ncamera.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>

#include "camera_test_support.h"

namespace {

TEST(NCamera, FlipCodesAndBgrRowsWithPadding) {
  StrelnetDevice d{};
  d.range[37].disabled = 1;
  HvNCamera cam(d);
  EXPECT_EQ(cam.vflipCode(), 36);
  EXPECT_EQ(cam.hflipCode(), 130);
  // 5 pixels: 15 bytes a row, padded to 16; every row's pixels swap, the padding byte stays.
  std::vector<unsigned char> f(16 * 2);
  for (size_t i = 0; i < f.size(); ++i) f[i] = (unsigned char)i;
  HvNCamera::bgrRowsToRgb(f.data(), 5, 2);
  EXPECT_EQ(f[0], 2);
  EXPECT_EQ(f[2], 0);
  EXPECT_EQ(f[15], 15);
  EXPECT_EQ(f[16], 18);
  EXPECT_EQ(f[18], 16);
  EXPECT_EQ(f[31], 31);
}

class NCameraNet : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString bin = BRIVOLITE_BIN_DIR;
    if (!QFile::exists(bin + "/brinet-camd") || !QFile::exists(bin + "/libbrinet.so"))
      GTEST_SKIP() << "camera server not built";
    static HVLibLoader* loader = [&] {
      auto* l = new HVLibLoader;
      if (!l->initLoader(bin)) qFatal("%s", qPrintable(l->failure()));
      return l;
    }();
    g_lib = loader;
    QSettings().clear();
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(bin + "/brinet-camd", {"--protocol", "http", "--size", "320x240", "--fps", "25", "--seconds", "60"});
    QString control;
    ASSERT_TRUE(spinUntil(
        [&] {
          while (server.canReadLine()) {
            const QString line = QString::fromUtf8(server.readLine()).trimmed();
            if (line.startsWith("ready ")) control = line.section("control=", 1).section(' ', 0, 0);
          }
          server.waitForReadyRead(20);
          return !control.isEmpty();
        },
        10000));
    QFile cfg(host.dir.filePath("cameras.conf"));
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    cfg.write(("[Pattern]\ncontrol = " + control + "\n").toUtf8());
    cfg.close();
    qputenv("BRINET_CONFIG", cfg.fileName().toUtf8());
    StrelnetDevice d{};
    ASSERT_EQ(g_lib->net.Strelnet_Enum(&d, 1), 1);
    cam = std::make_unique<HvNCamera>(d);
    g_lib->net.Strelnet_Init(&NCameraNet::events, this);
  }
  void TearDown() override {
    if (g_lib && g_lib->net.Strelnet_Init) g_lib->net.Strelnet_Init(nullptr, nullptr);
    if (cam) cam->closeDevice();
    cam.reset();
    server.kill();
    server.waitForFinished(3000);
  }
  // The main window's role: every event but the device list goes to the open camera.
  static void events(unsigned event, unsigned value, void* ctx, StrelnetEventExtra*) {
    auto* self = static_cast<NCameraNet*>(ctx);
    if (event != STRELNET_EVENT_ENUM && self->cam) self->cam->postEvent(event, value);
  }
  bool frames(int n) {
    QSignalSpy spy(cam.get(), &HvCamera::frameDelivered);
    return spinUntil([&] { return spy.count() >= n; });
  }

  QProcess server;
  TestCameraHost host;
  std::unique_ptr<HvNCamera> cam;
};

TEST_F(NCameraNet, StreamsControlsReopensAndRecords) {
  ASSERT_EQ(cam->openDevice(), 0);
  EXPECT_EQ(cam->camType(), 2);
  const CameraParam& p = cam->currentParams();
  EXPECT_TRUE(p[kExposureTime].supported);
  EXPECT_EQ(p[kExposureTime].min, 100);
  EXPECT_FALSE(p[kWhiteBalanceTemp].supported);
  ASSERT_EQ(cam->resolutions().size(), 2);
  ASSERT_TRUE(frames(3));
  EXPECT_EQ(cam->frameWidth(), 320);

  // A parameter changed by the server comes back as its event, unless a slider is held.
  QSignalSpy sent(cam.get(), &HvCamera::sendEvent);
  cam->onExpTimeValueChanged(15000);
  ASSERT_TRUE(spinUntil([&] {
    for (const auto& e : sent)
      if (e.at(0).value<eEvent>() == evExposureTimeByCamera && e.at(1).toInt() == 15000) return true;
    return false;
  }));

  // The reopen waits on a timer: the UI keeps running meanwhile.
  cam->setReopenDelay(300);
  QSignalSpy reopened(cam.get(), &HvNCamera::reopened);
  cam->onCurPreviewResIndexChanged(1);
  EXPECT_TRUE(cam->isReopening());
  EXPECT_FALSE(cam->isOpen());
  ASSERT_TRUE(spinUntil([&] { return reopened.count() == 1; }));
  ASSERT_TRUE(reopened.at(0).at(0).toBool());
  ASSERT_TRUE(frames(3));
  EXPECT_EQ(cam->frameWidth(), 160);

  host.nextName = "net.mp4";
  QSignalSpy started(cam.get(), &HvCamera::startedRecVideo);
  cam->onRecordVideoClicked(true);
  ASSERT_EQ(started.count(), 1);
  ASSERT_TRUE(frames(15));
  QSignalSpy stopped(cam.get(), &HvCamera::stopedRecVideo);
  cam->onRecordVideoClicked(false);
  EXPECT_EQ(stopped.count(), 1);
  EXPECT_TRUE(spinUntil([&] { return QFile(host.dir.filePath("net.mp4")).size() > 0; }));
}

}  // namespace
