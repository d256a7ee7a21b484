#include "compose/dye_dialogs.h"

#include <gtest/gtest.h>

#include <deque>

namespace compose {
namespace {

DyeFile Installed() { return {"installed\n", {{495, 519, 0x00FF00, u"fitc"}, {546, 647, 0x0000FF, u"Alexa 647"}, {350, 461, 0xFF0000, u"DAPI"}}}; }

// The editor over scripted answers, names and files; what it saved and told is kept.
struct Editor {
  std::deque<DyeEditor::Answer> answers;
  std::deque<std::optional<WString>> names;
  std::vector<std::string> told, asked;
  std::optional<DyeFile> user;
  bool saveOk = true;
  std::string saved;
  int saves = 0;
  DyeEditor editor{{[this](const char* key, bool) {
                      asked.push_back(key);
                      const DyeEditor::Answer a = answers.front();
                      answers.pop_front();
                      return a;
                    },
                    [this](const char* key) { told.push_back(key); },
                    [this](WStringView) {
                      std::optional<WString> n = names.front();
                      names.pop_front();
                      return n;
                    },
                    [this] { return user; }, [] { return std::optional<DyeFile>(Installed()); },
                    [this](std::string_view header, const std::vector<DyeEntry>& dyes) {
                      ++saves;
                      saved = WriteDyeFile(header, dyes);
                      return saveOk;
                    }}};
};

TEST(DyeEditor, NewDyesAreNamedOnceAndWrittenInNameOrder) {
  Editor e;
  e.editor.Init();  // no user's copy: the installed one
  EXPECT_EQ(e.editor.Names(), (std::vector<WString>{u"Alexa 647", u"DAPI", u"fitc"}));
  EXPECT_EQ(e.editor.extraction, 546);
  EXPECT_EQ(e.editor.emission, 647);

  e.names = {u"FITC", WString(201, u'n'), u"Zeta", std::nullopt};
  e.editor.New();  // a name in use (any case), then one too long, then accepted
  EXPECT_EQ(e.told, (std::vector<std::string>{"ids_extradyeexist", "ids_nametolong"}));
  EXPECT_EQ(e.editor.current, 3);
  EXPECT_EQ(e.editor.colour, 0x0000FFu);
  EXPECT_EQ(e.saved,
            "installed\n647\t546\t255\t0\t0\tAlexa 647\n461\t350\t0\t0\t255\tDAPI\n519\t495\t0\t255\t0\tfitc\n"
            "647\t546\t255\t0\t0\tZeta\n-1\t-1\t-1\t-1\t-1");
  e.names = {std::nullopt};
  e.editor.New();  // Cancel: nothing added
  EXPECT_EQ(e.editor.Names().size(), 4u);
  EXPECT_NE(NextNewDyeName(), NextNewDyeName());  // the proposals count up

  e.saveOk = false;  // a failing save is told
  e.answers = {DyeEditor::Answer::kYes};
  e.editor.Delete();
  EXPECT_EQ(e.told.back(), "ids_extraopenfail");
  EXPECT_EQ(e.editor.current, 2);  // limited to the last name
  EXPECT_EQ(e.editor.Names().back(), u"fitc");
}

TEST(DyeEditor, EditsAreAskedForBeforeTheyAreLost) {
  Editor e;
  e.user = Installed();
  e.editor.Init();
  EXPECT_FALSE(e.editor.saveEnabled());

  // An invalid wavelength puts the old one back and forgets the edit; a new valid one is an edit.
  e.editor.LeaveWavelength(true, u"801");
  EXPECT_EQ(e.editor.extraction, 546);
  EXPECT_FALSE(e.editor.modified);
  e.editor.LeaveWavelength(true, u"650");
  EXPECT_TRUE(e.editor.modified && e.editor.saveEnabled());
  e.editor.LeaveWavelength(true, u"650");  // unchanged since: the edit is forgotten
  EXPECT_FALSE(e.editor.modified);

  e.editor.SetHue(120);
  EXPECT_EQ(e.editor.colour, HueTable()[120]);
  e.answers = {DyeEditor::Answer::kCancel};
  e.editor.Select(1);  // Cancel: the same dye, its edits kept
  EXPECT_EQ(e.editor.current, 0);
  EXPECT_TRUE(e.editor.modified);
  EXPECT_EQ(e.editor.colour, HueTable()[120]);
  e.answers = {DyeEditor::Answer::kYes};
  e.editor.Select(1);
  EXPECT_EQ(e.saves, 1);
  EXPECT_EQ(e.editor.dyes()[1].colour, HueTable()[120]);
  EXPECT_EQ(e.editor.colour, 0xFF0000u);  // DAPI's

  e.editor.SetColour(0x123456);
  e.editor.Reset();
  EXPECT_EQ(e.editor.colour, 0xFF0000u);
  e.editor.SetColour(0x123456);
  e.answers = {DyeEditor::Answer::kNo};
  e.editor.Save();  // declined
  EXPECT_EQ(e.saves, 1);
  e.answers = {DyeEditor::Answer::kYes};
  e.editor.Close();
  EXPECT_EQ(e.saves, 2);
  EXPECT_EQ(e.editor.dyes()[2].colour, 0x123456u);

  e.answers = {DyeEditor::Answer::kYes};
  e.editor.ReloadAll();  // the installed list back, saved as the user's copy
  EXPECT_EQ(e.saves, 3);
  EXPECT_EQ(e.editor.dyes()[2].colour, 0xFF0000u);
  EXPECT_EQ(e.asked.back(), "ids_extrareloaddata");
}

TEST(ColourSelection, DyesFollowTheChosenColour) {
  std::vector<DyeEntry> dyes = Installed().dyes;
  dyes.push_back({0, 0, 0x0300FF, u"Red dye"});
  ColourSelection s({{0x0000FF, u"alexa 647", false}, false, false}, dyes);
  EXPECT_EQ(s.dyeIndex, 0);  // the given dye of that colour
  EXPECT_EQ(s.huePosition, 0);
  s.Quick(0);  // red is not pure red: the dye of exactly that colour is found
  EXPECT_EQ(s.selected, 0x0300FFu);
  EXPECT_EQ(s.Result().dyeName, u"Red dye");
  s.SetHue(120);
  EXPECT_EQ(s.Result().dyeName, u"fitc");
  s.SetHue(200);
  EXPECT_EQ(s.huePosition, 200);
  EXPECT_EQ(s.Result().dyeName, u"");
  s.SetBackground(true);  // not offered
  EXPECT_FALSE(s.background);

  ColourSelection add({{kWhite, {}, true}, true, true}, dyes);
  EXPECT_TRUE(add.background);
  EXPECT_FALSE(add.choicesEnabled());
  add.Quick(1);  // off while ticked
  EXPECT_EQ(add.selected, kWhite);
  add.SetBackground(false);
  add.PickDye(1);
  EXPECT_EQ(add.Result().colour, 0xFF0000u);
  EXPECT_FALSE(add.Result().background);
  ColourSelection refused({{kWhite, {}, true}, true, false}, dyes);
  EXPECT_FALSE(refused.background);  // a second background is not offered
}

}  // namespace
}  // namespace compose
