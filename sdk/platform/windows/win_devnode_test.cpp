#include <gtest/gtest.h>

#include "base/catalogue.h"
#include "platform/windows/win_devnode.h"
#include "platform/windows/win_test_support.h"
#include "testing/virtual_clock.h"

namespace brivo::win {
namespace {

using testing::FakeNode;
using testing::N;
using testing::U;

constexpr char kWinUsbId[] = "\\\\?\\usb#vid_0547&pid_6310#5&1a2b3c&0&1";  // node 10, in other letter case

FakeNode Node(const char16_t* instance, const char16_t* hardware, uint32_t parent) {
  FakeNode n;
  n.instanceId = instance;
  n.hardwareId = hardware;
  n.parent = parent;
  return n;
}

class DeviceNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAllModels();
    usb::SetBackend(&WindowsBackend());
    auto& n = rig->nodes;
    n[1] = Node(u"ACPI\\PNP0A08\\0", u"ACPI\\PNP0A08", 0);
    n[1].friendlyName = u"PCI Express Root Complex";
    n[2] = Node(u"PCI\\VEN_8086&DEV_A36D\\3&11583659&0&A0", u"PCI\\VEN_8086&DEV_A36D", 1);
    n[2].friendlyName = u"USB 3.1 Host Controller";
    n[2].manufacturer = u"(Standard USB Host Controller)";
    n[2].provider = u"Microsoft";
    n[2].version = u"10.0.19041.1";
    n[2].driverDate = 127953216000000000ull;  // 2006-06-21
    n[3] = Node(u"USB\\ROOT_HUB30\\4&2&0", u"USB\\ROOT_HUB30", 2);
    n[3].description = u"USB Root Hub (USB 3.0)";
    n[10] = Node(u"USB\\VID_0547&PID_6310\\5&1A2B3C&0&1", u"USB\\VID_0547&PID_6310&REV_0005", 3);
    n[10].pdoName = u"\\Device\\USBPDO-5";
    n[11] = Node(u"USB\\VID_0547&PID_6310\\5&9&0&2", u"USB\\VID_0547&PID_6310&REV_0005", 3);
    n[11].pdoName = u"\\Device\\USBPDO-6";
    n[12] = Node(u"USB\\VID_0547&PID_6014\\5&7&0&3", u"USB\\VID_0547&PID_6014&REV_0005", 1);
    n[12].pdoName = u"\\Device\\USBPDO-7";
    rig->dosNames = {u"pylvex-0-6310"};
    rig->dosTargets[u"pylvex-0-6310"] = u"\\Device\\USBPDO-6";
  }
  void TearDown() override { usb::SetBackend(nullptr); }

  brivo::testing::ScopedVirtualClock clock;  // the re-plug pauses take no time
  testing::ScopedRig rig;
};

TEST_F(DeviceNodes, ConfigurationManagerResultsBecomeHresults) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, 0},           {2, 0x8007000E},  {3, 0x80004003},  {13, 0x80070057}, {30, 0x80070057}, {36, 0x80070057},
      {39, 0x80070005}, {51, 0x80070005}, {54, 0x800700AA}, {26, 0x80004005}, {37, 0x80004005},
  };
  for (auto [cr, hr] : cases) EXPECT_EQ(static_cast<uint32_t>(CfgRetToHresult(cr)), hr) << cr;
}

TEST_F(DeviceNodes, AnIdFindsItsOwnNodeOnly) {
  std::vector<uint32_t> nodes;
  EXPECT_EQ(LocateCameraDevNode(kWinUsbId, &nodes), 0);
  EXPECT_EQ(nodes, std::vector<uint32_t>{10});
  // The driver camera is the node its DOS name points to, not every node of the product.
  EXPECT_EQ(LocateCameraDevNode("0-6310", &nodes), 0);
  EXPECT_EQ(nodes, std::vector<uint32_t>{11});
  for (const char* id : {"1-6310", "\\\\?\\usb#vid_0547&pid_6310#5&0&0&9", "camera", ""}) {
    EXPECT_EQ(static_cast<uint32_t>(LocateCameraDevNode(id, &nodes)), 0x80070057u) << id;
    EXPECT_TRUE(nodes.empty());
  }
}

