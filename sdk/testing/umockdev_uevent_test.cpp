// A client that reads its device monitor late: uevents wait for room in its queue instead of
// ending the sender (umockdev aborts when a client's queue is full). Runs under umockdev-wrapper.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "testing/umockdev_uevent.h"

namespace brivo::testing {
namespace {

TEST(UeventsThroughUmockdev, ASlowClientDelaysTheSenderAndLosesNothing) {
  UMockdevTestbed* tb = umockdev_testbed_new();
  gchar* root = umockdev_testbed_get_root_dir(tb);
  const int client = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s/event0", root);
  g_free(root);
  ASSERT_EQ(bind(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

  // Four records, four "add" uevents; then far more changes than the client's queue holds.
  std::string error;
  ASSERT_TRUE(AddRecords(tb,
                         "P: /devices/usb1/1-1\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=1234\n\n"
                         "P: /devices/usb1/1-1/1-1:1.0\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n\n"
                         "P: /devices/usb1/1-1/1-1:1.0/video4linux/video0\nE: SUBSYSTEM=video4linux\n\n"
                         "P: /devices/usb1/1-1/1-1:1.0/video4linux/video1\nE: SUBSYSTEM=video4linux\n\n",
                         &error))
      << error;
  constexpr int kChanges = 40;
  int received = 0;
  std::thread reader([&] {
    // Reads nothing until the sender waits for room, then everything.
    while (UeventWaits() == 0) std::this_thread::yield();
    char buf[8192];
    while (received < 4 + kChanges && recv(client, buf, sizeof buf, 0) > 0) ++received;
  });
  for (int i = 0; i < kChanges; ++i) SendUevent(tb, "/sys/devices/usb1/1-1/1-1:1.0/video4linux/video0", "change");
  reader.join();
  EXPECT_EQ(received, 4 + kChanges);
  close(client);
  g_object_unref(tb);
}

}  // namespace
}  // namespace brivo::testing
