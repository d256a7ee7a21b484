// The emulated usbfs node as its open files see it, through raw usbfs
// ioctls under umockdev: each file reaps its own URBs, a closed file's URBs
// go with it, a held reap ends, and bulk data reaches the program's own
// memory unless that memory is the shared transfer buffers' file. Runs under
// umockdev-wrapper.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "testing/camera_emulator.h"
#include "testing/emucam_buffers.h"
#include "testing/held_frames.h"
#include "testing/umockdev_bus.h"

namespace brivo::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kBlock = 16384;
constexpr uint32_t kFrame = 4 * kBlock;
constexpr const char* kNode = "/dev/bus/usb/001/002";  // the default identity's bus and address

int SubmitBulk(int fd, usbdevfs_urb* u, void* buffer, int length) {
  std::memset(u, 0, sizeof *u);  // the kernel's record ends in a zero-length array
  u->type = USBDEVFS_URB_TYPE_BULK;
  u->endpoint = 0x82;
  u->buffer = buffer;
  u->buffer_length = length;
  return ioctl(fd, USBDEVFS_SUBMITURB, u);
}

// A control URB asking the temperature word (request 40, two bytes) into setup.
int SubmitControl(int fd, usbdevfs_urb* u, uint8_t (&setup)[10]) {
  const uint8_t ask[10] = {0xC0, 40, 0, 0, 0, 0, 2, 0, 0, 0};
  std::memcpy(setup, ask, sizeof ask);
  std::memset(u, 0, sizeof *u);  // the kernel's record ends in a zero-length array
  u->type = USBDEVFS_URB_TYPE_CONTROL;
  u->buffer = setup;
  u->buffer_length = sizeof setup;
  return ioctl(fd, USBDEVFS_SUBMITURB, u);
}

// The next URB the file reaps, waiting for it while the device answers "not yet".
usbdevfs_urb* Reap(int fd) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    usbdevfs_urb* out = nullptr;
    if (ioctl(fd, USBDEVFS_REAPURBNDELAY, &out) == 0) return out;
    if (errno != EAGAIN) return nullptr;
    std::this_thread::sleep_for(1ms);
  }
  return nullptr;
}

std::vector<uint8_t> FirstBlock() {
  std::vector<uint8_t> f = CameraEmulator::ExpectedFrame(0, kFrame);
  f.resize(kBlock);
  return f;
}

class UsbfsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!UmockdevBus::Available()) GTEST_SKIP() << "needs umockdev-wrapper";
    cam = std::make_shared<CameraEmulator>();
    cam->SetFrameGeometry({kFrame, kBlock, true});
    bus = std::make_unique<UmockdevBus>();
  }
  void TearDown() override {
    for (int fd : fds)
      if (fd >= 0) close(fd);
    bus.reset();
  }
  int Open() {
    if (!attached) {
      attached = true;
      EXPECT_TRUE(bus->Add(cam));
    }
    fds.push_back(open(kNode, O_RDWR));
    return fds.back();
  }
  void Close(int fd) {
    for (int& f : fds)
      if (f == fd) f = -1;
    close(fd);
  }

  std::shared_ptr<CameraEmulator> cam;
  std::unique_ptr<UmockdevBus> bus;
  std::vector<int> fds;
  bool attached = false;
};

TEST_F(UsbfsFiles, EachFileReapsOnlyItsOwnUrbs) {
  const int streaming = Open(), asking = Open();
  ASSERT_GE(streaming, 0);
  ASSERT_GE(asking, 0);
  usbdevfs_urb control;
  uint8_t setup[10];
  ASSERT_EQ(SubmitControl(asking, &control, setup), 0);
  std::vector<uint8_t> data(kBlock);
  usbdevfs_urb bulk;
  ASSERT_EQ(SubmitBulk(streaming, &bulk, data.data(), kBlock), 0);

  EXPECT_EQ(Reap(streaming), &bulk);
  EXPECT_EQ(data, FirstBlock());
  EXPECT_EQ(Reap(asking), &control);
  EXPECT_EQ(control.status, 0);
  EXPECT_EQ(control.actual_length, 2);
  EXPECT_EQ(setup[8], 0x19);  // the emulator's temperature word
}