TEST_F(DeviceNodes, WithoutConfigurationManagerNothingIsLocated) {
  rig->api.CM_Get_DevNode_PropertyW = nullptr;
  std::vector<uint32_t> nodes;
  EXPECT_EQ(static_cast<uint32_t>(LocateCameraDevNode(kWinUsbId, &nodes)), 0x80004001u);
  EXPECT_EQ(ReplugDevNode(kWinUsbId), 0);
  char16_t line[64];
  char16_t* values[] = {line};
  EXPECT_EQ(static_cast<uint32_t>(DumpStack(kWinUsbId, values, 1, 64)), 0x80004001u);
}

TEST_F(DeviceNodes, ReplugDisablesAndEnablesTheNodeAndCountsIt) {
  // The camera does not open again afterwards (nothing answers its path): it still counts.
  EXPECT_EQ(ReplugDevNode(kWinUsbId), 1);
  EXPECT_EQ(rig->cmCalls, (std::vector<std::pair<char, uint32_t>>{{'d', 10}, {'e', 10}}));
  EXPECT_GE((*clock).NowMs(), 1000u + 1200u + 1800u);

  rig->cmCalls.clear();
  rig->nodes[11].disableAnswer = 51;  // access denied: left as it was
  EXPECT_EQ(ReplugDevNode("0-6310"), 0);
  EXPECT_EQ(rig->cmCalls, (std::vector<std::pair<char, uint32_t>>{{'d', 11}}));

  rig->cmCalls.clear();
  rig->nodes[10].enableAnswer = 23;
  EXPECT_EQ(ReplugDevNode(kWinUsbId), 0);
  EXPECT_EQ(rig->cmCalls.size(), 2u);
}

TEST_F(DeviceNodes, TheChainRunsUpToTheAcpiNode) {
  std::vector<std::u16string> lines;
  DumpDevNodeChain(10, &lines);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(N(lines[0].c_str()), "USB Root Hub (USB 3.0)[;USB\\ROOT_HUB30]");  // named by its description
  EXPECT_EQ(N(lines[1].c_str()),
            "USB 3.1 Host Controller[Microsoft;10.0.19041.1;20060621;Standard USB Host Controller;"
            "PCI\\VEN_8086&DEV_A36D]");
  EXPECT_EQ(N(lines[2].c_str()), "PCI Express Root Complex[;ACPI\\PNP0A08]");

  lines.clear();
  DumpDevNodeChain(12, &lines);  // the first parent is the ACPI node
  ASSERT_EQ(lines.size(), 1u);
}

TEST_F(DeviceNodes, TheDumpWritesOnlyWhatFitsAndSaysSo) {
  char16_t buffers[4][200];
  char16_t* values[] = {buffers[0], buffers[1], buffers[2], buffers[3]};
  for (auto& b : buffers) std::fill(std::begin(b), std::end(b), u'#');
  EXPECT_EQ(DumpStack(kWinUsbId, values, 4, 200), 3);
  EXPECT_EQ(N(buffers[2]), "PCI Express Root Complex[;ACPI\\PNP0A08]");
  EXPECT_EQ(buffers[3][0], u'#');

  // A line longer than the strings: cut and terminated inside them.
  for (auto& b : buffers) std::fill(std::begin(b), std::end(b), u'#');
  EXPECT_EQ(static_cast<uint32_t>(DumpStack(kWinUsbId, values, 4, 20)), 0x8007007Au);
  EXPECT_EQ(N(buffers[0]), "USB Root Hub (USB 3");
  EXPECT_EQ(buffers[0][20], u'#');
  // Fewer strings than lines.
  for (auto& b : buffers) std::fill(std::begin(b), std::end(b), u'#');
  EXPECT_EQ(static_cast<uint32_t>(DumpStack(kWinUsbId, values, 2, 200)), 0x8007007Au);
  EXPECT_EQ(buffers[2][0], u'#');
  // No node: the locate failure.
  EXPECT_EQ(static_cast<uint32_t>(DumpStack("9-6310", values, 4, 200)), 0x80070057u);
}

}  // namespace
}  // namespace brivo::win
