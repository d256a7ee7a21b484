/*
 * Compares the registered model catalogue with a table of literal rows, then exercises the lookups
 * built on it. The Catalogue fixture registers the models before each of its tests, which read the
 * entries by slot, by product id or through the V1 records. Class registration and flag derivation
 * are tested without the fixture, because those tests bring their own names and values. The slot
 * number ties the table, the product-id lookups and most failure messages together.
 */
#include "base/catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace brivo {
namespace {

// One expected catalogue row. Names repeat, as Mdl19 does in slots 4, 5 and 28, so a row is tied
// to its entry by slot and not by name. In each row preview equals the number of sizes listed in
// res, so the two have to be edited together.
struct Expected {
  int slot;
  const char* name;
  // The full 64-bit value, written as a low half ORed with a high half. Slot 19 has 0x80000002 and
  // 0x10 shifted up by 32, giving 0x1080000002.
  uint64_t flags;
  // Compared position by position, with 0 for an unused place. The used places need not be
  // adjacent: slot 39 has 0x3510, then 0, then 0x3511.
  uint16_t ids[3];
  uint32_t speed, preview, still;
  // One value serves both axes; it is compared with xpixsz and with ypixsz.
  float pixel;
  std::vector<PylvexResolution> res;
};

// The catalogue as stored after registration, slot by slot.
// clang-format off
const Expected kExpected[] = {
    {0, "Mdl26", 0x81042049ull | (0x0ull << 32), {0x111A, 0x0000, 0x0000}, 2, 2, 2, 2.4f, {{3072, 2048}, {1536, 1024}}},
    {1, "Mdl26(USB2.0)", 0x81042109ull | (0x0ull << 32), {0x111B, 0x0000, 0x0000}, 2, 2, 2, 2.4f, {{3072, 2048}, {1536, 1024}}},
    {2, "Mdl24", 0x81042469ull | (0x0ull << 32), {0x1142, 0x0000, 0x0000}, 3, 3, 3, 1.25f, {{4912, 3684}, {2456, 1842}, {1228, 922}}},
    {3, "Mdl24(USB2.0)", 0x81042529ull | (0x0ull << 32), {0x1143, 0x0000, 0x0000}, 3, 3, 3, 1.25f, {{4912, 3684}, {2456, 1842}, {1228, 922}}},
    {4, "Mdl19", 0x81000029ull | (0x0ull << 32), {0x1237, 0x0000, 0x0000}, 3, 3, 3, 1.67f, {{3664, 2748}, {1832, 1374}, {912, 686}}},
    {5, "Mdl19", 0x81000029ull | (0x0ull << 32), {0x1188, 0x0000, 0x0000}, 5, 3, 3, 1.67f, {{3584, 2748}, {1792, 1374}, {896, 684}}},
    {6, "Mdl08", 0x81000009ull | (0x0ull << 32), {0x1235, 0x0000, 0x0000}, 5, 3, 3, 3.2f, {{2048, 1536}, {1024, 768}, {680, 510}}},
    {7, "Mdl08", 0x81000009ull | (0x0ull << 32), {0x1186, 0x0000, 0x0000}, 5, 3, 3, 3.2f, {{2048, 1536}, {1024, 768}, {680, 510}}},
    {8, "Mdl25", 0x81042041ull | (0x0ull << 32), {0x1122, 0x0000, 0x0000}, 2, 3, 3, 2.4f, {{5440, 3648}, {2736, 1824}, {1824, 1216}}},
    {9, "Mdl25(USB2.0)", 0x81042101ull | (0x0ull << 32), {0x1123, 0x0000, 0x0000}, 2, 3, 3, 2.4f, {{5440, 3648}, {2736, 1824}, {1824, 1216}}},
    {10, "Mdl21", 0x81042041ull | (0x0ull << 32), {0x1134, 0x0000, 0x0000}, 3, 2, 2, 1.85f, {{4000, 3000}, {2048, 1080}}},
    {11, "Mdl21(USB2.0)", 0x81042101ull | (0x0ull << 32), {0x1135, 0x0000, 0x0000}, 3, 2, 2, 1.85f, {{4000, 3000}, {2048, 1080}}},
    {12, "Mdl31", 0x80082002ull | (0x10ull << 32), {0x814D, 0x0000, 0x0000}, 3, 1, 0, 6.45f, {{1360, 1024}}},
    {13, "Mdl26", 0x81004041ull | (0x0ull << 32), {0x4000, 0x0000, 0x0000}, 2, 2, 2, 2.4f, {{3072, 2048}, {1536, 1024}}},
    {14, "Mdl26(USB2.0)", 0x81004101ull | (0x0ull << 32), {0x4001, 0x0000, 0x0000}, 2, 2, 2, 2.4f, {{3072, 2048}, {1536, 1024}}},
    {15, "Mdl24", 0x81000461ull | (0x0ull << 32), {0x3018, 0x0000, 0x0000}, 3, 3, 3, 1.25f, {{4912, 3684}, {2456, 1842}, {1228, 922}}},
    {16, "Mdl24(USB2.0)", 0x81000521ull | (0x0ull << 32), {0x4018, 0x0000, 0x0000}, 3, 3, 3, 1.25f, {{4912, 3684}, {2456, 1842}, {1228, 922}}},
    {17, "Mdl27", 0x80082012ull | (0x10ull << 32), {0x8309, 0x0000, 0x0000}, 3, 1, 0, 5.6f, {{640, 480}}},
    {18, "Mdl27", 0x80080012ull | (0x10ull << 32), {0x8307, 0x0000, 0x0000}, 1, 1, 0, 5.6f, {{640, 480}}},
    {19, "Mdl14", 0x80000002ull | (0x10ull << 32), {0x8526, 0x0000, 0x0000}, 1, 2, 2, 3.45f, {{2448, 2040}, {816, 680}}},
    {20, "Mdl11", 0x80000004ull | (0x10ull << 32), {0x8516, 0x0000, 0x0000}, 1, 2, 1, 2.775f, {{2592, 1944}, {560, 420}}},
    {21, "Mdl11", 0x80000004ull | (0x10ull << 32), {0x8510, 0x0000, 0x0000}, 1, 2, 1, 2.775f, {{2592, 1944}, {560, 420}}},
    {22, "Mdl10", 0x80000004ull | (0x10ull << 32), {0x8506, 0x0000, 0x0000}, 1, 2, 1, 3.4f, {{2560, 1920}, {1280, 960}}},
    {23, "Mdl07", 0x80000004ull | (0x10ull << 32), {0x8316, 0x0000, 0x0000}, 1, 2, 1, 3.45f, {{2048, 1536}, {640, 480}}},
    {24, "Mdl04", 0x80000002ull | (0x10ull << 32), {0x8206, 0x0000, 0x0000}, 1, 1, 0, 4.4f, {{1600, 1200}}},
    {25, "Mdl03", 0x80000002ull | (0x10ull << 32), {0x8148, 0x0000, 0x0000}, 1, 1, 0, 4.65f, {{1360, 1024}}},
    {26, "Mdl03", 0x80000002ull | (0x10ull << 32), {0x8146, 0x0000, 0x0000}, 1, 1, 0, 4.65f, {{1360, 1024}}},
    {27, "Mdl03", 0x80000002ull | (0x10ull << 32), {0x8080, 0x0000, 0x0000}, 1, 1, 0, 4.65f, {{1024, 768}}},
    {28, "Mdl19", 0x80000029ull | (0x0ull << 32), {0x6010, 0x0000, 0x0000}, 5, 3, 3, 1.67f, {{3584, 2748}, {1792, 1374}, {896, 684}}},
    {29, "Mdl18", 0x80000029ull | (0x0ull << 32), {0x6901, 0x0000, 0x0000}, 5, 3, 3, 1.67f, {{3488, 2616}, {1744, 1308}, {872, 654}}},
    {30, "Mdl15", 0x80000029ull | (0x0ull << 32), {0x6801, 0x7808, 0x0000}, 5, 3, 3, 1.67f, {{3264, 2448}, {1600, 1200}, {800, 600}}},
    {31, "Mdl05", 0x80000001ull | (0x0ull << 32), {0x6201, 0x0000, 0x0000}, 5, 2, 2, 3.2f, {{1600, 1200}, {800, 600}}},
    {32, "Mdl01", 0x80000001ull | (0x0ull << 32), {0x6035, 0x0000, 0x0000}, 2, 2, 0, 5.6f, {{640, 480}, {320, 240}}},
    {33, "Mdl23", 0x81000061ull | (0x0ull << 32), {0x3014, 0x3B14, 0x0000}, 3, 3, 3, 1.4f, {{4096, 3286}, {2048, 1644}, {1024, 822}}},
    {34, "Mdl23(USB2.0)", 0x81000121ull | (0x0ull << 32), {0x4014, 0x4B14, 0x0000}, 3, 3, 3, 1.4f, {{4096, 3286}, {2048, 1644}, {1024, 822}}},
    {35, "Mdl20", 0x81000061ull | (0x0ull << 32), {0x3010, 0x0000, 0x0000}, 3, 3, 3, 1.67f, {{3584, 2746}, {1792, 1372}, {896, 680}}},
    {36, "Mdl20(USB2.0)", 0x81000121ull | (0x0ull << 32), {0x4010, 0x0000, 0x0000}, 3, 3, 3, 1.67f, {{3584, 2746}, {1792, 1372}, {896, 680}}},
    {37, "Mdl17", 0x81000061ull | (0x0ull << 32), {0x3850, 0x0000, 0x0000}, 3, 2, 2, 1.67f, {{3328, 2548}, {1664, 1272}}},
    {38, "Mdl17(USB2.0)", 0x81000121ull | (0x0ull << 32), {0x4850, 0x0000, 0x0000}, 3, 2, 2, 1.67f, {{3328, 2548}, {1664, 1272}}},
    {39, "Mdl13", 0x81000061ull | (0x0ull << 32), {0x3510, 0x0000, 0x3511}, 6, 3, 3, 2.2f, {{2560, 1922}, {1280, 960}, {640, 480}}},
    {40, "Mdl13(USB2.0)", 0x81000121ull | (0x0ull << 32), {0x4510, 0x0000, 0x4511}, 6, 3, 3, 2.2f, {{2560, 1922}, {1280, 960}, {640, 480}}},
    {41, "Mdl09", 0x81000041ull | (0x0ull << 32), {0x3310, 0x0000, 0x0000}, 2, 2, 2, 2.2f, {{2048, 1534}, {1024, 770}}},
    {42, "Mdl09(USB2.0)", 0x81000101ull | (0x0ull << 32), {0x4310, 0x0000, 0x0000}, 2, 2, 2, 2.2f, {{2048, 1534}, {1024, 770}}},
    {43, "Mdl33", 0x80000082ull | (0x10ull << 32), {0x9520, 0x0000, 0x0000}, 1, 2, 1, 3.45f, {{2448, 2040}, {816, 680}}},
    {44, "Mdl32", 0x80000082ull | (0x10ull << 32), {0x9146, 0x0000, 0x0000}, 1, 1, 0, 4.65f, {{1360, 1024}}},
    {45, "Jv13", 0x80000082ull | (0x10ull << 32), {0x9141, 0x0000, 0x0000}, 1, 1, 0, 6.45f, {{1360, 1024}}},
    {46, "Mdl30", 0x80000092ull | (0x10ull << 32), {0x9143, 0x0000, 0x0000}, 1, 1, 0, 4.65f, {{1360, 1024}}},
    {47, "Mdl28", 0x80000092ull | (0x10ull << 32), {0x9142, 0x0000, 0x0000}, 1, 1, 0, 6.45f, {{1360, 1024}}},
    {48, "Mdl31", 0x80000002ull | (0x10ull << 32), {0x814E, 0x0000, 0x0000}, 1, 1, 0, 6.45f, {{1360, 1024}}},
    {49, "Mdl31", 0x80000002ull | (0x10ull << 32), {0x8141, 0x0000, 0x0000}, 1, 1, 0, 6.45f, {{1360, 1024}}},
    {50, "Mdl29", 0x80000012ull | (0x10ull << 32), {0x814F, 0x0000, 0x0000}, 1, 1, 0, 6.45f, {{1360, 1024}}},
    {51, "Mdl29", 0x80000012ull | (0x10ull << 32), {0x8142, 0x0000, 0x0000}, 1, 1, 0, 6.45f, {{1360, 1024}}},
    {52, "Mdl27", 0x80000012ull | (0x10ull << 32), {0x8306, 0x0000, 0x0000}, 1, 1, 0, 5.6f, {{640, 480}}},
    {53, "Mdl27", 0x80000012ull | (0x10ull << 32), {0x8031, 0x0000, 0x0000}, 1, 1, 0, 5.6f, {{640, 480}}},
    {54, "Mdl14", 0x80000002ull | (0x10ull << 32), {0x8520, 0x0000, 0x0000}, 1, 2, 1, 3.45f, {{2448, 2040}, {816, 680}}},
    {55, "Mdl10", 0x80000004ull | (0x10ull << 32), {0x8500, 0x0000, 0x0000}, 1, 2, 1, 3.4f, {{2560, 1920}, {1280, 960}}},
    {56, "Mdl07", 0x80000004ull | (0x10ull << 32), {0x8311, 0x0000, 0x0000}, 1, 2, 1, 3.45f, {{2048, 1536}, {640, 480}}},
    {57, "Mdl04", 0x80000002ull | (0x10ull << 32), {0x8200, 0x0000, 0x0000}, 1, 1, 0, 4.4f, {{1600, 1200}}},
    {58, "Mdl22", 0x80000021ull | (0x0ull << 32), {0x6014, 0x0000, 0x0000}, 5, 3, 3, 1.4f, {{4096, 3288}, {2048, 1644}, {1024, 822}}},
    {59, "Mdl12", 0x80000029ull | (0x0ull << 32), {0x6510, 0x6512, 0x0000}, 6, 3, 3, 2.2f, {{2592, 1944}, {1280, 960}, {640, 480}}},
    {60, "Mdl02", 0x80000001ull | (0x0ull << 32), {0x11FC, 0x0000, 0x0000}, 2, 2, 0, 3.75f, {{1280, 960}, {1280, 720}}},
    {61, "Mdl08", 0x80000009ull | (0x0ull << 32), {0x6310, 0x0000, 0x0000}, 5, 3, 3, 3.2f, {{2048, 1536}, {1024, 768}, {680, 510}}},
    {62, "Mdl12", 0x81000029ull | (0x0ull << 32), {0x1236, 0x0000, 0x0000}, 6, 3, 3, 2.2f, {{2592, 1944}, {1280, 960}, {640, 480}}},
    {63, "Mdl16", 0x85042449ull | (0x0ull << 32), {0x12CB, 0x0000, 0x0000}, 4, 2, 2, 2.9f, {{3840, 2160}, {1920, 1080}}},
    {64, "Mdl16(USB2.0)", 0x85042509ull | (0x0ull << 32), {0x12CC, 0x0000, 0x0000}, 4, 2, 2, 2.9f, {{3840, 2160}, {1920, 1080}}},
    {65, "Mdl06", 0x81041449ull | (0x0ull << 32), {0x11C0, 0x0000, 0x0000}, 2, 1, 0, 3.75f, {{1920, 1080}}},
    {66, "Mdl06(USB2.0)", 0x81041509ull | (0x0ull << 32), {0x11C1, 0x0000, 0x0000}, 2, 1, 0, 3.75f, {{1920, 1080}}},
    {67, "Mdl12", 0x81000029ull | (0x0ull << 32), {0x1187, 0x0000, 0x0000}, 6, 3, 3, 2.2f, {{2592, 1944}, {1280, 960}, {640, 480}}},
    {68, "Mdl02", 0x80000001ull | (0x0ull << 32), {0x6130, 0x0000, 0x0000}, 1, 3, 0, 3.6f, {{1280, 1024}, {640, 512}, {320, 256}}},
};
// clang-format on

class Catalogue : public ::testing::Test {
 protected:
  // gtest calls this before each test of the fixture, so within one process RegisterAllModels runs
  // again over a catalogue that is already filled. The count of 69 has to hold after repeated
  // calls too, since gtest can shuffle or repeat the tests.
  void SetUp() override { RegisterAllModels(); }
};

TEST_F(Catalogue, HoldsEveryModelInSlotOrder) {
  // Fatal on a mismatch, because the loop below would then read slots that may not exist. The
  // table covers slots 0 to 68 and the loop visits only its rows, so a new model needs a new row
  // as well as a new count.
  ASSERT_EQ(CatalogueCount(), 69);
  for (const Expected& e : kExpected) {
    const ModelEntry& m = CatalogueSlot(e.slot);
    // Stops at an empty slot, since the lines below dereference model. The EXPECT checks let the
    // loop go on, so one run can report several wrong fields.
    ASSERT_NE(m.model, nullptr) << e.slot;
    EXPECT_STREQ(m.model->name, e.name) << e.slot;
    EXPECT_EQ(m.model->flag, e.flags) << e.slot;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.productIds[i], e.ids[i]) << e.slot;
    EXPECT_EQ(m.model->maxspeed, e.speed) << e.slot;
    EXPECT_EQ(m.model->preview, e.preview) << e.slot;
    EXPECT_EQ(m.model->still, e.still) << e.slot;
    // An exact comparison with no tolerance: registration has to store the same single-precision
    // value as the table's literal.
    EXPECT_EQ(m.model->xpixsz, e.pixel) << e.slot;
    EXPECT_EQ(m.model->ypixsz, e.pixel) << e.slot;
    EXPECT_EQ(m.model->maxfanspeed, 0u);
    EXPECT_EQ(m.model->ioctrol, 0u);
    for (size_t i = 0; i < 16; ++i) {
      // Past the listed sizes the wanted entry is 0 by 0. Slot 12 lists only 1360 by 1024, so i =
      // 0 compares that and i = 1 to 15 must find zeros.
      PylvexResolution want = i < e.res.size() ? e.res[i] : PylvexResolution{0, 0};
      EXPECT_EQ(m.model->res[i].width, want.width) << e.slot << " res " << i;
      EXPECT_EQ(m.model->res[i].height, want.height) << e.slot << " res " << i;
    }
    EXPECT_NE(m.modelClass, nullptr) << e.slot;
  }
  // One past the last model must be readable and empty, which gives a walk over the slots an end
  // it can detect without the count.
  EXPECT_EQ(CatalogueSlot(69).model, nullptr);
}

