// The live start's rules apart from its windows: a Kfb camera's flag word and focus zone, the camera's
// notification road, the name a source is shown by.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <thread>

#include "camera/camera_types.h"
#include "capture/live_start.h"
#include "platform/cmdtarget.h"
#include "platform/message.h"

namespace {

// One row of the table: the three answers the camera gives, with nullopt for no answer, then the
// four results expected from them.
struct KfbCase {
  std::optional<int> subModel;
  std::optional<int> zoneRangeMax;
  std::optional<int> zone;
  uint32_t flags;
  int columns, rows;
  std::optional<int> shownZone;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// Records what the code under test sends it. It lives on the stack, so Release only counts down
// and deletes nothing; refs starts at 0 and therefore shows just the references taken through
// QueryInterface and not yet returned.
struct FakeCompanion : IPylvexInternalInternal {
  HRESULT QueryInterface(const PylvexGuid&, void**) override { return E_NOTIMPL; }
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override { return --refs; }
  HRESULT put_Values(PylvexFrameErrorCallback fn, void* ctx) override {
    callback = fn;
    context = ctx;
    return S_OK;
  }
  HRESULT SetDeviceFlag(int key) override {
    flags.push_back(key);
    return S_OK;
  }
  HRESULT ClearDeviceFlag(int) override { return S_OK; }
  HRESULT put_DeviceEvent(int value) override {
    events.push_back(value);
    return S_OK;
  }
  HRESULT get_Model(const PylvexModel**) override { return E_NOTIMPL; }
  PylvexFrameErrorCallback callback = nullptr;
  void* context = nullptr;
  std::vector<int> flags, events;
  int refs = 0;
};

// A camera that hands out its companion (or none).
struct FakeCamera : IUnknown {
  // Compares the whole identifier byte by byte and adds a reference before handing the companion
  // out, as COM requires; the Release in the code under test then brings the count back to 0.
  HRESULT QueryInterface(const PylvexGuid& riid, void** ppv) override {
    if (!companion || std::memcmp(&riid, &IID_IPylvexInternalInternal, sizeof riid) != 0) return E_NOINTERFACE;
    companion->AddRef();
    *ppv = companion;
    return S_OK;
  }
  // Constant counts will do, since the camera is a local of the test and its lifetime doesn't
  // depend on them.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  FakeCompanion* companion = nullptr;
};
#pragma GCC diagnostic pop

// Adds nothing to CWnd; the test needs a real window handle that stops being valid when the object
// is destroyed.
class Frame : public CWnd {};

}  // namespace

TEST(LiveStart, AKfbSubModelGivesThePaneItsFlagWordAndZoneGrid) {
  // The rows stand on both sides of the steps at 10, 11 and 40, where the flag word changes, and
  // then take away one condition of the zone grid at a time.
  const KfbCase cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, 2, 0, 0, std::nullopt},  // no answer
      {0, std::nullopt, std::nullopt, 2, 0, 0, std::nullopt},
      {-3, std::nullopt, std::nullopt, 2, 0, 0, std::nullopt},
      {2, 0x0304, 7, 6, 0, 0, std::nullopt},  // the grid is read from 40 on only
      {9, std::nullopt, std::nullopt, 6, 0, 0, std::nullopt},
      {10, std::nullopt, std::nullopt, 18, 0, 0, std::nullopt},
      {11, std::nullopt, std::nullopt, 50, 0, 0, std::nullopt},
      {39, 0x0304, 7, 50, 0, 0, std::nullopt},
      {40, 0x0300, 7, 50, 0, 3, std::nullopt},  // no columns: no zones
      {40, std::nullopt, 7, 50, 0, 0, std::nullopt},
      {40, 0x0304, std::nullopt, 50, 4, 3, std::nullopt},  // a grid, but the zone is not answered
      {41, 0x0304, 5, 114, 4, 3, 5},
  };
  for (const KfbCase& c : cases) {
    KfbReads reads;
    // Any property other than 20 and 35 goes unanswered, so reading the wrong number would fail
    // the rows that expect a result.
    reads.get = [&c](int p) { return p == 20 ? c.subModel : p == 35 ? c.zone : std::nullopt; };
    reads.rangeMax = [&c](int p) { return p == 35 ? c.zoneRangeMax : std::nullopt; };
    const KfbFamily f = ReadKfbFamily(reads);
    // Only a label for failure messages and the expected model code: -1 stands for no answer, and
    // everything up to 0 must give model code 0.
    const int sub = c.subModel.value_or(-1);
    EXPECT_EQ(f.flags, c.flags) << sub;
    EXPECT_EQ(f.modelCode, sub > 0 ? sub : 0) << sub;
    EXPECT_EQ(f.zoneColumns, c.columns) << sub;
    EXPECT_EQ(f.zoneRows, c.rows) << sub;
    EXPECT_EQ(f.focusZone, c.shownZone) << sub;
  }
  EXPECT_FALSE(KfbClearsOnClose(0));
  // Both ends of the range, with the neighbours 0 and 10 tested around it.
  EXPECT_TRUE(KfbClearsOnClose(1) && KfbClearsOnClose(9));
  EXPECT_FALSE(KfbClearsOnClose(10));
}

