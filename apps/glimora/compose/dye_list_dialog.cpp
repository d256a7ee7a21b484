/*
 * Puts a window over DyeEditor. Each widget signal is passed to the editor as a call, and show()
 * then copies the editor's state back into all the widgets, so the editor alone holds the list,
 * the current dye and the unsaved edits. The constructor hands the editor its callbacks for
 * questions, warnings, names and files, and OnInitDialog loads the list before the first show().
 * The path functions and ReadDyes also serve callers that want the dyes without the window.
 */
#include "compose/dye_list_dialog.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <cstdio>

#include "compose/compose_ids.h"
#include "i18n/i18n.h"
#include "shell/helpers.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace compose {

using namespace ids;

namespace {

// Whatever comes back other than IDYES or IDNO counts as kCancel, so a dismissed box is not taken
// for consent.
DyeEditor::Answer Ask(const char* key, bool withCancel) {
  const int r = AfxMessageBox(i18n_string(key), (withCancel ? MB_YESNOCANCEL : MB_YESNO) | MB_ICONQUESTION);
  return r == IDYES ? DyeEditor::Answer::kYes : r == IDNO ? DyeEditor::Answer::kNo : DyeEditor::Answer::kCancel;
}

// The new dye's name (133).
class CNewDyeDlg : public CDialog {
 public:
  CNewDyeDlg(WStringView proposal, QWidget* parent) : CDialog(kDlgNewDye, parent), name(proposal) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetDlgItemText(kNewDyeName, name);
    return TRUE;
  }
  // The text is fetched before the dialog ends, because AskName reads the member after DoModal.
  // The name is not checked here: DyeEditor refuses one that is in use or too long and asks again.
  void OnOK() override {
    name = GetDlgItemText(kNewDyeName);
    EndDialog(IDOK);
  }
  WString name;
};

// Cancel gives nullopt, while an emptied field confirmed with OK gives an empty string, so the
// editor can tell the two apart.
std::optional<WString> AskName(QWidget* parent, WStringView proposal) {
  CNewDyeDlg dlg(proposal, parent);
  if (dlg.DoModal() != IDOK) return std::nullopt;
  return dlg.name;
}

}  // namespace

WString ColourComponentsText(uint32_t c) {
  char text[160];
  // Red sits in the low byte. snprintf cuts the text to the buffer, so long translations are
  // shortened and do not overrun it.
  std::snprintf(text, sizeof text, "%s: %03u, %s: %03u, %s: %03u", WToUtf8(i18n_string("ids_red")).c_str(), c & 0xFF,
                WToUtf8(i18n_string("ids_green")).c_str(), c >> 8 & 0xFF, WToUtf8(i18n_string("ids_blue")).c_str(),
                c >> 16 & 0xFF);
  return Utf8ToW(text);
}

std::optional<WString> UserDyeFile() {
  WString path;
  if (!GetLocalAppDataFile(path, u".dye", u"Brivo", u"Glimora")) return std::nullopt;
  return path;
}

WString InstalledDyeFile() {
  WString path;
  FindInstallFile(path, u".dye");
  return path;
}

std::optional<DyeFile> ReadDyes(DyeReader reader) {
  // The installed list is used when there is no user path or the file there cannot be opened. A
  // user's file that opens but holds no dyes still wins.
  if (const std::optional<WString> user = UserDyeFile())
    if (std::optional<DyeFile> f = ReadDyeFile(*user, reader)) return f;
  return ReadDyeFile(InstalledDyeFile(), reader);
}

void RegisterDyeListResources() {
  RegisterDialogTemplate({kDlgDyeList, "IDD_DIALOG_DYE_LIST", u"Edit Dye List", [](DialogBuilder& b) {
                            b.Field(u"Name:", b.Combo(kDyName));
                            // The limits match those the kEditor reader accepts. A wider range
                            // would let a dye be saved whose line ends the list at the next read.
                            b.Field(u"Extraction Wavelength:", b.Spin(kDyExtraction, 300, 800));
                            b.Field(u"Emission Wavelength:", b.Spin(kDyEmission, 300, 800));
                            // One step for each index of HueTable().
                            b.Slider(kDyHue, 0, 359);
                            b.Field(u"Color:", b.Button(kDyColour, u""));
                            b.Edit(kDyComponents, true);
                            b.BeginRow();
                            b.Button(kDyNew, u"New...");
                            b.Button(kDyDelete, u"Delete");
                            b.Button(kDySave, u"Save");
                            b.Button(kDyReset, u"Reset");
                            b.Button(kDyReload, u"Reload All");
                            b.Stretch();
                            b.Button(IDOK, u"Close");
                            b.EndRow();
                          }});
  RegisterDialogTemplate({kDlgNewDye, "IDD_DIALOG_NEW_DYE", u"New Dye", [](DialogBuilder& b) {
                            b.Field(u"Name:", b.Edit(kNewDyeName));
                            b.OkCancel();
                          }});
}

