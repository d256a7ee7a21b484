/*
 * Checks the preset menu, its command numbers, saving and applying presets, and the manager's file
 * handling, all without widgets. Still images and live composites are tested apart, because a
 * still preset needs as many channels as there are images while a live one does not. Profile tests
 * write through one object and read back through Reload, and file tests go through a temporary
 * directory.
 */
#include "compose/composite_preset_menu.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/winapp.h"

namespace compose {
namespace {

// Channel colours cycle through 0x0000FF, 0x00FF00 and 0xFF0000, so a fourth channel repeats the
// first. The 60 differs from the 50s around it, so a test can see it arrive as the model's
// contrast.
CompositePreset Preset(const char16_t* name, size_t channels, int32_t exposureTime = 0) {
  CompositePreset p{name, 50, 60, 50, 1, -1, {}};
  for (size_t i = 0; i < channels; ++i)
    p.channels.push_back({0x0000FF << (8 * static_cast<int>(i % 3)), 50, 50, 50, 0, 0, 0, 0, exposureTime,
                          exposureTime ? 2 : 0, u"dye"});
  return p;
}

// Two loaded images, so a preset with two channels fits and one with a single channel does not.
// Members are initialised in declared order: the model has to exist before the dialog that refers
// to it. The callback keeps this object's address, so the object must stay where it was made.
struct StillImages {
  PackedDib a = PackedDib::Create(2, 2, 24), b = PackedDib::Create(2, 2, 24);
  CompositeModel model;
  int published = 0;
  CompositeDialog dialog{model, nullptr, {{}, {}, [this](int) { ++published; }}};
  StillImages() { EXPECT_TRUE(model.LoadImages({{u"a", a.get(), 1}, {u"b", b.get(), 1}})); }
};

TEST(CompositePresetMenu, ItemsFollowModeCameraAndChannels) {
  StillImages s;
  const std::vector<CompositePreset> presets{Preset(u"R&D", 2), Preset(u"one", 1)};
  std::vector<PresetMenuItem> menu = PresetMenu(s.dialog, s.model, presets);
  // Save, management, a separator and the two presets.
  ASSERT_EQ(menu.size(), 5u);
  EXPECT_EQ(menu[0].command, preset_cmd::kSave);
  EXPECT_FALSE(menu[0].enabled);  // no visible member yet
  EXPECT_EQ(menu[1].command, preset_cmd::kManage);
  EXPECT_EQ(menu[2].command, 0);
  // A single "&" would be taken as a shortcut mark in the menu text, so the name's own one is
  // doubled.
  EXPECT_EQ(menu[3].text, u"R&&D");
  EXPECT_TRUE(menu[3].enabled);
  EXPECT_EQ(menu[4].command, preset_cmd::kApplyFirst + 1);
  EXPECT_FALSE(menu[4].enabled);  // one channel for two images

  CompositeModel model;
  ASSERT_TRUE(model.StartLive(2, 2));
  LiveComposite live(model);
  CompositeDialog dialog(model, &live, {});
  dialog.exposureCapable = true;
  dialog.Dye({0x0000FF, {}, false});  // a visible member, still pending
  menu = PresetMenu(dialog, model, presets);
  // The exposure item and its separator come first and move the rest down by two: save goes from 0
  // to 2, and the presets from 3 and 4 to 5 and 6.
  ASSERT_EQ(menu.size(), 7u);
  EXPECT_EQ(menu[0].command, preset_cmd::kExposure);
  // The flag is on in a new dialog, without any Reload.
  EXPECT_TRUE(menu[0].checked);
  EXPECT_FALSE(menu[2].enabled);  // nothing can be saved while a member waits for its frame
  EXPECT_TRUE(menu[5].enabled && menu[6].enabled);
  // Without exposure control the two leading items disappear, and the pending member no longer
  // prevents saving.
  dialog.exposureCapable = false;
  menu = PresetMenu(dialog, model, presets);
  EXPECT_EQ(menu[0].command, preset_cmd::kSave);
  EXPECT_TRUE(menu[0].enabled);
}

TEST(CompositePresetMenu, CommandsOfTheMenu) {
  struct Case {
    int command;
    CompositePresets::Command kind;
    size_t index;
  };
  // Tries both ends of the apply range, 31481 and 31512 (31512 - 31481 = 31), and the numbers just
  // outside it, 31480 and 31513.
  for (const Case& c : {Case{31470, CompositePresets::Command::kManage, 0}, {31479, CompositePresets::Command::kSave, 0},
                        {31481, CompositePresets::Command::kApply, 0}, {31512, CompositePresets::Command::kApply, 31},
                        {31513, CompositePresets::Command::kNone, 0}, {31668, CompositePresets::Command::kExposure, 0},
                        {31480, CompositePresets::Command::kNone, 0}}) {
    size_t index = 0;
    EXPECT_EQ(CompositePresets::CommandOf(c.command, &index), c.kind) << c.command;
    EXPECT_EQ(index, c.index) << c.command;
  }
}

TEST(CompositePresets, SavedToTheProfileAppliedAndCappedAt32) {
  CWinApp app;
  StillImages s;
  CompositePresets presets(s.dialog, s.model, app);
  s.dialog.AddStill({0x00FF00, u"GFP", false});
  // The slider acts on the selected row, so the new channel is selected first.
  s.dialog.selected = 0;
  s.dialog.SetSlider(Slider::kBrightness, 20);
  ASSERT_TRUE(presets.Save(u"green"));

  StillImages other;
  CompositePresets reloaded(other.dialog, other.model, app);
  reloaded.Reload();
  ASSERT_EQ(reloaded.list.size(), 1u);
  ASSERT_EQ(reloaded.list[0].channels.size(), 1u);
  // The slider was set to 20, but the channel stores 80.
  EXPECT_EQ(reloaded.list[0].channels[0].brightness, 80);
  EXPECT_EQ(reloaded.list[0].channels[0].dyeName, u"GFP");
  EXPECT_FALSE(reloaded.Apply(0));  // one channel, two images
  // Added to the list in memory only; it has the two channels that the two images need.
  reloaded.list.push_back(Preset(u"two", 2));
  const int before = other.published;
  ASSERT_TRUE(reloaded.Apply(1));
  EXPECT_EQ(other.published, before + 1);
  EXPECT_EQ(other.dialog.Rows().size(), 2u);
  // The second channel of the helper's preset: 0x0000FF shifted left by 8.
  EXPECT_EQ(other.model.channels[1].colour, 0x00FF00u);
  EXPECT_EQ(other.model.contrast, 60);

  while (reloaded.list.size() < 40) reloaded.list.push_back(Preset(u"two", 2));
  // The list is now above the limit of 32, so nothing more can be saved.
  EXPECT_FALSE(reloaded.CanSave());
  EXPECT_TRUE(reloaded.Apply(31));
  EXPECT_FALSE(reloaded.Apply(32));  // listed, but past the commands
}

TEST(CompositePresets, LiveApplyRestoresOnlyCompleteExposure) {
  CWinApp app;
  CompositeModel model;
  ASSERT_TRUE(model.StartLive(2, 2));
  LiveComposite live(model);
  std::vector<int32_t> applied;
  CompositeDialog dialog(model, &live, {{}, [&](const CompositeChannel& c) { applied.push_back(c.exposureTime); }, {}});
  dialog.exposureCapable = true;
  CompositePresets presets(dialog, model, app);
  presets.ToggleExposure();
  // The entry is read with a default of on, so the flag can stay off after this only if the toggle
  // really stored it.
  presets.Reload();
  EXPECT_FALSE(dialog.applyExposure);  // stored and read back
  // Switched on again, so that the timed preset below may set the camera.
  presets.ToggleExposure();

  presets.list = {Preset(u"v1", 2), Preset(u"timed", 3, 5000)};
  ASSERT_TRUE(presets.Apply(0));  // a version-1 preset: no exposure, nothing set on the camera
  EXPECT_EQ(model.channels.size(), 2u);
  EXPECT_TRUE(applied.empty());
  // The live image takes the colour of the preset's first channel.
  EXPECT_EQ(live.currentLiveColour(), 0x0000FF);
  ASSERT_TRUE(presets.Apply(1));
  EXPECT_EQ(model.channels.size(), 3u);
  EXPECT_TRUE(model.channels[2].pending);
  // Three channels carry the time 5000, yet applying the preset sets the camera just once.
  EXPECT_EQ(applied, std::vector<int32_t>{5000});
}

TEST(PresetManager, RenameRemoveAndTheFiles) {
  PresetManager man({Preset(u"a", 1), Preset(u"b", 2)});
  // Nothing is selected in a new manager.
  EXPECT_FALSE(man.CanEdit());
  man.selected = 0;
  EXPECT_FALSE(man.Rename(u"b"));  // another preset's name
  EXPECT_TRUE(man.Rename(u" a "));  // its own
  // 70 characters are accepted and cut to 63, not refused.
  EXPECT_TRUE(man.Rename(WString(70, u'x')));
  EXPECT_EQ(man.presets[0].name, WString(63, u'x'));

  QTemporaryDir dir;
  const WString file = QtToW(dir.filePath("p.ccp"));
  ASSERT_TRUE(man.ExportFile(file));
  PresetManager other({});
  EXPECT_EQ(other.ImportFile(file), PresetManager::Import::kTaken);
  // Compares whole presets, so the shortened name and the channels must all survive the file.
  EXPECT_EQ(other.presets, man.presets);

  // A damaged check sum or another kind of file is refused, and the list stays.
  QFile f(WToQt(file));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray bytes = f.readAll();
  // Flipping the lowest bit changes the last byte whatever its value was, and the file keeps its
  // length.
  bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 1);
  // Reading left the position at the end; without the seek the bytes would be appended.
  f.seek(0);
  f.write(bytes);
  f.close();
  // One preset is left against two in the file, so a refused import that still replaced the list
  // would show in the count.
  man.selected = 1;
  man.Remove();
  EXPECT_EQ(man.ImportFile(file), PresetManager::Import::kRefused);
  ASSERT_EQ(man.presets.size(), 1u);
  const WString text = QtToW(dir.filePath("t.ccp"));
  QFile t(WToQt(text));
  ASSERT_TRUE(t.open(QIODevice::WriteOnly));
  t.write(QByteArray(64, 'x'));
  t.close();
  EXPECT_EQ(man.ImportFile(text), PresetManager::Import::kRefused);
  EXPECT_EQ(man.ImportFile(QtToW(dir.filePath("none.ccp"))), PresetManager::Import::kUnreadable);

  // A valid file with no presets changes nothing.
  const WString empty = QtToW(dir.filePath("e.ccp"));
  ASSERT_TRUE(PresetManager({}).ExportFile(empty));
  // A file without presets is still 36 bytes long, so an empty list can be told from an empty
  // file.
  EXPECT_EQ(QFile(WToQt(empty)).size(), 36);
  EXPECT_EQ(man.ImportFile(empty), PresetManager::Import::kNothing);
  EXPECT_EQ(man.presets.size(), 1u);
  // The target directory does not exist, so the export reports failure.
  EXPECT_FALSE(man.ExportFile(QtToW(dir.filePath("missing/p.ccp"))));
}

}  // namespace
}  // namespace compose
