#include "usb/enumerate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/catalogue.h"
#include "usb/usb_test_support.h"

namespace brivo {
namespace {

using testing::CameraEmulator;
using testing::UsbIdentity;

class Enumeration : public testing::UsbFixture {
 protected:
  std::shared_ptr<CameraEmulator> Add(uint16_t vendor, uint16_t product, uint8_t address) {
    UsbIdentity id;
    id.vendorId = vendor;
    id.productId = product;
    id.address = address;
    auto c = std::make_shared<CameraEmulator>(id);
    bus->Attach(c);
    return c;
  }
};

TEST_F(Enumeration, ListsExactlyTheCatalogueMatches) {
  Add(0x0000, 0x1142, 3);  // vendor 0 counts
  Add(0x1234, 0x6310, 4);  // a catalogue product under another vendor: nothing
  Add(0x0547, 0x0000, 5);  // product 0: nothing
  Add(0x046D, 0xC52B, 6);  // a receiver of another maker
  Add(0x0547, 0xBEEF, 7);  // not in the catalogue
  PylvexDeviceV2 arr[PYLVEX_MAX] = {};
  ASSERT_EQ(EnumDevices(arr, false), 2u);
  EXPECT_STREQ(arr[0].id, "hv-1-2-1351-25360");
  EXPECT_STREQ(arr[0].displayname, "Mdl08");
  EXPECT_EQ(arr[0].model, CatalogueSlot(FindSlotByProductId(0x6310)).model);
  EXPECT_STREQ(arr[1].id, "hv-1-3-0-4418");
  EXPECT_STREQ(arr[1].displayname, "Mdl24");
  EXPECT_EQ(bus->LiveContexts(), 0);

  PylvexDeviceV1 v1[PYLVEX_MAX] = {};
  ASSERT_EQ(EnumDevicesV1(v1), 2u);
  EXPECT_STREQ(v1[1].id, "hv-1-3-0-4418");
  EXPECT_EQ(v1[1].model, CatalogueSlot(FindSlotByProductId(0x1142)).modelV1);
}

TEST_F(Enumeration, KeepsAtMostSixteenAndWritesNoFurther) {
  for (uint8_t a = 3; a < 23; ++a) Add(0x0547, 0x6310, a);
  PylvexDeviceV2 arr[PYLVEX_MAX + 1];
  std::memset(arr, 0x5A, sizeof arr);
  EXPECT_EQ(EnumDevices(arr, false), 16u);
  EXPECT_STREQ(arr[15].id, "hv-1-17-1351-25360");  // the fixture camera at address 2 comes first
  const auto* tail = reinterpret_cast<const uint8_t*>(&arr[PYLVEX_MAX]);
  for (size_t i = 0; i < sizeof arr[0]; ++i) ASSERT_EQ(tail[i], 0x5A);
}

TEST_F(Enumeration, NoContextOrNoDevicesGivesNothing) {
  PylvexDeviceV2 arr[PYLVEX_MAX] = {};
  bus->FailContextCreation(-1);
  EXPECT_EQ(EnumDevices(arr, false), 0u);
  PylvexDeviceV1 v1[PYLVEX_MAX];
  std::memset(v1, 0x33, sizeof v1);
  EXPECT_EQ(EnumDevicesV1(v1), 0u);
  EXPECT_EQ(v1[0].id[0], 0x33);  // untouched
  bus->FailContextCreation(0);
  cam->Disconnect();
  EXPECT_EQ(EnumDevices(arr, false), 0u);
  EXPECT_EQ(bus->LiveContexts(), 0);
}

TEST_F(Enumeration, NamesRoundTrip) {
  const std::string name63(63, 'n');
  EXPECT_EQ(PutNameOnDevice(testing::kCameraId, name63.c_str()), 192);
  char got[64];
  std::memset(got, 0x7F, sizeof got);
  EXPECT_EQ(GetNameFromDevice(testing::kCameraId, got), S_OK);
  EXPECT_EQ(std::string(got), name63);
  PylvexDeviceV2 arr[PYLVEX_MAX] = {};
  ASSERT_EQ(EnumDevices(arr, true), 1u);
  EXPECT_EQ(std::string(arr[0].displayname), name63);

  cam->ClearLog();
  const std::string name64(64, 'x');
  EXPECT_EQ(PutNameOnDevice(testing::kCameraId, name64.c_str()), E_INVALIDARG);
  EXPECT_TRUE(cam->Log().empty());  // not even opened
  EXPECT_EQ(std::memcmp(cam->UserEeprom().data() + 8, name63.data(), 63), 0);
  EXPECT_EQ(bus->OpenHandles(), 0);
}

TEST_F(Enumeration, NameBlockFromTheDeviceIsCheckedAndTerminated) {
  auto& e = cam->UserEeprom();
  char name[64];
  // Factory-fresh EEPROM: another magic.
  EXPECT_EQ(GetNameFromDevice(testing::kCameraId, name), E_UNEXPECTED);
  std::memcpy(e.data(), "$NAMEV1$", 8);
  std::memset(e.data() + 8, 0, 184);
  EXPECT_EQ(GetNameFromDevice(testing::kCameraId, name), S_FALSE);
  PylvexDeviceV2 arr[PYLVEX_MAX] = {};
  ASSERT_EQ(EnumDevices(arr, true), 1u);
  EXPECT_STREQ(arr[0].displayname, "Mdl08");
  // No terminator anywhere in the name field.
  std::memset(e.data() + 8, 'z', 184);
  EXPECT_EQ(GetNameFromDevice(testing::kCameraId, name), S_OK);
  EXPECT_EQ(std::strlen(name), 63u);
  // A short read of the block.
  cam->SetEepromShortAnswer(0, 1);
  EXPECT_EQ(GetNameFromDevice(testing::kCameraId, name), E_NOTIMPL);
}

TEST_F(Enumeration, MarkedIdsAndFailedOpens) {
  EXPECT_EQ(PutNameOnDevice("@hv-1-2-1351-25360", "cam"), 192);
  char name[64] = {};
  EXPECT_EQ(GetNameFromDevice("hv-1-2-1351-25360", name), S_OK);
  EXPECT_STREQ(name, "cam");
  EXPECT_EQ(GetNameFromDevice("@hv-1-2-1351-25360", name), E_INVALIDARG);
  EXPECT_EQ(GetNameFromDevice("hv-9-9-1351-25360", name), E_FAIL);  // no such device
  bus->FailOpen(-3);
  EXPECT_EQ(GetNameFromDevice(testing::kCameraId, name), E_ACCESSDENIED);
  EXPECT_EQ(bus->LiveContexts(), 0);
}

TEST_F(Enumeration, ReplugResetsAPresentCameraAndReportsAnUnpluggedOne) {
  EXPECT_EQ(ReplugDevice(testing::kCameraId), 1);
  EXPECT_EQ(cam->ResetCount(), 1u);
  EXPECT_EQ(ReplugDevice(""), E_INVALIDARG);
  EXPECT_EQ(ReplugDevice(nullptr), E_INVALIDARG);
  bus->Unplug(cam);
  HRESULT hr = ReplugDevice(testing::kCameraId);
  EXPECT_TRUE(hr == E_FAIL || hr == E_GEN_FAILURE) << std::hex << hr;
  EXPECT_EQ(bus->LiveContexts(), 0);
  EXPECT_EQ(bus->OpenHandles(), 0);
}

}  // namespace
}  // namespace brivo