// The name callback keeps this as the parent of its box, which holds because the editor is a
// member and ends with the dialog. Both files are read with kEditor, so every dye in the list has
// wavelengths the spin boxes can show.
CDialogDyeList::CDialogDyeList(QWidget* parent)
    : CDialog(kDlgDyeList, parent),
      editor({Ask, [](const char* key) { AfxMessageBox(i18n_string(key), MB_OK | MB_ICONWARNING); },
              [this](WStringView proposal) { return AskName(this, proposal); },
              [] {
                const std::optional<WString> user = UserDyeFile();
                return user ? ReadDyeFile(*user, DyeReader::kEditor) : std::nullopt;
              },
              [] { return ReadDyeFile(InstalledDyeFile(), DyeReader::kEditor); },
              [](std::string_view header, const std::vector<DyeEntry>& dyes) {
                const std::optional<WString> user = UserDyeFile();
                return user && SaveDyeFile(*user, header, dyes);
              }}) {}

BOOL CDialogDyeList::OnInitDialog() {
  CDialog::OnInitDialog();
  editor.Init();
  auto* names = ControlAs<QComboBox>(kDyName);
  // activated comes only from the user's choice, not from setCurrentIndex. Select may be cancelled
  // when edits are pending, and show() then puts the combo box back on the current dye.
  QObject::connect(names, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    editor.Select(i);
    show();
  });
  for (auto [id, extraction] : {std::pair{kDyExtraction, true}, std::pair{kDyEmission, false}}) {
    auto* spin = ControlAs<QSpinBox>(id);
    const bool isExtraction = extraction;
    // Fires on Enter and on loss of focus, even if nothing was typed. The raw text goes to the
    // editor, which decides whether it is valid and whether it is an edit at all.
    QObject::connect(spin, &QSpinBox::editingFinished, this, [this, spin, isExtraction] {
      editor.LeaveWavelength(isExtraction, QtToW(spin->text()));
      show();
    });
    // Save and Reset become available with the first keystroke. They are enabled directly because
    // show() would write the editor's number over the half-typed one.
    QObject::connect(spin->findChild<QLineEdit*>(), &QLineEdit::textEdited, this, [this] {
      editor.Typed();
      GetDlgItem(kDySave).EnableWindow(TRUE);
      GetDlgItem(kDyReset).EnableWindow(TRUE);
    });
  }
  // sliderMoved reports only dragging by the user, so the setValue in show() does not turn an
  // exact colour into its nearest hue.
  QObject::connect(ControlAs<QSlider>(kDyHue), &QSlider::sliderMoved, this, [this](int v) {
    editor.SetHue(v);
    show();
  });
  QObject::connect(ControlAs<QPushButton>(kDyColour), &QPushButton::clicked, this, [this] {
    const uint32_t c = editor.colour;
    const QColor chosen = QColorDialog::getColor(QColor(static_cast<int>(c & 0xFF), static_cast<int>(c >> 8 & 0xFF),
                                                        static_cast<int>(c >> 16 & 0xFF)), this);
    // An invalid colour means the colour box was cancelled, and the editor is left untouched.
    if (!chosen.isValid()) return;
    editor.SetColour(static_cast<uint32_t>(chosen.red()) | static_cast<uint32_t>(chosen.green()) << 8 |
                     static_cast<uint32_t>(chosen.blue()) << 16);
    show();
  });
  // The buttons whose whole work is one DyeEditor call. A new one needs only a row here and its
  // control in the template.
  const std::pair<int, void (DyeEditor::*)()> buttons[] = {{kDyNew, &DyeEditor::New},     {kDyDelete, &DyeEditor::Delete},
                                                           {kDySave, &DyeEditor::Save},   {kDyReset, &DyeEditor::Reset},
                                                           {kDyReload, &DyeEditor::ReloadAll}};
  for (auto [id, act] : buttons)
    QObject::connect(ControlAs<QPushButton>(id), &QPushButton::clicked, this, [this, act = act] {
      (editor.*act)();
      show();
    });
  show();
  return TRUE;
}

void CDialogDyeList::show() {
  auto* names = ControlAs<QComboBox>(kDyName);
  // The blockers last to the end of the function, so values set here do not come back as the
  // user's edits.
  const QSignalBlocker quiet(names);
  names->clear();
  for (const WString& n : editor.Names()) names->addItem(WToQt(n));
  // The index counts in the order of Names(), so the items must be added in that order and before
  // this call.
  names->setCurrentIndex(editor.current);
  const QSignalBlocker quietX(ControlAs<QSpinBox>(kDyExtraction));
  const QSignalBlocker quietE(ControlAs<QSpinBox>(kDyEmission));
  ControlAs<QSpinBox>(kDyExtraction)->setValue(editor.extraction);
  ControlAs<QSpinBox>(kDyEmission)->setValue(editor.emission);
  const QSignalBlocker quietH(ControlAs<QSlider>(kDyHue));
  ControlAs<QSlider>(kDyHue)->setValue(editor.huePosition());
  const uint32_t c = editor.colour;
  ControlAs<QPushButton>(kDyColour)->setStyleSheet(
      QString("background-color: rgb(%1,%2,%3); min-width: 48px").arg(c & 0xFF).arg(c >> 8 & 0xFF).arg(c >> 16 & 0xFF));
  SetDlgItemText(kDyComponents, ColourComponentsText(c));
  GetDlgItem(kDySave).EnableWindow(editor.saveEnabled());
  GetDlgItem(kDyReset).EnableWindow(editor.saveEnabled());
}

void CDialogDyeList::OnOK() {
  // Close may ask about pending edits and save them, so it runs while the dialog is still open.
  editor.Close();
  EndDialog(IDOK);
}

}  // namespace compose
