// Recordings and time-lapse files as other programs read them: ffprobe counts their frames, ffmpeg decodes
// them upright.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <vector>

#include "capdeck/capdeck.h"
#include "frame.h"
#include "test_util.h"

using namespace capdeck_test;

namespace {

// ffprobe's count of decoded frames of the first video stream (-1 when it cannot read the file).
int FramesOf(const QString& path) {
  QProcess p;
  p.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                      "stream=nb_read_frames,width,height", "-of", "csv=p=0", path});
  // A tool that is missing, fails or runs past two minutes gives the same -1, so it shows up as a
  // wrong count in the test.
  if (!p.waitForFinished(120000) || p.exitCode() != 0) return -1;
  // ffprobe prints the fields in its own order, not in the order asked for: "162,120,20" is width,
  // height and count, hence the third part.
  const QStringList parts = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(',');
  return parts.size() == 3 ? parts[2].toInt() : -1;
}

// The first frame decoded as top-down RGB24 rows.
QByteArray FirstFrameRgb(const QString& path) {
  QProcess p;
  p.start("ffmpeg", {"-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  // An empty result stands for a failure, and the caller's check of the size catches it.
  if (!p.waitForFinished(120000) || p.exitCode() != 0) return {};
  return p.readAllStandardOutput();
}

// A bottom-up 24-bit frame: the top half red, the bottom half blue.
std::vector<uint8_t> TwoColours(int w, int h) {
  // Line(y) counts from the picture's top while rows lies bottom-up in memory, so the loop can
  // think in picture lines and the returned buffer still has the order the AVI functions take.
  capdeck::Frame f;
  f.Allocate(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = f.Line(y) + 3 * x;
      // Bytes go blue, green, red: px[0] is blue and px[2] is red.
      px[0] = y < h / 2 ? 0 : 255;
      px[2] = y < h / 2 ? 255 : 0;
    }
  return f.rows;
}

// Each test gets a temporary folder of its own, removed together with the fixture, so no test
// finds the files of another.
struct Recording : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    capdeck_set_library_folder(CAPDECK_BIN_DIR);
  }
  QString Path(const char* name) const { return dir.filePath(name); }
  QTemporaryDir dir;
};

}  // namespace

using CapdeckRecording = Recording;

TEST_F(CapdeckRecording, TimeLapseFilesHoldEveryFrameUpright) {
  // Both kinds of AVI go through the same checks: -1 is uncompressed, 90 is MJPG.
  for (int quality : {-1, 90}) {
    const QString path = Path(quality < 0 ? "raw.avi" : "mjpg.avi");
    const int w = 162, h = 120;  // a row of 486 bytes: padded to 488
    HCAPDECKAVI avi = capdeck_avi_open(path.toStdU16String().c_str(), w, h, quality, 5);
    ASSERT_TRUE(avi);
    const std::vector<uint8_t> rows = TwoColours(w, h);
    for (int i = 0; i < 20; ++i) ASSERT_GE(capdeck_avi_write(avi, rows.data()), 0);
    ASSERT_GE(capdeck_avi_close(avi), 0);
    EXPECT_EQ(FramesOf(path), 20) << quality;
    const QByteArray rgb = FirstFrameRgb(path);
    // Raw rgb24 output has no row padding, so the size is exactly 162 * 120 * 3 = 58320 bytes,
    // although the rows handed in were padded.
    ASSERT_EQ(rgb.size(), w * h * 3);
    // The limits of 200 and 60 instead of 255 and 0 leave room for the losses of MJPG and colour
    // conversion. In a file written upside down this pixel would be blue.
    EXPECT_GT(static_cast<uint8_t>(rgb[0]), 200);  // top-left red
    EXPECT_LT(static_cast<uint8_t>(rgb[2]), 60);
    // Offset of the last pixel, 58317 here; its third byte is blue, as the decoded order is red,
    // green, blue.
    const int last = (w * h - 1) * 3;
    EXPECT_GT(static_cast<uint8_t>(rgb[last + 2]), 200);  // bottom-right blue
  }
  // A null handle and a folder that does not exist have to come back as errors.
  EXPECT_LT(capdeck_avi_write(nullptr, nullptr), 0);
  EXPECT_EQ(capdeck_avi_open(u"/nonexistent/folder/x.avi", 64, 48, -1, 5), nullptr);
}