TEST(LiveStart, TheCamerasNotificationsReturnToItThroughTheFrame) {
  FakeCompanion companion;
  FakeCamera camera;
  camera.companion = &companion;
  auto frame = std::make_unique<Frame>();
  // Kept as a plain value because it is still used after the frame has been destroyed.
  const HWND h = frame->m_hWnd;
  ASSERT_TRUE(InstallCameraNotify(&camera, h));
  EXPECT_EQ(companion.flags, std::vector<int>{-4});
  EXPECT_EQ(companion.context, h);
  ASSERT_TRUE(companion.callback);
  EXPECT_EQ(companion.refs, 0);  // every companion taken is given back

  // The library's thread only posts; the value arrives at the frame unchanged.
  std::thread library([&] { companion.callback(companion.context, -4); });
  // Joined before the queue is read, so the message has been posted by then and the test doesn't
  // depend on timing.
  library.join();
  MSG m;
  ASSERT_TRUE(MessageQueue::Instance().Peek(&m, h, kMsgCameraNotify, kMsgCameraNotify, true));
  // A negative value shows that the sign survives the way through the unsigned wParam.
  EXPECT_EQ(static_cast<int>(static_cast<intptr_t>(m.wParam)), -4);
  EXPECT_TRUE(ForwardCameraNotify(&camera, static_cast<int>(static_cast<intptr_t>(m.wParam))));
  EXPECT_EQ(companion.events, std::vector<int>{-4});

  // A notification after the frame is gone goes nowhere.
  frame.reset();
  // The companion still holds the callback and the old handle; the IsWindow test in the callback
  // is what stops the post.
  companion.callback(companion.context, 3);
  EXPECT_FALSE(MessageQueue::Instance().Peek(&m, nullptr, kMsgCameraNotify, kMsgCameraNotify, true));

  // Without a companion QueryInterface answers E_NOINTERFACE, and both functions return false
  // before they use the pointer. A null camera is turned away even earlier, before QueryInterface
  // is called.
  FakeCamera bare;
  EXPECT_FALSE(InstallCameraNotify(&bare, h));
  EXPECT_FALSE(ForwardCameraNotify(&bare, 1));
  EXPECT_FALSE(InstallCameraNotify(nullptr, h));
}

TEST(LiveStart, AVideoFileIsShownByItsFileNameOtherSourcesByTheirName) {
  EXPECT_EQ(LiveDisplayName(kKindFile, u"C:\\clips\\run 3.avi"), u"run 3.avi");
  EXPECT_EQ(LiveDisplayName(kKindFile, u"/home/u/clips/run.avi"), u"run.avi");
  EXPECT_EQ(LiveDisplayName(kKindFile, u"run.avi"), u"run.avi");
  // The kind decides, not the slashes: an address keeps its full text although it contains
  // separators.
  EXPECT_EQ(LiveDisplayName(kKindUrl, u"rtsp://127.0.0.1/live/a"), u"rtsp://127.0.0.1/live/a");
  EXPECT_EQ(LiveDisplayName(kKindNative, u"Jv05 (4K)"), u"Jv05 (4K)");
}
