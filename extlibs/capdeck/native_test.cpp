// A camera of the camera library through the capture library, run under brivo-emucam (the emulated camera on
// the bus): listed, opened, previewed, grabbed at its delivered size, its still, its wide frames, recorded.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <vector>

#include "brivo/pylvex.hpp"
#include "capdeck/capdeck.h"
#include "frame.h"
#include "test_util.h"

using namespace capdeck_test;

namespace {

// Opens the first native camera in the list for each test and stops it afterwards. The listed info
// is kept because its model record supplies the sizes the test expects.
struct NativeCamera : ::testing::Test {
  void SetUp() override {
    capdeck_set_library_folder(CAPDECK_BIN_DIR);
    std::vector<CapdeckDeviceInfo> list(16);
    const int n = capdeck_device_list(list.data(), 16);
    for (int i = 0; i < n; ++i)
      if (list[static_cast<size_t>(i)].kind == CAPDECK_KIND_NATIVE) {
        info = list[static_cast<size_t>(i)];
        found = true;
        break;
      }
    // Without a camera the test is skipped and does not fail, and h stays null.
    if (!found) GTEST_SKIP() << "no camera attached (run under brivo-emucam)";
    CapdeckDeviceEntry e{info.id, info.name, info.kind, info.family, info.model};
    h = capdeck_device(kFrame, kView, &e);
    ASSERT_TRUE(h);
  }
  void TearDown() override { capdeck_stop(h); }
  const PylvexModel* model() const { return static_cast<const PylvexModel*>(info.model); }
  CapdeckDeviceInfo info{};
  bool found = false;
  HCAPDECK h = nullptr;
};

}  // namespace

using CapdeckNative = NativeCamera;

TEST_F(CapdeckNative, PreviewsGrabsStillsAndRecordsTheEmulatedCamera) {
  Poster post;
  ASSERT_TRUE(model());
  EXPECT_NE(std::u16string(info.name), u"");
  auto* cam = static_cast<IPylvex*>(capdeck_get_interface(h, nullptr));
  ASSERT_TRUE(cam);
  // Mode 0 is video mode, so frames arrive without a trigger.
  ASSERT_GE(capdeck_put_trigger(h, 0, 0), 0);
  ASSERT_GE(capdeck_start(h, nullptr), 0);
  EXPECT_EQ(capdeck_get_state(h), CAPDECK_STATE_PREVIEW);
  ASSERT_TRUE(post.WaitFor(kMsgFrame, 3));

  // The video size is the model's resolution of the current index; the frame is what the camera delivers.
  unsigned index = 0;
  ASSERT_GE(cam->get_eSize(&index), 0);
  int vw = 0, vh = 0;
  ASSERT_TRUE(capdeck_video_size(h, &vw, &vh));
  EXPECT_EQ(vw, static_cast<int>(model()->res[index].width));
  EXPECT_EQ(vh, static_cast<int>(model()->res[index].height));
  int fw = 0, fh = 0;
  ASSERT_GE(cam->get_FinalSize(&fw, &fh), 0);
  // Room for the 40-byte bitmap header and the padded rows. The delivered size is used here, since
  // it can differ from the video size checked above.
  std::vector<uint8_t> dib(40 + static_cast<size_t>(capdeck::StrideOf(fw, 24)) * static_cast<size_t>(fh));
  CapdeckGrabInfo gi{};
  ASSERT_TRUE(capdeck_grabber(h, dib.data(), &gi, dib.size(), CAPDECK_FORMAT_RGB24, 0, 0, 0, 0, 0));
  const auto* hd = reinterpret_cast<const CapdeckBitmapHeader*>(dib.data());
  EXPECT_EQ(hd->biWidth, fw);
  EXPECT_EQ(hd->biHeight, fh);
  EXPECT_GE(gi.value, 1u);
  // The chart is not black.
  uint64_t sum = 0;
  // Since 97 is not a multiple of 3, the samples along a row move through all three colour
  // channels.
  for (size_t i = 40; i < dib.size(); i += 97) sum += dib[i];
  EXPECT_GT(sum, 0u);
  // A buffer one byte too small must be refused.
  EXPECT_EQ(capdeck_grabber(h, dib.data(), &gi, dib.size() - 1, CAPDECK_FORMAT_RGB24, 0, 0, 0, 0, 0), 0);

  if (model()->still > 0) {
    ASSERT_TRUE(capdeck_grabber_stillimage(h, 1));
    ASSERT_TRUE(post.WaitFor(kMsgStill, 1));
    // The number given with the still request comes back in its message.
    EXPECT_EQ(post.Of(kMsgStill)[0].lParam, 1);
    int sw = 0, sh = 0;
    ASSERT_TRUE(capdeck_stillimage_size(h, &sw, &sh));
    std::vector<uint8_t> still(40 + static_cast<size_t>(capdeck::StrideOf(sw, 24)) * static_cast<size_t>(sh));
    // The 1 after the format selects the still in place of the preview frame, and the grab
    // information may be null.
    EXPECT_TRUE(capdeck_grabber(h, still.data(), nullptr, still.size(), CAPDECK_FORMAT_RGB24, 1, 0, 0, 0, 0));
  } else {
    EXPECT_FALSE(capdeck_grabber_stillimage(h, 1));
  }

  QTemporaryDir dir;
  const QString path = dir.filePath("native.avi");
  ASSERT_GE(capdeck_start_capture_astro(h, path.toStdU16String().c_str(), 0, 4), 0);
  // The second state message is awaited before the file is read, so that the recording has ended
  // by then.
  ASSERT_TRUE(post.WaitFor(kMsgState, 2));
  QProcess probe;
  probe.start("ffprobe", {"-v", "error", "-count_frames", "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path});
  ASSERT_TRUE(probe.waitForFinished(120000));
  // ffprobe decodes the file and counts its frames, which must be the 4 asked for at the start of
  // the capture.
  EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toInt(), 4);

  // Wide frames are refused on cameras of 8 bits or fewer, so the check runs only on deeper ones.
  if (cam->get_MaxBitDepth() > 8) {
    ASSERT_GE(capdeck_put_capture(h, CAPDECK_FORMAT_RGB48), 0);
    const size_t seen = post.Count(kMsgFrame);
    // The count includes earlier messages, so three more than those already seen are needed to
    // show that the stream runs on after the switch.
    ASSERT_TRUE(post.WaitFor(kMsgFrame, seen + 3));
    EXPECT_TRUE(capdeck_can_grabber(h, CAPDECK_FORMAT_RGB48));
    ASSERT_GE(capdeck_put_capture(h, CAPDECK_FORMAT_RGB24), 0);
  }
  capdeck_stop(h);
  // Keeps TearDown from stopping the same handle a second time.
  h = nullptr;
}