TEST_F(CapdeckRecording, FrameLimitEndsTheRecordingByItselfAndTheFileHoldsThatMany) {
  Poster post;
  HCAPDECK h = OpenSynthetic(u"synthetic:uvc;fps=100;size=160x120");
  ASSERT_GE(capdeck_start(h, nullptr), 0);
  // Two frames seen means that the video is running before the recording starts.
  ASSERT_TRUE(post.WaitFor(kMsgFrame, 2));
  const QString path = Path("limit.avi");
  // No time limit (0) and a limit of 12 frames, so nothing but the count can end this recording.
  ASSERT_GE(capdeck_start_capture_astro(h, path.toStdU16String().c_str(), 0, 12), 0);
  EXPECT_TRUE(capdeck_fcapturing(h));
  EXPECT_EQ(capdeck_get_state(h), CAPDECK_STATE_RUNNING);  // busy: no other source takes its place
  EXPECT_EQ(capdeck_get_framelimit(h), 12u);
  char16_t file[512];
  ASSERT_GE(capdeck_filepath(h, file, 512), 0);
  EXPECT_EQ(QString::fromStdU16String(file), path);
  // The end by itself: a state message with 1.
  ASSERT_TRUE(post.WaitFor(kMsgState, 2));
  // The first message, with 0, belongs to the start; the last, with 1, to the end.
  const auto states = post.Of(kMsgState);
  EXPECT_EQ(states.front().wParam, 0u);
  EXPECT_EQ(states.back().wParam, 1u);
  EXPECT_FALSE(capdeck_fcapturing(h));
  EXPECT_EQ(capdeck_get_state(h), CAPDECK_STATE_PREVIEW);
  capdeck_stop(h);
  // Exactly 12: neither the frame that reaches the limit is lost nor a later one added.
  EXPECT_EQ(FramesOf(path), 12);
}

TEST_F(CapdeckRecording, TimeLimitEndsTheRecordingAndPauseWritesNothing) {
  Poster post;
  HCAPDECK h = OpenSynthetic(u"synthetic:uvc;fps=50;size=64x48");
  ASSERT_GE(capdeck_start(h, nullptr), 0);
  ASSERT_TRUE(post.WaitFor(kMsgFrame, 2));
  const QString path = Path("timed.avi");
  // The other way round from the test before: a time limit of 1 and no frame limit.
  ASSERT_GE(capdeck_start_capture_astro(h, path.toStdU16String().c_str(), 1, 0), 0);
  ASSERT_GE(capdeck_put_state(h, CAPDECK_STATE_PAUSED), 0);
  EXPECT_EQ(capdeck_get_state(h), CAPDECK_STATE_PAUSED);
  // The count is taken after the pause. Ten more frames, about 200 ms at 50 fps, show that the
  // preview goes on while the recording's own count stays at 0.
  const size_t seen = post.Count(kMsgFrame);
  ASSERT_TRUE(post.WaitFor(kMsgFrame, seen + 10));
  EXPECT_EQ(capdeck_get_framecount(h), 0u);
  ASSERT_GE(capdeck_put_state(h, CAPDECK_STATE_RUNNING), 0);
  // The start posts the first state message, so the second one is taken as the end.
  ASSERT_TRUE(post.WaitFor(kMsgState, 2));
  EXPECT_EQ(post.Of(kMsgState).back().wParam, 1u);
  capdeck_stop(h);
  EXPECT_GT(FramesOf(path), 0);
}

TEST_F(CapdeckRecording, AFrameTheFileCannotTakeEndsTheRecordingAndSaysWhy) {
  Poster post;
  HCAPDECK h = OpenSynthetic(u"synthetic:uvc;fps=100;size=160x120");
  ASSERT_GE(capdeck_start(h, nullptr), 0);
  ASSERT_TRUE(post.WaitFor(kMsgFrame, 2));
  // A full disk: the recording's file is the device that refuses every write.
  const QString full = Path("full.avi");
  // The link needs a name in ".avi" because the extension picks the writer. /dev/full can be
  // opened; it is the writes that fail, so the start succeeds and the error comes later.
  ASSERT_TRUE(QFile::link("/dev/full", full));
  ASSERT_GE(capdeck_start_capture_astro(h, full.toStdU16String().c_str(), 0, 0), 0);
  ASSERT_TRUE(post.WaitFor(kMsgState, 2));
  EXPECT_EQ(post.Of(kMsgState).back().wParam, 1u);
  // lParam carries the reason: the same end message has CAPDECK_E_FAIL here and CAPDECK_E_FORMAT
  // for the change of size below.
  EXPECT_EQ(post.Of(kMsgState).back().lParam, CAPDECK_E_FAIL);
  EXPECT_FALSE(capdeck_fcapturing(h));
  // The video changes its size while recording: the file keeps what it had, the frame limit could never be
  // reached, so the recording ends there.
  post.Clear();
  const QString path = Path("resized.avi");
  // At 100 fps a million frames would take close to three hours, so an end within this test has to
  // come from the new size.
  ASSERT_GE(capdeck_start_capture_astro(h, path.toStdU16String().c_str(), 0, 1000000), 0);
  while (capdeck_get_framecount(h) < 3) ASSERT_TRUE(post.WaitFor(kMsgFrame, post.Count(kMsgFrame) + 1));
  ASSERT_GE(capdeck_put_roi(h, 0, 0, 64, 48), 0);
  ASSERT_TRUE(post.WaitFor(kMsgState, 2));
  EXPECT_EQ(post.Of(kMsgState).back().wParam, 1u);
  EXPECT_EQ(post.Of(kMsgState).back().lParam, CAPDECK_E_FORMAT);
  EXPECT_FALSE(capdeck_fcapturing(h));
  capdeck_stop(h);
  // At least 3, not exactly 3: more frames may be written between reading the count and the change
  // of size.
  EXPECT_GE(FramesOf(path), 3);
}