// Compares each V1 record with the model beside it and not with the table, so it relies on the
// test above for the values themselves.
TEST_F(Catalogue, V1RecordsCopyTheirModel) {
  for (int i = 0; i < CatalogueCount(); ++i) {
    const ModelEntry& m = CatalogueSlot(i);
    ASSERT_NE(m.modelV1, nullptr);
    // With C strings EXPECT_EQ compares addresses, so both records must point at the same name; a
    // copy with equal text would fail.
    EXPECT_EQ(m.modelV1->name, m.model->name);
    // V1 carries just the low 32 bits. For slot 19, 0x1080000002 becomes 0x80000002, so the CCD
    // bit cannot be seen through V1.
    EXPECT_EQ(m.modelV1->flag, static_cast<uint32_t>(m.model->flag));
    EXPECT_EQ(m.modelV1->maxspeed, m.model->maxspeed);
    EXPECT_EQ(m.modelV1->preview, m.model->preview);
    EXPECT_EQ(m.modelV1->still, m.model->still);
    // Byte for byte over the whole of res, so the zero entries after the last size must match too.
    EXPECT_EQ(std::memcmp(m.modelV1->res, m.model->res, sizeof m.model->res), 0);
  }
}

// Covers all three id places: 0x4310 sits in the first, 0x7808 in the second of slot 30, and
// 0x3511 in the third of slot 39, behind a 0. A search that stopped at the first 0 would miss the
// last one.
TEST_F(Catalogue, LookupByProductId) {
  struct {
    uint16_t pid;
    // -1 means no model has the id. The id 0 must give -1 as well, although it fills the unused
    // places.
    int slot;
  } cases[] = {
      {0x4310, 42}, {0x3511, 39}, {0x7808, 30}, {0x6801, 30}, {0x6310, 61},
      {0x6512, 59}, {0x111B, 1},  {0, -1},      {0x0547, -1}, {0xFFFF, -1},
  };
  for (auto& c : cases) EXPECT_EQ(FindSlotByProductId(c.pid), c.slot) << std::hex << c.pid;
  const ModelEntry* e = FindModelByProductId(0x4310);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->model->name, "Mdl09(USB2.0)");
  std::vector<int> slots;
  // 0x3511 stands in one row, so exactly one call is expected; collecting the slots in a vector
  // would expose a second.
  ForEachModelWithProductId(0x3511, [&](int s) { slots.push_back(s); });
  EXPECT_EQ(slots, std::vector<int>{39});
  slots.clear();
  // There must be no call at all, though each row of the table has a 0 in at least one id place.
  ForEachModelWithProductId(0, [&](int s) { slots.push_back(s); });
  EXPECT_TRUE(slots.empty());
}

