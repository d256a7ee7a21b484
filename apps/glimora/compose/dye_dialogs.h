// The dye-list editor and the colour dialogs without their widgets: what they hold, what they show and
// what their buttons do. Questions, messages, the new-dye name dialog and the files are the host's.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "compose/composite_dialog.h"
#include "compose/dyes.h"

namespace compose {

class DyeEditor {
 public:
  enum class Answer { kYes, kNo, kCancel };
  struct Host {
    std::function<Answer(const char* key, bool withCancel)> ask;  // a question with Yes/No(/Cancel)
    std::function<void(const char* key)> tell;                    // a message with OK
    std::function<std::optional<WString>(WStringView proposal)> askName;  // the new-dye dialog; none on Cancel
    std::function<std::optional<DyeFile>()> loadUser, loadInstalled;     // the editor's reading of the files
    std::function<bool(std::string_view header, const std::vector<DyeEntry>& dyes)> save;  // the user's copy
  };
  explicit DyeEditor(Host host) : host_(std::move(host)) {}

  // Reads the user's copy, else the installed one ("ids_extraopenfail" when neither opens).
  void Init();

  // The name box's texts (alphabetical) and its current item, -1 for none.
  std::vector<WString> Names() const;
  int current = -1;
  // The fields of the current dye as edited.
  int extraction = 0, emission = 0;
  uint32_t colour = 0;
  bool modified = false;
  bool saveEnabled() const { return saveEnabled_; }  // "Save" and "Reset"
  int huePosition() const { return NearestHueIndex(colour); }
  const std::vector<DyeEntry>& dyes() const { return dyes_; }

  void SetHue(int position);
  void SetColour(uint32_t c);  // the system colour dialog's OK
  void Spun() { modified = true; }
  void Typed() { saveEnabled_ = true; }
  // Leaving a wavelength edit with its text.
  void LeaveWavelength(bool isExtraction, WStringView text);
  void Select(int index);
  void New();
  void Delete();
  void Save();
  void Reset();
  void ReloadAll();
  void Close();

 private:
  DyeEntry* Current();
  void Load(const DyeEntry& d);
  void Store();
  void Write();
  void Show() { saveEnabled_ = modified; }
  void Reorder();

  Host host_;
  std::string header_;
  std::vector<DyeEntry> dyes_;
  std::vector<size_t> order_;  // name box item -> entry
  bool saveEnabled_ = false;
};

// "New Dye %d", counting up from 1 over the whole run.
WString NextNewDyeName();

// The colour dialog (and, with "Background", the dialog of a channel to add).
class ColourSelection {
 public:
  // `dyes` as the colour dialogs read them; the dye list shows their names in alphabetical order.
  ColourSelection(const ColourOffer& offer, const std::vector<DyeEntry>& dyes);

  uint32_t selected;         // the colour chosen so far
  const uint32_t current;    // the colour the dialog was opened with
  int dyeIndex = -1;         // the dye list's selection
  int huePosition = 0;
  bool background = false;
  const ColourOffer offer;

  std::vector<WString> DyeNames() const;
  // Quick colour 0..6: red, green, blue, yellow, cyan, magenta, white.
  void Quick(int which);
  void SetHue(int position);
  void PickDye(int index);
  void SetBackground(bool ticked);
  // The quick colours, the hue slider and the dye list are off while "Background" is ticked.
  bool choicesEnabled() const { return !background; }
  // OK: the colour, the selected dye's name (empty for none), and the background flag.
  ColourChoice Result() const;

 private:
  enum class Source { kNone, kHue, kQuick, kDye };
  void Show();
  std::vector<std::pair<WString, uint32_t>> items_;
  Source source_ = Source::kNone;
};

}  // namespace compose