TEST_F(CapdeckRecording, SerAndMp4GoThroughTheNetworkLibrarysWriter) {
  Poster post;
  HCAPDECK h = OpenSynthetic(u"synthetic:uvc;fps=100;size=160x120");
  ASSERT_GE(capdeck_start(h, nullptr), 0);
  ASSERT_TRUE(post.WaitFor(kMsgFrame, 2));
  for (const char* name : {"clip.ser", "clip.mp4"}) {
    // Without this the two state messages of the first clip would satisfy the wait for the second
    // clip at once.
    post.Clear();
    const QString path = Path(name);
    ASSERT_GE(capdeck_start_capture_astro(h, path.toStdU16String().c_str(), 0, 8), 0) << name;
    ASSERT_TRUE(post.WaitFor(kMsgState, 2)) << name;
    // Only a file that is not empty is asked for here; these clips are not decoded.
    EXPECT_GT(QFile(path).size(), 0) << name;
  }
  // An unknown extension is refused at the start, before any frame is taken.
  EXPECT_LT(capdeck_start_capture_astro(h, Path("clip.xyz").toStdU16String().c_str(), 0, 8), 0);
  capdeck_stop(h);
}

TEST_F(CapdeckRecording, QuickRecordingNamesTheFileByTheLibrarysOptions) {
  // A settings file inside the temporary folder starts from the defaults with the counter at 0,
  // which the expected name run0001 relies on.
  capdeck_set_settings_file(Path("capdeck.settings").toUtf8().constData());
  // Stands in for the user: it fills the fields of the dialog named and accepts it. It captures
  // nothing, so that it can be passed as a plain function pointer; the folder comes through ctx.
  auto answer = [](void* dialog, const char* name, void* ctx) -> int {
    auto* d = static_cast<QDialog*>(dialog);
    if (std::strcmp(name, "capdeck.folder") == 0)
      d->findChild<QLineEdit*>("folder")->setText(*static_cast<QString*>(ctx));
    if (std::strcmp(name, "capdeck.filename") == 0) {
      d->findChild<QLineEdit*>("prefix")->setText("run?");
      d->findChild<QComboBox*>("format")->setCurrentIndex(0);
    }
    return QDialog::Accepted;
  };
  QString folder = Path("videos");
  // ctx points at the local folder string, so the answerer has to be taken away again before that
  // goes out of scope.
  capdeck_set_dialog_answerer(answer, &folder);
  ASSERT_GE(capdeck_record_dir_options(nullptr), 0);
  ASSERT_GE(capdeck_record_file_options(nullptr), 0);
  capdeck_set_dialog_answerer(nullptr, nullptr);
  Poster post;
  HCAPDECK h = OpenSynthetic(u"synthetic:uvc;fps=100;size=64x48");
  ASSERT_GE(capdeck_start(h, nullptr), 0);
  ASSERT_TRUE(post.WaitFor(kMsgFrame, 2));
  int rename = 0;
  ASSERT_GE(capdeck_start_capture_micro(h, 1, &rename), 0);
  char16_t file[512];
  ASSERT_GE(capdeck_filepath(h, file, 512), 0);
  EXPECT_EQ(QString::fromStdU16String(file), QDir(folder).filePath("run0001.avi"));  // "?" is no file name's
  capdeck_stop_capture(h);
  capdeck_stop(h);
  // Drops the file from the library's settings before the temporary folder goes away.
  capdeck_set_settings_file(nullptr);
}