TEST_F(UsbfsFiles, AClosedFilesUrbsGoWithItAndTheNextStreamGetsTheFirstBlock) {
  const int first = Open();
  ASSERT_GE(first, 0);
  std::vector<uint8_t> left(kBlock), data(kBlock);
  usbdevfs_urb abandoned, bulk;
  ASSERT_EQ(SubmitBulk(first, &abandoned, left.data(), kBlock), 0);
  Close(first);

  const int next = Open();
  ASSERT_GE(next, 0);
  // The interface is free once the closed file is gone.
  unsigned int interface = 0;
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (ioctl(next, USBDEVFS_CLAIMINTERFACE, &interface) != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(SubmitBulk(next, &bulk, data.data(), kBlock), 0);
  EXPECT_EQ(Reap(next), &bulk);
  EXPECT_EQ(data, FirstBlock());
}

TEST_F(UsbfsFiles, AReapHeldForAFrameStillBeingMadeEndsAndTheFileAnswersAgain) {
  auto sensor = std::make_shared<HeldFrames>(kFrame);
  cam->SetSensorObserver(sensor);
  const int fd = Open();
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> data(kBlock);
  usbdevfs_urb bulk;
  ASSERT_EQ(SubmitBulk(fd, &bulk, data.data(), kBlock), 0);
  usbdevfs_urb* out = nullptr;
  const int r = ioctl(fd, USBDEVFS_REAPURBNDELAY, &out);
  const int e = errno;
  const bool stillMaking = sensor->Making();
  EXPECT_EQ(r, -1);
  EXPECT_EQ(e, EAGAIN);
  EXPECT_TRUE(stillMaking) << "the reap waited for the frame's content";
  // The file's other calls are answered meanwhile.
  usbdevfs_urb control;
  uint8_t setup[10];
  ASSERT_EQ(SubmitControl(fd, &control, setup), 0);
  EXPECT_EQ(Reap(fd), &control);

  sensor->Release();
  EXPECT_EQ(Reap(fd), &bulk);
  EXPECT_EQ(data, std::vector<uint8_t>(kBlock, 1));
  cam->SetSensorObserver(nullptr);
}

// The shared transfer buffers as brivo-emucam makes them, in this process's
// memory, with one piece handed out at the start.
struct SharedFile {
  static constexpr uint64_t kStamp = 0x5EED5EED12345679ull;
  std::vector<uint64_t> words = std::vector<uint64_t>((BRIVO_EMUCAM_BUFFERS_HEADER + 4 * kBlock) / 8);
  EmucamBuffers* Header() { return reinterpret_cast<EmucamBuffers*>(words.data()); }
  uint8_t* Piece() { return reinterpret_cast<uint8_t*>(words.data()) + BRIVO_EMUCAM_BUFFERS_HEADER; }
  explicit SharedFile(uintptr_t programsAddress) {
    EmucamBuffers* b = Header();
    b->magic = BRIVO_EMUCAM_BUFFERS_MAGIC;
    b->size = words.size() * 8;
    b->address = programsAddress ? programsAddress : reinterpret_cast<uintptr_t>(b);
    b->count = 1;
    b->pieces[0] = {BRIVO_EMUCAM_BUFFERS_HEADER, kBlock, kStamp, 1, 0};
    std::memset(Piece(), 0xAB, 4 * kBlock);
    std::memcpy(Piece(), &kStamp, sizeof kStamp);
  }
};

TEST_F(UsbfsFiles, AProgramsOwnMemoryWhereTheSharedFileLiesIsServedThroughTheProgram) {
  // The program's buffer lies where the file is mapped in the programs that could map it.
  std::vector<uint8_t> own(kBlock);
  SharedFile file(reinterpret_cast<uintptr_t>(own.data()) - BRIVO_EMUCAM_BUFFERS_HEADER);
  const std::vector<uint8_t> before(file.Piece(), file.Piece() + 4 * kBlock);
  bus->ShareBuffers(file.Header());
  const int fd = Open();
  ASSERT_GE(fd, 0);
  usbdevfs_urb bulk;
  ASSERT_EQ(SubmitBulk(fd, &bulk, own.data(), kBlock), 0);
  EXPECT_EQ(Reap(fd), &bulk);
  EXPECT_EQ(bulk.actual_length, kBlock);
  EXPECT_EQ(own, FirstBlock());
  EXPECT_EQ(std::vector<uint8_t>(file.Piece(), file.Piece() + 4 * kBlock), before) << "another program's piece changed";
  EXPECT_EQ(bus->SharedBytes(), 0u);
}

TEST_F(UsbfsFiles, APieceOfTheSharedFileIsFilledInPlaceOnlyForTransfersThatFitIt) {
  SharedFile file(0);  // mapped here at the emulator's own address, as in a program that maps it
  bus->ShareBuffers(file.Header());
  const int fd = Open();
  ASSERT_GE(fd, 0);
  // Larger than its piece: not into the file's next bytes.
  usbdevfs_urb bulk;
  ASSERT_EQ(SubmitBulk(fd, &bulk, file.Piece(), 2 * kBlock), 0);
  EXPECT_EQ(Reap(fd), &bulk);
  EXPECT_EQ(bus->SharedBytes(), 0u);
  const std::vector<uint8_t> next = CameraEmulator::ExpectedFrame(0, kFrame);
  EXPECT_TRUE(std::equal(next.begin(), next.begin() + 2 * kBlock, file.Piece()));
  // A transfer of the piece's size is written there directly, its first bytes too.
  std::memcpy(file.Piece(), &SharedFile::kStamp, sizeof SharedFile::kStamp);
  ASSERT_EQ(SubmitBulk(fd, &bulk, file.Piece(), kBlock), 0);
  EXPECT_EQ(Reap(fd), &bulk);
  EXPECT_EQ(bus->SharedBytes(), static_cast<uint64_t>(kBlock));
  EXPECT_TRUE(std::equal(next.begin() + 2 * kBlock, next.begin() + 3 * kBlock, file.Piece()));
}

}  // namespace
}  // namespace brivo::testing