// An entry names its class as text and the factory is looked up separately, so a model can be
// listed while nothing can build it. The null result for ImplJv04 depends on no linked code having
// registered that class. A null class name must also give null.
TEST_F(Catalogue, ModelsWithoutARegisteredClassHaveNoFactory) {
  const ModelEntry* e = FindModelByProductId(0x111A);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->modelClass, "ImplJv04");
  EXPECT_EQ(FindModelFactory(e->modelClass), nullptr);
  EXPECT_EQ(FindModelFactory(nullptr), nullptr);
}

// The two stubs are only compared by address and never called, so returning null is enough.
IPylvex* FactoryA(const char*, ConfigStore*, const PylvexModel*) { return nullptr; }
IPylvex* FactoryB(const char*, ConfigStore*, const PylvexModel*) { return nullptr; }

// RegisterModelClass returns the factory it replaces, or null for a new name. The first check
// therefore needs a name that nothing registered earlier in the process. The last lookup drops the
// final letter to show that a prefix does not match.
TEST(ModelClasses, ARegistrationReplacesTheEarlierOne) {
  EXPECT_EQ(RegisterModelClass("ImplRegistryTest", FactoryA), nullptr);
  EXPECT_EQ(FindModelFactory("ImplRegistryTest"), &FactoryA);
  EXPECT_EQ(RegisterModelClass("ImplRegistryTest", FactoryB), &FactoryA);
  EXPECT_EQ(FindModelFactory("ImplRegistryTest"), &FactoryB);
  EXPECT_EQ(FindModelFactory("ImplRegistryTes"), nullptr);
}

// The first row traced: 0x81042049 without 0x40 is 0x81042009, and adding 0x100 gives 0x81042109.
// These are the stored flags of slots 0 and 1.
TEST(RegistrationFlags, DerivedBits) {
  struct {
    uint64_t given;
    bool usb2;
    uint64_t stored;
  } cases[] = {
      {0x81042049, true, 0x81042109},  // USB2 form: 0x40 becomes 0x100
      {0x81042049, false, 0x81042049},
      {0x81000029, true, 0x81000029},                       // no 0x40: unchanged
      {0x2000000, false, 0x3000000},                        // frame memory implies no low-latency hold
      {0x800000000ull, false, 0x800000000ull | 0x4000000},  // three-step conversion gain
      {0x2, false, 0x2 | (0x10ull << 32)},                  // CCD bit
      {0x4, false, 0x4 | (0x10ull << 32)},
  };
  for (auto& c : cases) EXPECT_EQ(RegistrationFlags(c.given, c.usb2), c.stored) << std::hex << c.given;
}

}  // namespace
}  // namespace brivo
