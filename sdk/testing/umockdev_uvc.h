// Emulated UVC cameras behind /dev/video nodes, through umockdev. The process must run under umockdev's preload
// (umockdev-wrapper); a program then finds each camera with libudev (its USB device, its video-control
// interface bound to uvcvideo, a capture node and a metadata node) and drives it with the real open, ioctl and
// read calls, which this side answers from the camera's V4L2 node. umockdev cannot map device memory, so the
// nodes offer user-pointer buffers and read() but no memory mapping.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "testing/uvc_v4l2_node.h"

namespace brivo::testing {

class UmockdevUvc {
 public:
  UmockdevUvc();
  // Removes the cameras and the testbed's files.
  ~UmockdevUvc();
  UmockdevUvc(const UmockdevUvc&) = delete;
  UmockdevUvc& operator=(const UmockdevUvc&) = delete;

  // A camera plugged in; a program that watches udev sees it arrive. Index of the camera, or -1.
  int Add(std::shared_ptr<UvcDevice> device, UvcV4l2Node::Options options);
  // Unplugs camera i: its calls fail as on a departed device, "remove" uevents go out and its nodes go.
  bool Remove(int i);
  // Plugs camera i in again, with fresh nodes.
  bool Replug(int i);
  // Only the uevents of camera i ("add" or "remove"), its sysfs entries left as they are: what a program sees
  // when an event overtakes the change it reports.
  bool Announce(int i, const char* action);
  // The capture node of camera i (null when unplugged) and its device path ("/dev/video0"; a camera plugged
  // in again gets new numbers).
  std::shared_ptr<UvcV4l2Node> Node(int i) const;
  std::string DevicePath(int i) const;
  int Count() const { return static_cast<int>(cameras_.size()); }

  struct Camera;

 private:
  bool Plug(Camera& c);
  bool Attach(Camera& c);
  void* testbed_ = nullptr;  // UMockdevTestbed
  int ports_ = 0;
  std::vector<std::unique_ptr<Camera>> cameras_;
};

// The configuration descriptor a UVC camera of this kind reports, as the kernel keeps it in the USB device's
// "descriptors" attribute (device descriptor first): its video-control interface with the camera terminal,
// the processing unit and, when it has them, the two extension units.
std::vector<uint8_t> UvcDescriptors(const UvcDevice& device);

}  // namespace brivo::testing
