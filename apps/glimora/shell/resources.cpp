/*
 * Describes the shell's menus, keys, tool bar and small dialogs as data, and runs its two
 * text-entry dialogs. RegisterShellResources files the menu and dialog templates under resource
 * ids, and a dialog class names the same id in its constructor. The control numbers in a template
 * therefore have to match the ones its class looks up. Both text dialogs follow one path: the
 * initial text goes into the edit, a change handler reads it back, and OK checks it before the
 * dialog ends.
 */
#include "shell/resources.h"

#include <QLineEdit>
#include <QProgressBar>

#include "i18n/i18n.h"
#include "shell/helpers.h"
#include "shell/ids.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

using namespace ids;

namespace {

MenuItem item(UINT id, const char16_t* text) { return MenuItem{id, text, {}}; }

}  // namespace

AcceleratorTable MainFrameAccelerators(bool astronomy) {
  // VK_F1 + n is function key n + 1, so VK_F1 + 7 is F8. One key may serve several commands
  // through its modifiers: Ctrl+S gives kCmdFileSave, Ctrl+Alt+Shift+S gives kCmdEngineering1.
  AcceleratorTable t({
      {FVIRTKEY | FCONTROL, 'O', static_cast<WORD>(kCmdFileOpen)},
      {FVIRTKEY | FCONTROL, 'S', static_cast<WORD>(kCmdFileSave)},
      {FVIRTKEY | FCONTROL, 'C', static_cast<WORD>(kCmdEditCopy)},
      {FVIRTKEY | FCONTROL, 'V', static_cast<WORD>(kCmdEditPaste)},
      {FVIRTKEY | FCONTROL, 'X', static_cast<WORD>(kCmdEditCut)},
      {FVIRTKEY | FCONTROL, 'Z', static_cast<WORD>(kCmdEditUndo)},
      {FVIRTKEY | FCONTROL, 'Y', static_cast<WORD>(kCmdEditRedo)},
      {FVIRTKEY, VK_DELETE, static_cast<WORD>(kCmdEditClear)},
      {FVIRTKEY, VK_F1 + 7, static_cast<WORD>(kCmdCaptureImage)},
      {FVIRTKEY, VK_F1 + 8, static_cast<WORD>(kCmdRecord)},
      {FVIRTKEY | FCONTROL, 'R', static_cast<WORD>(kCmdOpenRecordFolder)},
      {FVIRTKEY | FCONTROL, 'I', static_cast<WORD>(kCmdOpenImageFolder)},
      {FVIRTKEY | FCONTROL | FALT | FSHIFT, 'S', static_cast<WORD>(kCmdEngineering1)},
      {FVIRTKEY | FCONTROL | FALT | FSHIFT, 'V', static_cast<WORD>(kCmdEngineering2)},
      // What the registered hot keys do while the program has the keyboard.
      {FVIRTKEY | FCONTROL | FALT | FSHIFT, VK_F1 + 7, static_cast<WORD>(kCmdCaptureOrSnap)},
      {FVIRTKEY | FCONTROL | FALT | FSHIFT, VK_F1 + 5, static_cast<WORD>(kCmdActivateLive)},
  });
  // F7 and F10 are bound in the astronomy edition alone.
  if (astronomy) {
    t.Add({FVIRTKEY, VK_F1 + 6, static_cast<WORD>(kCmdTimedCapture)});
    t.Add({FVIRTKEY, VK_F1 + 9, static_cast<WORD>(kCmdBatchRecord)});
  }
  return t;
}

std::vector<ToolbarButton> MainToolbarButtons() {
  // Entries with id 0 have neither text nor icon and stand between the groups of buttons.
  return {{kCmdFileOpen, u"&Open...", ":/glimora/open.svg"},
          {kCmdFileSave, u"&Save", ":/glimora/save.svg"},
          {0, {}, {}},
          {kCmdEditCopy, u"&Copy", ":/glimora/copy.svg"},
          {kCmdEditPaste, u"&Paste", ":/glimora/paste.svg"},
          {0, {}, {}},
          {kCmdEditUndo, u"&Undo", ":/glimora/undo.svg"},
          {kCmdEditRedo, u"&Redo", ":/glimora/redo.svg"},
          {0, {}, {}},
          {kCmdCaptureImage, u"&Capture Image", ":/glimora/capture.svg"},
          {kCmdRecord, u"&Record", ":/glimora/record.svg"},
          {0, {}, {}}};
}

