// Presets on the camera object: the list operations, the stored blob and
// its round trip through the settings store, loading with its clamps, the
// factory settings and the restart rule.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera_test_support.h"
#include "pipeline/preset_record.h"

namespace brivo {
namespace {

using camtest::CameraFixture;
using camtest::CameraHandle;
using camtest::MakeStore;
using camtest::MakeTestModel;

class Presets : public CameraFixture {
 protected:
  void SetUp() override {
    CameraFixture::SetUp();
    ini = (std::filesystem::temp_directory_path() /
           ("brivo-presets-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".ini"))
              .string();
    std::filesystem::remove(ini);
  }
  void TearDown() override { std::filesystem::remove(ini); }

  IPylvex* Open(uint64_t flags = 0, char kind = 'i') {
    return Build(MakeTestModel(flags), MakeStore(kind, kind == 'e' ? std::string() : ini));
  }
  static IPylvexPreset* PresetOf(IPylvex* h) {
    IPylvexPreset* p = nullptr;
    EXPECT_EQ(h->QueryInterface(IID_IPylvexPreset, reinterpret_cast<void**>(&p)), S_OK);
    return p;
  }
  static PresetRecord Record(IPylvexPreset* p, unsigned i) {
    PresetRecord r;
    EXPECT_EQ(p->get_Preset(i, &r), S_OK);
    return r;
  }

  std::string ini;
};

TEST_F(Presets, AddUpdateAndLoadFollowTheirResults) {
  CameraHandle h(Open());
  IPylvexPreset* p = PresetOf(h.get());
  unsigned n = 99;
  EXPECT_EQ(p->get_PresetNumber(&n), 0);
  EXPECT_EQ(n, 0u);

  ASSERT_EQ(h->put_Hue(50), S_OK);
  EXPECT_EQ(p->AddPreset("day"), 0);
  EXPECT_EQ(p->AddPreset("day"), -3);
  EXPECT_EQ(p->AddPreset(""), -2);
  EXPECT_EQ(p->AddPreset(nullptr), E_POINTER);
  const std::string longName(127, 'n');
  EXPECT_EQ(p->AddPreset(longName.c_str()), 0);
  EXPECT_EQ(p->get_PresetNumber(&n), 2);
  EXPECT_EQ(std::string(Record(p, 1).name), longName);
  EXPECT_EQ(Record(p, 0).settings.hue, 50);

  ASSERT_EQ(h->put_Hue(-20), S_OK);
  EXPECT_EQ(p->UpdatePreset(0), 0);
  EXPECT_EQ(p->UpdatePreset(2), -1);
  EXPECT_STREQ(Record(p, 0).name, "day");
  EXPECT_EQ(Record(p, 0).settings.hue, -20);

  ASSERT_EQ(h->put_Hue(10), S_OK);
  EXPECT_EQ(p->LoadPreset(0), 0);
  int hue = 0;
  ASSERT_EQ(h->get_Hue(&hue), S_OK);
  EXPECT_EQ(hue, -20);
  EXPECT_EQ(p->LoadPreset(2), -1);
  ASSERT_EQ(h->get_Hue(&hue), S_OK);
  EXPECT_EQ(hue, -20);

  PresetRecord outside;
  std::memset(&outside, 0xAB, sizeof outside);
  EXPECT_EQ(p->get_Preset(7, &outside), S_OK);
  EXPECT_EQ(outside.name[0], 0);
  EXPECT_EQ(outside.settings.hue, 0);
  EXPECT_EQ(p->get_Preset(0, nullptr), E_POINTER);

  char owner[64];
  EXPECT_EQ(p->get_PresetName(0, owner), S_OK);
  char model[64];
  IPylvexSerialNumber* sn = nullptr;
  ASSERT_EQ(h->QueryInterface(IID_IPylvexSerialNumber, reinterpret_cast<void**>(&sn)), S_OK);
  EXPECT_EQ(sn->get_ModelName(model), S_OK);
  EXPECT_STREQ(owner, "TestCam");
  EXPECT_STREQ(model, "TestCam");
}

TEST_F(Presets, TheListBlobCarriesItsCrcAndSurvivesTheStoreFile) {
  {
    CameraHandle h(Open());
    IPylvexPreset* p = PresetOf(h.get());
    ASSERT_EQ(h->put_Saturation(200), S_OK);
    ASSERT_EQ(p->AddPreset("one"), 0);
    ASSERT_EQ(p->AddPreset("two"), 0);
    const std::vector<uint8_t> blob = Impl(h.get())->Store()->GetBinary("pgt");
    ASSERT_EQ(blob.size(), 52u + 2 * 316u);
    EXPECT_TRUE(std::equal(kPresetBlobForms[0].magic.begin(), kPresetBlobForms[0].magic.end(), blob.begin()));
    EXPECT_STREQ(reinterpret_cast<const char*>(blob.data() + 16), "TestCam");
    const uint32_t crc = Crc32(std::span<const uint8_t>(blob.data(), blob.size() - 4));
    uint32_t stored;
    std::memcpy(&stored, blob.data() + blob.size() - 4, 4);
    EXPECT_EQ(stored, crc);
  }  // the close dumps the store into its file
  CameraHandle again(Open());
  IPylvexPreset* p = PresetOf(again.get());
  EXPECT_EQ(p->get_PresetNumber(nullptr), 2);
  EXPECT_STREQ(Record(p, 1).name, "two");
  EXPECT_EQ(Record(p, 0).settings.saturation, 200);
}

TEST_F(Presets, AListInTheEepromStoreIsReadOnceTheBlockIsLoaded) {
  {
    CameraHandle h(Open(0, 'e'));
    ASSERT_EQ(PresetOf(h.get())->AddPreset("kept"), 0);
  }
  CameraHandle again(Open(0, 'e'));
  IPylvexPreset* p = PresetOf(again.get());
  ASSERT_EQ(p->get_PresetNumber(nullptr), 1);
  EXPECT_STREQ(Record(p, 0).name, "kept");
  // A change adds to the stored list instead of replacing it.
  EXPECT_EQ(p->AddPreset("more"), 0);
  EXPECT_EQ(p->get_PresetNumber(nullptr), 2);
}

TEST_F(Presets, ABadStoredListIsIgnoredWhole) {
  {
    CameraHandle h(Open());
    ASSERT_EQ(PresetOf(h.get())->AddPreset("x"), 0);
    ConfigStore* store = Impl(h.get())->Store();
    std::vector<uint8_t> blob = store->GetBinary("pgt");
    blob[60] ^= 1;  // CRC no longer matches
    store->PutBinary("pgt", blob.data(), blob.size());
  }
  CameraHandle again(Open());
  EXPECT_EQ(PresetOf(again.get())->get_PresetNumber(nullptr), 0);
}

TEST_F(Presets, PutPresetAllReplacesTheListAndTerminatesNames) {
  CameraHandle h(Open());
  IPylvexPreset* p = PresetOf(h.get());
  PresetRecord records[2];
  std::memset(records, 0, sizeof records);
  std::memset(records[0].name, 'x', sizeof records[0].name);  // no terminator
  std::strcpy(records[1].name, "b");
  records[1].settings.contrast = 33;
  ASSERT_EQ(p->put_PresetAll(records, 2), 0);
  ASSERT_EQ(p->get_PresetNumber(nullptr), 2);
  const PresetRecord first = Record(p, 0);
  EXPECT_EQ(first.name[127], 0);
  EXPECT_EQ(std::string(first.name), std::string(127, 'x'));
  EXPECT_EQ(Record(p, 1).settings.contrast, 33);

  ASSERT_EQ(p->put_PresetAll(nullptr, 0), 0);
  EXPECT_EQ(p->get_PresetNumber(nullptr), 0);
  EXPECT_EQ(Impl(h.get())->Store()->GetBinary("pgt").size(), 52u);
}

TEST_F(Presets, LoadingClampsTheRecordAndChoosesAFormatTheModelOffers) {
  CameraHandle h(Open(PYLVEX_FLAG_BLACKLEVEL | PYLVEX_FLAG_RAW12));
  IPylvexPreset* p = PresetOf(h.get());
  ASSERT_EQ(p->AddPreset("base"), 0);
  PresetRecord r[3] = {Record(p, 0), Record(p, 0), Record(p, 0)};
  std::strcpy(r[0].name, "twelve");
  r[0].settings.flags = (r[0].settings.flags & ~0xF0000u) | (2u << 16);
  r[0].blackLevel = 9999;
  r[0].settings.hue = 900;
  r[0].settings.gamma = 5;
  r[0].settings.aeThreshold = 40;
  r[0].binning = 0x8F;
  std::strcpy(r[1].name, "eleven");
  r[1].settings.flags = (r[1].settings.flags & ~0xF0000u) | (11u << 16);
  r[2].name[0] = '\0';  // a record without a name is not loaded
  ASSERT_EQ(p->put_PresetAll(r, 3), 0);

  PLHlperBase& helper = *Impl(h.get())->helper;
  EXPECT_EQ(p->LoadPreset(0), 0);
  EXPECT_EQ(helper.format, 2);
  EXPECT_EQ(helper.blackLevel, 496);
  EXPECT_EQ(helper.PLHlperGetBinning(), 0x88);
  int v = 0;
  ASSERT_EQ(h->get_Hue(&v), S_OK);
  EXPECT_EQ(v, 180);
  ASSERT_EQ(h->get_Gamma(&v), S_OK);
  EXPECT_EQ(v, 20);
  EXPECT_EQ(Impl(h.get())->Store()->GetByte("PixelFormat", 99), 2);

  EXPECT_EQ(p->LoadPreset(1), 0);
  EXPECT_EQ(helper.format, 0);  // no format 11: the first the model offers
  EXPECT_EQ(p->LoadPreset(2), -1);
}

TEST_F(Presets, FactorySettingsComeBackThroughLoadOfMinusOne) {
  CameraHandle h(Open(PYLVEX_FLAG_BLACKLEVEL | PYLVEX_FLAG_RAW12));
  IPylvexPreset* p = PresetOf(h.get());
  ASSERT_EQ(h->put_Hue(77), S_OK);
  ASSERT_EQ(h->put_Gamma(150), S_OK);
  PLHlperBase& helper = *Impl(h.get())->helper;
  helper.PLHlperSetBinning(4);
  helper.aeMaxTime = 1000;
  ASSERT_EQ(p->LoadPreset(-1), 0);
  int v = 0;
  ASSERT_EQ(h->get_Hue(&v), S_OK);
  EXPECT_EQ(v, 0);
  ASSERT_EQ(h->get_Gamma(&v), S_OK);
  EXPECT_EQ(v, 100);
  EXPECT_EQ(helper.PLHlperGetBinning(), 1);
  EXPECT_EQ(helper.aeMaxTime, 350000u);
  EXPECT_EQ(helper.aeMaxGain, 500);
  // The default black level 3 in the units of the model's 12-bit raw depth,
  // limited by the 8-bit format chosen.
  EXPECT_EQ(helper.blackLevel, 31);
  EXPECT_EQ(p->get_PresetNumber(nullptr), 0);  // factory settings are no preset
}

TEST_F(Presets, LoadingIsRefusedOnTheCamerasOwnThreads) {
  CameraHandle h(Open());
  IPylvexPreset* p = PresetOf(h.get());
  ASSERT_EQ(p->AddPreset("a"), 0);
  ASSERT_EQ(h->put_Hue(60), S_OK);
  BaseImpl* cam = Impl(h.get());
  cam->fillBufferThreadId.store(std::this_thread::get_id());
  EXPECT_EQ(p->LoadPreset(0), E_WRONG_THREAD);
  EXPECT_EQ(p->LoadPreset(-1), E_WRONG_THREAD);
  cam->fillBufferThreadId.store(std::thread::id{});
  int hue = 0;
  ASSERT_EQ(h->get_Hue(&hue), S_OK);
  EXPECT_EQ(hue, 60);  // nothing changed
}

TEST_F(Presets, LoadingTheSamePresetTwiceWhileStreamingRebuildsThePipelineOnce) {
  CameraHandle h(Open());
  IPylvexPreset* p = PresetOf(h.get());
  PLHlperBase& helper = *Impl(h.get())->helper;
  helper.PLHlperSetBinning(2);
  ASSERT_EQ(p->AddPreset("binned"), 0);
  helper.PLHlperSetBinning(1);
  ASSERT_EQ(h->Start(
                nullptr, nullptr, nullptr, nullptr, nullptr, [](unsigned, void*) {}, nullptr, 0),
            S_OK);
  const auto first = helper.Pipeline();
  EXPECT_EQ(p->LoadPreset(0), 0);
  const auto second = helper.Pipeline();
  EXPECT_NE(second, first);  // the binning changed: one restart with a new pipeline
  EXPECT_EQ(p->LoadPreset(0), 0);
  EXPECT_EQ(helper.Pipeline(), second);  // nothing changed: no restart
  EXPECT_EQ(helper.PLHlperGetBinning(), 2);
  h->Stop();
}

}  // namespace
}  // namespace brivo
