// The library's contract with the analysis application, call by call: a fixed script of calls on a
// synthetic camera and a time-lapse writer, each with its result and the messages it brought, compared line
// by line with the recorded log (testdata/contract.log). CAPDECK_RECORD_CONTRACT=<file> writes the log.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "capdeck/capdeck.h"
#include "frame.h"
#include "test_util.h"

using namespace capdeck_test;

// These sizes and offsets are the binary layout that separately compiled callers rely on, so a
// moved or widened field stops the build here.
static_assert(sizeof(CapdeckCapability) == 80 && offsetof(CapdeckCapability, width) == 4 &&
              offsetof(CapdeckCapability, height) == 8);
static_assert(sizeof(CapdeckGrabInfo) == 24 && offsetof(CapdeckGrabInfo, frameNumber) == 12 &&
              offsetof(CapdeckGrabInfo, timestamp) == 16);
// The 32 bytes apply to 8-byte pointers; with another pointer size the second operand is true and
// the check passes.
static_assert(sizeof(CapdeckDeviceEntry) == 32 || sizeof(void*) != 8);
static_assert(sizeof(MarkerGeo) == 40 && sizeof(MarkerTxt) == 48 && sizeof(CapdeckBitmapHeader) == 40);

namespace {

// Collects the transcript as lines. For each kind of message it remembers how many it has printed,
// so a message appears once, under the first entry that looks for messages after it arrived. It
// keeps only a reference to the Poster, which must outlive it.
class Log {
 public:
  explicit Log(Poster& p) : post_(p) {}
  void Line(const std::string& s) { lines_.push_back(s); }
  // A call and its result, then the state, still and size messages it brought (frames are not counted).
  void Call(const std::string& call, long long result) {
    // The result is an argument, so the call under test has already run on entry here, and
    // messages it posted before returning are listed beneath it. Later ones appear under the next
    // Call or Messages.
    char buf[64];
    std::snprintf(buf, sizeof buf, " -> %lld", result);
    Line(call + buf);
    Messages();
  }
  void Messages() {
    // The kinds are printed in this fixed order, not in order of arrival, so the log does not
    // depend on which kind came first.
    for (unsigned m : {kMsgState, kMsgStill, kMsgEvent}) {
      const auto all = post_.Of(m);
      size_t& seen = m == kMsgState ? state_ : m == kMsgStill ? still_ : event_;
      // With 1 already seen and 3 in the Poster, entries 1 and 2 are printed and the mark moves to
      // 3.
      for (size_t i = seen; i < all.size(); ++i) {
        // The longest line has a 10-digit message number, "another window" and two 20-character
        // values: 93 characters and the terminator, which fits.
        char buf[96];
        std::snprintf(buf, sizeof buf, "  posted %u to %s wParam %lld lParam %lld", m,
                      all[i].window == kView ? "view" : "another window", static_cast<long long>(all[i].wParam),
                      static_cast<long long>(all[i].lParam));
        Line(buf);
      }
      seen = all.size();
    }
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  Poster& post_;
  std::vector<std::string> lines_;
  size_t state_ = 0, still_ = 0, event_ = 0;
};

std::string Hex(uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

// Each step works on the state left by the steps before it, so moving, adding or dropping a call
// can change later lines too, and the log then has to be recorded again. A failed wait ends the
// test at once, before the comparison.
TEST(CapdeckContract, CallsResultsAndMessagesFollowTheRecordedLog) {
  Poster post;
  Log log(post);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  capdeck_set_library_folder(CAPDECK_BIN_DIR);
  capdeck_set_settings_file(nullptr);

  // A null handle: failure, nothing done.
  log.Call("capdeck_start(null)", capdeck_start(nullptr, nullptr));
  log.Call("capdeck_get_state(null)", capdeck_get_state(nullptr));
  log.Call("capdeck_fpreviewing(null)", capdeck_fpreviewing(nullptr));
  // Handles are logged as 1 or 0 by comparing them with null, since their values differ from run
  // to run.
  log.Call("capdeck_device(no entry)", capdeck_device(kFrame, kView, nullptr) != nullptr);

  HCAPDECK h = OpenSynthetic(u"synthetic:kfb:40;fps=60", CAPDECK_FAMILY_KFB);
  log.Call("capdeck_device(Kfb 40)", h != nullptr);
  log.Call("capdeck_put_esize(2, live)", capdeck_put_esize(h, 2, 0));
  log.Call("capdeck_get_state", capdeck_get_state(h));
  log.Call("capdeck_fpreviewing", capdeck_fpreviewing(h));
  log.Call("capdeck_get_interface(null)", capdeck_get_interface(h, nullptr) != nullptr);
  CapdeckCapability* caps = nullptr;
  const int n = capdeck_get_capability(h, &caps);
  log.Call("capdeck_get_capability", n);
  for (int i = 0; i < n; ++i) log.Line("  " + std::to_string(caps[i].width) + " x " + std::to_string(caps[i].height));
  // caps is reused for the still sizes, so this list must be freed before the next call overwrites
  // the pointer.
  capdeck_free_capability(caps);
  const int ns = capdeck_get_stillimage_capability(h, &caps);
  log.Call("capdeck_get_stillimage_capability", ns);
  for (int i = 0; i < ns; ++i) log.Line("  " + std::to_string(caps[i].width) + " x " + std::to_string(caps[i].height));
  capdeck_free_capability(caps);
  int w = 0, hh = 0;
  log.Call("capdeck_video_size", capdeck_video_size(h, &w, &hh));
  log.Line("  " + std::to_string(w) + " x " + std::to_string(hh));
  log.Call("capdeck_stillimage_size", capdeck_stillimage_size(h, &w, &hh));
  log.Line("  " + std::to_string(w) + " x " + std::to_string(hh));
  int v = 0, lo = 0, hi = 0, def = 0;
  log.Call("capdeck_get_kfb(20)", capdeck_get_kfb(h, 20, &v));
  log.Line("  " + std::to_string(v));
  log.Call("capdeck_range_kfb(35)", capdeck_range_kfb(h, 35, &lo, &hi, &def));
  // Going through uint32_t keeps a negative bound to 32 bits: -1 prints as 0xffffffff, not as
  // sixteen f's.
  log.Line("  " + std::to_string(lo) + " " + Hex(static_cast<uint32_t>(hi)) + " " + std::to_string(def));
  log.Call("capdeck_put_kfb(18, 0)", capdeck_put_kfb(h, 18, 0));
  log.Call("capdeck_get_kfa(12) of a Kfb", capdeck_get_kfa(h, 12, &v) < 0);
  log.Call("capdeck_put_trigger(0, 0)", capdeck_put_trigger(h, 0, 0));
  log.Call("capdeck_can_grabber(0) before start", capdeck_can_grabber(h, 0));
  CapdeckRect saved[1] = {{0, 0, 64, 64}};
  CapdeckRoiList list{1, saved};
  log.Call("capdeck_start(one saved region)", capdeck_start(h, &list));
  // Frames arrive on their own schedule, so the script waits before logging what depends on a
  // running preview, and writes a fixed line instead of a count that would vary.
  ASSERT_TRUE(post.WaitFor(kMsgFrame, 2));
  log.Line("  frames posted to the view");
  log.Call("capdeck_get_state", capdeck_get_state(h));
  log.Call("capdeck_fpreviewing", capdeck_fpreviewing(h) != 0);
  log.Call("capdeck_fsource", capdeck_fsource(h) != 0);
  log.Call("capdeck_fcapturing", capdeck_fcapturing(h));
  log.Call("capdeck_fbroadcasting", capdeck_fbroadcasting(h));
  log.Call("capdeck_can_grabber(0)", capdeck_can_grabber(h, 0) != 0);
  log.Call("capdeck_can_grabber(2)", capdeck_can_grabber(h, 2));
  log.Call("capdeck_put_size(640, 480)", capdeck_put_size(h, 640, 480));

  // A grab whose margins keep the middle; the buffer holds the whole frame.
  std::vector<uint8_t> dib(40 + static_cast<size_t>(capdeck::StrideOf(640, 24)) * 480);
  // The buffer holds a 40-byte header and 480 rows of 640 * 3 = 1920 bytes, 921640 in all, so the
  // short-buffer call further down passes 921639.
  CapdeckGrabInfo gi{};
  log.Call("capdeck_grabber(rgb24, margins 10 20 30 40)",
           capdeck_grabber(h, dib.data(), &gi, dib.size(), 0, 0, 10, 20, 30, 40));
  const auto* hd = reinterpret_cast<const CapdeckBitmapHeader*>(dib.data());
  log.Line("  header " + std::to_string(hd->biSize) + " " + std::to_string(hd->biWidth) + " x " +
           std::to_string(hd->biHeight) + " bits " + std::to_string(hd->biBitCount) + " size " +
           std::to_string(hd->biSizeImage) + " flag " + std::to_string(gi.flag));
  log.Call("capdeck_grabber(buffer one byte short)", capdeck_grabber(h, dib.data(), &gi, dib.size() - 1, 0, 0, 0, 0, 0, 0));
  // The first and third margins add up to 320 + 320 = 640, the full width, so no column is left
  // between them.
  log.Call("capdeck_grabber(margins meet)", capdeck_grabber(h, dib.data(), &gi, dib.size(), 0, 0, 320, 0, 320, 0));

  // A still: asked with its type, delivered with it.
  log.Call("capdeck_grabber_stillimage(3)", capdeck_grabber_stillimage(h, 3));
  ASSERT_TRUE(post.WaitFor(kMsgStill, 1));
  // The still may be posted after its Call has already listed the messages, so they are collected
  // again once the wait is over.
  log.Messages();
  log.Call("capdeck_grabber_stillimage(4)", capdeck_grabber_stillimage(h, 4));

  // Markers and the watermark.
  MarkerGeo geo{1, 0x00FF00, 1, 30, 30, 0, 0, 0, 0, 0};
  log.Call("capdeck_put_markergeo(cross)", capdeck_put_markergeo(h, &geo));
  log.Call("capdeck_markergeo_move(5, -7)", 0);
  // The Call above only writes the name, with a constant 0; the move itself runs here, so a
  // message it posts is listed under the next Call.
  log.Line("  packed " + Hex(capdeck_markergeo_move(h, 5, -7)));
  log.Call("capdeck_water_can", capdeck_water_can(h));
  log.Call("capdeck_set_water(null)", capdeck_set_water(h, nullptr));
  // A row of 4 pixels takes 4 * 3 = 12 bytes, already a multiple of 4, so four rows make the 48
  // bytes after the 40-byte header.
  std::vector<uint8_t> mark(40 + 4 * 3 * 4, 0x40);
  auto* mh = reinterpret_cast<CapdeckBitmapHeader*>(mark.data());
  *mh = CapdeckBitmapHeader{40, 4, 4, 1, 24, 0, 48, 0, 0, 0, 0};
  log.Call("capdeck_set_water(4 x 4)", capdeck_set_water(h, mark.data()));
  log.Call("capdeck_water_can", capdeck_water_can(h));
  log.Call("capdeck_water_move(0, 0)", 0);
  log.Line("  packed " + Hex(capdeck_water_move(h, 0, 0)));
  log.Call("capdeck_water_move(-16, -16)", 0);
  log.Line("  packed " + Hex(capdeck_water_move(h, -16, -16)));
  log.Call("capdeck_water_rotate(90000)", capdeck_water_rotate(h, 90000));
  log.Call("capdeck_water_rotate(-90000)", capdeck_water_rotate(h, -90000));
  log.Call("capdeck_set_scale(100, 1mm)", capdeck_set_scale(h, 100.0, u"1mm", 200, u"1mm", &geo));
  log.Call("capdeck_set_tick(10)", capdeck_set_tick(h, 10.0));

  // A recording with a frame limit ends by itself.
  const QString path = dir.filePath("contract.avi");
  log.Call("capdeck_start_capture_astro(avi, 0 s, 6 frames)",
           capdeck_start_capture_astro(h, path.toStdU16String().c_str(), 0, 6));
  // The four queries from here describe a running recording, so they stand before the wait for its
  // end.
  log.Call("capdeck_fcapturing", capdeck_fcapturing(h));
  log.Call("capdeck_get_state while recording", capdeck_get_state(h));
  log.Call("capdeck_get_timelimit", capdeck_get_timelimit(h));
  log.Call("capdeck_get_framelimit", capdeck_get_framelimit(h));
  ASSERT_TRUE(post.WaitFor(kMsgState, 2));
  log.Line("  the recording ended by itself");
  log.Messages();
  log.Call("capdeck_fcapturing", capdeck_fcapturing(h));
  log.Call("capdeck_get_state", capdeck_get_state(h));
  log.Call("capdeck_stop_capture(none running)", capdeck_stop_capture(h));
  log.Call("capdeck_start_capture_astro(.xyz)", capdeck_start_capture_astro(h, u"/tmp/x.xyz", 0, 0));

  // A state change on a previewing camera is refused.
  log.Call("capdeck_put_state(2) of a previewing camera", capdeck_put_state(h, 2));
  log.Call("capdeck_get_seek of a camera", capdeck_get_seek(h, nullptr));
  log.Call("capdeck_put_esize(1, live)", capdeck_put_esize(h, 1, 0));
  ASSERT_TRUE(post.WaitFor(kMsgEvent, 2));
  log.Messages();
  log.Call("capdeck_video_size", capdeck_video_size(h, &w, &hh));
  log.Line("  " + std::to_string(w) + " x " + std::to_string(hh));
  log.Call("capdeck_put_esize(9, live)", capdeck_put_esize(h, 9, 0));
  log.Call("capdeck_fdialog(0)", capdeck_fdialog(h, 0, nullptr, 0));
  log.Call("capdeck_fdialog(2)", capdeck_fdialog(h, 2, nullptr, 0));
  capdeck_stop(h);
  // The result of the stop is not logged; messages it posted are listed under this query.
  log.Call("capdeck_get_state after stop", capdeck_get_state(h));

  // The time-lapse writer.
  const QString avi = dir.filePath("lapse.avi");
  HCAPDECKAVI a = capdeck_avi_open(avi.toStdU16String().c_str(), 64, 48, 80, 5);
  log.Call("capdeck_avi_open(64 x 48, MJPG 80, 5 fps)", a != nullptr);
  // capdeck_avi_write gets only a pointer, so the buffer must hold a whole frame: 64 * 3 = 192
  // bytes a row, 48 rows, 9216 bytes.
  std::vector<uint8_t> rows(static_cast<size_t>(capdeck::StrideOf(64, 24)) * 48, 0x55);
  log.Call("capdeck_avi_write", capdeck_avi_write(a, rows.data()));
  log.Call("capdeck_avi_close", capdeck_avi_close(a));
  log.Call("capdeck_avi_close(again)", capdeck_avi_close(a) < 0);

  // With the variable set, the transcript replaces the named file and the test returns before any
  // comparison, so such a run checks only the waits and other assertions above.
  if (const char* out = std::getenv("CAPDECK_RECORD_CONTRACT")) {
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
    for (const std::string& l : log.lines()) f.write((l + "\n").c_str());
    return;
  }
  QFile f(CAPDECK_CONTRACT_LOG);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << CAPDECK_CONTRACT_LOG;
  std::vector<std::string> expected;
  QTextStream in(&f);
  while (!in.atEnd()) expected.push_back(in.readLine().toStdString());
  // The shared lines are compared first, stopping at the first difference, because one extra line
  // shifts all that follow. With 90 expected and 92 logged, 90 are compared and the count check
  // then reports the surplus.
  const size_t common = std::min(expected.size(), log.lines().size());
  for (size_t i = 0; i < common; ++i) ASSERT_EQ(log.lines()[i], expected[i]) << "line " << i + 1;
  EXPECT_EQ(log.lines().size(), expected.size());
}