void RegisterShellResources(bool astronomy) {
  // A pane's command is kCmdPaneFirst plus its pane id, so a new pane id must not make a sum that
  // is already another command.
  std::vector<MenuItem> view = {item(kCmdViewToolbar, u"&Toolbar"), item(kCmdViewStatusBar, u"&Status Bar"),
                                MenuItem::Separator(), item(kCmdPaneFirst + kPaneCamera, u"&Camera"),
                                item(kCmdPaneFirst + kPaneFolders, u"&Folders"),
                                item(kCmdPaneFirst + kPaneUndo, u"&Undo History")};
  if (astronomy) {
    view.push_back(item(kCmdPaneFirst + kPaneAstronomy, u"&Astronomy"));
    view.push_back(item(kCmdPaneFirst + kPaneHistogram, u"&Histogram"));
  } else {
    view.push_back(item(kCmdPaneFirst + kPaneMeasurement, u"&Measurements"));
    view.push_back(item(kCmdPaneFirst + kPaneLayer, u"&Layers"));
    view.push_back(item(kCmdPaneFirst + kPaneProperty, u"&Properties"));
  }
  RegisterMenuTemplate({kResMainFrame,
                        {MenuItem::Popup(u"&File", {item(kCmdFileOpen, u"&Open..."), MenuItem::Separator(),
                                                    item(kCmdPreferences, u"Pr&eferences..."), MenuItem::Separator(),
                                                    item(kCmdVideoOverlay, u"Video &Overlay..."),
                                                    item(kCmdVideoWatermark, u"Video &Watermark..."), MenuItem::Separator(),
                                                    item(kCmdAppExit, u"E&xit")}),
                         // What needs no open image: stacking a video file, editing the dye list.
                         MenuItem::Popup(u"&Process", {item(kCmdImageStacking, u"Image &Stacking..."),
                                                       item(kCmdEditDyeList, u"&Edit Dye List...")}),
                         MenuItem::Popup(u"&View", view),
                         MenuItem::Popup(u"&Window", {item(kCmdWindowCascade, u"&Cascade"),
                                                      item(kCmdWindowTileHorz, u"&Tile"),
                                                      item(kCmdCloseAllButThis, u"Close &All But This")})}});

  RegisterDialogTemplate({kDlgRename, "IDD_RENAME", u"Rename", [](DialogBuilder& b) {
                            b.Field(u"&Name:", b.Edit(1412));
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgName, "IDD_NAME", u"Name", [](DialogBuilder& b) {
                            b.Field(u"&Name:", b.Edit(1039));
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgProgress, "IDD_PROGRESS", u"Progress", [](DialogBuilder& b) {
                            b.Progress(1169)->setMinimumWidth(320);
                            b.BeginRow();
                            b.Stretch();
                            // 2 is the value of IDCANCEL, which makes this the dialog's Cancel
                            // button. The template has no OK button.
                            b.Button(2, u"Cancel");
                            b.EndRow();
                          }});
}

GL_MESSAGE_MAP(CRecordRenameDlg, CDialog,
               [](MessageMapOf<CRecordRenameDlg>& m) { m.Notify(1412, EN_CHANGE, &CRecordRenameDlg::OnChange); })

CRecordRenameDlg::CRecordRenameDlg(WStringView proposed, QWidget* parent) : CDialog(kDlgRename, parent), name(proposed) {}

BOOL CRecordRenameDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(1412, name);
  // Sets the OK button for the proposed text without relying on a change notification from the
  // line above; a blank proposal opens with OK disabled.
  OnChange();
  return TRUE;
}

void CRecordRenameDlg::OnChange() { GetDlgItem(IDOK).EnableWindow(!Trim(GetDlgItemText(1412)).empty()); }

void CRecordRenameDlg::OnOK() {
  // name is replaced only after the check has passed, so a refused or cancelled rename leaves the
  // proposed text in it.
  const WString t = Trim(GetDlgItemText(1412));
  if (!IsValidFileNameText(t)) {
    // Focus returns to the edit and the dialog stays open, with the typed text still there to
    // correct.
    GotoDlgCtrl(1412);
    AfxMessageBox(i18n_string("ids_filenr"), MB_ICONWARNING);
    return;
  }
  name = t;
  EndDialog(IDOK);
}

GL_MESSAGE_MAP(CNameDlg, CDialog, [](MessageMapOf<CNameDlg>& m) { m.Notify(1039, EN_CHANGE, &CNameDlg::OnNameChange); })

CNameDlg::CNameDlg(WStringView initial, int max, bool require, QWidget* parent)
    : CDialog(kDlgName, parent), name(initial), maxLength(max), requireText(require) {}

BOOL CNameDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(1039, name);
  OnNameChange();
  return TRUE;
}

void CNameDlg::OnNameChange() {
  // name follows the edit at each change, so after Cancel it may hold a half-typed text; it counts
  // as the answer only when the result is IDOK.
  name = Trim(GetDlgItemText(1039));
  // Without requireText the button is left alone and an empty name can be accepted.
  if (requireText) GetDlgItem(IDOK).EnableWindow(!name.empty());
}

void CNameDlg::OnOK() {
  // Reads the edit once more, so the length check and the caller get the trimmed text as it stands
  // now.
  OnNameChange();
  // A name is never cut to fit: a longer one is refused.
  if (maxLength > 0 && static_cast<int>(name.size()) >= maxLength) {
    GotoDlgCtrl(1039);
    AfxMessageBox(i18n_format(i18n_string("ids_maxchars"), {Format(u"%d", maxLength - 1)}), MB_ICONWARNING);
    return;
  }
  EndDialog(IDOK);
}
