// The emulated products are the catalogue's: every product id with its name.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/catalogue.h"
#include "testing/family_device.h"

namespace brivo::testing {
namespace {

// Checks both directions: the loop looks up the catalogue's ids in the table, and the comparison
// of the two sets at the end catches table rows that the catalogue lacks.
TEST(EmulatedProducts, EveryCatalogueProductIdWithItsNameAndNoOther) {
  RegisterAllModels();
  std::set<uint16_t> catalogue;
  for (int i = 0; i < kCatalogueSlots; ++i) {
    const ModelEntry& e = CatalogueSlot(i);
    if (!e.model) continue;
    for (uint16_t id : e.productIds) {
      // Zero marks an unused place in productIds.
      if (!id) continue;
      catalogue.insert(id);
      const EmulatedProduct* p = FindEmulatedProduct(id);
      // ASSERT rather than EXPECT, because the next checks read through p.
      ASSERT_NE(p, nullptr) << std::hex << id;
      EXPECT_STREQ(p->model, e.model->name) << std::hex << id;
      // A USB3 entry keeps flag 0x40; its USB2 form trades it.
      EXPECT_EQ(p->usb3, (e.model->flag & 0x40) != 0) << std::hex << id;
    }
  }
  std::set<uint16_t> emulated;
  for (const EmulatedProduct& p : EmulatedProducts()) emulated.insert(p.productId);
  EXPECT_EQ(emulated, catalogue);
  EXPECT_EQ(FindEmulatedProduct(0x1234), nullptr);
}

TEST(EmulatedProducts, IdentityCarriesTheLink) {
  const UsbIdentity usb3 = IdentityOf(*FindEmulatedProduct(0x12CB));
  EXPECT_EQ(usb3.bcdUsb, 0x0300);
  EXPECT_EQ(usb3.maxPacket, 1024);
  const UsbIdentity usb2 = IdentityOf(*FindEmulatedProduct(0x12CC));
  EXPECT_EQ(usb2.bcdUsb, 0x0200);
  EXPECT_EQ(usb2.productId, 0x12CC);
  // IdentityOf does not set the vendor id; this checks the default of UsbIdentity.
  EXPECT_EQ(usb2.vendorId, 0x0547);
}

TEST(EmulatedProducts, TheCmosDeviceSideStreamsItsModelsOnly) {
  for (uint16_t id : {uint16_t{0x6310}, uint16_t{0x6510}, uint16_t{0x6512}})
    EXPECT_NE(MakeFamilyDevice(*FindEmulatedProduct(id)), nullptr);
  EXPECT_NE(MakeFamilyDevice(*FindEmulatedProduct(0x3014)), nullptr);
  // The maker is called directly, since MakeFamilyDevice would go on to the other makers after its
  // null.
  EXPECT_EQ(MakeCmosFamilyDevice(*FindEmulatedProduct(0x8031)), nullptr) << "a CCD camera";
}

}  // namespace
}  // namespace brivo::testing
