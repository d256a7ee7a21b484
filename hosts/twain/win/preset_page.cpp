// The preset page, the name dialog and the management dialog with its
// preset files.
#include <windows.h>
// windows.h first: these need its types.
#include <commctrl.h>
#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/mui.h"
#include "core/preset_file.h"
#include "win/pages.h"
#include "win/usb_view.h"

namespace brivo::twain::win {

namespace {

enum : int { kCombo = 1452, kLoad = 1114, kSave = 1112, kOverwrite = 1117, kManage = 1122 };
enum : int { kList = 1005, kRename = 1123, kRemove = 1124, kUp = 1120, kDown = 1121, kExport = 1119, kImport = 1118 };
enum : int { kNameEdit = 1041 };

using LibraryRecord = std::array<uint8_t, kLibraryPresetSize>;

// Gives null both when no camera is open and when the camera lacks the interface, so one test by
// the caller covers both.
IPylvexPreset* Presets(IPylvex* cam) {
  void* p = nullptr;
  return cam && cam->QueryInterface(IID_IPylvexPreset, &p) >= 0 ? static_cast<IPylvexPreset*>(p) : nullptr;
}

// All of the camera's presets, as file records.
std::vector<PresetRecord464> ReadAll(IPylvexPreset* p) {
  // A null interface or a failed count gives an empty list, which the callers show like a camera
  // without presets.
  std::vector<PresetRecord464> out;
  unsigned n = 0;
  if (!p || p->get_PresetNumber(&n) < 0) return out;
  for (unsigned i = 0; i < n; ++i) {
    // A fresh zeroed record for each round keeps bytes of the previous preset out of this one. It
    // is aligned because the library accesses the bytes through its own struct type.
    alignas(8) LibraryRecord r{};
    p->get_Preset(i, reinterpret_cast<brivo::PresetRecord*>(r.data()));
    out.push_back(FromLibraryRecord(r));
  }
  return out;
}

// The name at index 0 serves as the mark of a preset file: export writes it into the file and
// import hands it to ReadPresetFile. The buffer starts zeroed and its last byte is forced to zero,
// so the conversion always finds an end.
std::u16string Identity(IPylvexPreset* p) {
  char name[64] = {};
  p->get_PresetName(0, name);
  name[63] = 0;
  return Utf16(name);
}

void ShowCode(HWND owner, int code) { MuiMessageBox(0, owner, PresetMessage(code), u"Error", MB_ICONWARNING); }

// A name typed for a preset; OK only while it is neither empty nor longer
// than the record's field.
class NameDialog : public Dialog {
 public:
  // The string is both the initial text and the result, so it must outlive the dialog. Cancel
  // leaves it as it was.
  explicit NameDialog(std::u16string* name) : name_(name) {}

 protected:
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM, bool* handled) override {
    *handled = true;
    if (message == WM_INITDIALOG) {
      Translate(true);
      // One less than kPresetNameChars, as EM_LIMITTEXT counts characters without the terminating
      // null.
      SendMessageW(Item(kNameEdit), EM_LIMITTEXT, kPresetNameChars - 1, 0);
      if (!name_->empty()) SetText(Item(kNameEdit), *name_);
      // Sets the OK button for the initial text; with an empty name it starts disabled.
      Update();
      return TRUE;
    }
    if (message == WM_COMMAND) {
      const int id = LOWORD(wParam);
      if (id == kNameEdit && HIWORD(wParam) == EN_CHANGE) Update();
      // The text is tested again here instead of relying on the button's state, so the caller's
      // string never receives a name that does not fit.
      if (id == IDOK && Acceptable(TextOf(Item(kNameEdit)))) {
        *name_ = TextOf(Item(kNameEdit));
        EndDialog(Handle(), IDOK);
      }
      if (id == IDCANCEL) EndDialog(Handle(), IDCANCEL);
      return 0;
    }
    *handled = false;
    return 0;
  }

 private:
  // Tries the name on a throwaway record, so that the record's own SetName decides what fits and
  // the limit is not repeated here.
  static bool Acceptable(const std::u16string& s) { return !s.empty() && PresetRecord464{}.SetName(s); }
  void Update() { EnableWindow(Item(IDOK), Acceptable(TextOf(Item(kNameEdit)))); }
  std::u16string* name_;
};

// The list of presets: renamed, removed, reordered, exported and imported on
// a working copy that only OK hands to the camera.
class ManagementDialog : public Dialog {
 public:
  // The pointer must not be null and must stay valid while the dialog runs: OK calls through it
  // without a test.
  explicit ManagementDialog(IPylvexPreset* presets) : presets_(presets) {}

 protected:
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override {
    *handled = true;
    switch (message) {
      case WM_INITDIALOG: {
        Translate(true);
        HWND list = Item(kList);
        ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        RECT c{};
        GetClientRect(list, &c);
        const std::u16string index = Tr(u"Index"), name = Tr(u"Name");
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        // Column widths are given for 96 dpi and scaled: 50 becomes 75 at 144 dpi. The name column
        // takes the client width less 60, which leaves 10 units free beside the two columns.
        col.cx = MulDiv(50, Dpi(), 96);
        col.pszText = const_cast<wchar_t*>(reinterpret_cast<const wchar_t*>(index.c_str()));
        SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
        col.cx = c.right - MulDiv(60, Dpi(), 96);
        col.pszText = const_cast<wchar_t*>(reinterpret_cast<const wchar_t*>(name.c_str()));
        SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&col));
        work_ = ReadAll(presets_);
        Fill(-1);
        return TRUE;
      }
      // The list reports each change of an item's state here, so the buttons follow the selection
      // by mouse and by keyboard.
      case WM_NOTIFY:
        if (reinterpret_cast<NMHDR*>(lParam)->idFrom == static_cast<UINT_PTR>(kList) &&
            reinterpret_cast<NMHDR*>(lParam)->code == LVN_ITEMCHANGED)
          Buttons();
        return 0;
      case WM_COMMAND: Command(LOWORD(wParam)); return 0;
      default: *handled = false; return 0;
    }
  }

 private:
  // The name is taken by value because the list's structure wants a writable pointer. The copy
  // lives until SendMessageW returns.
  void SetItemName(int row, std::u16string name) {
    LVITEMW item{};
    item.iSubItem = 1;
    item.pszText = reinterpret_cast<wchar_t*>(name.data());
    SendMessageW(Item(kList), LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  }
  // Gives -1 unless exactly one row is selected, so the commands on a row are off for a multiple
  // selection too.
  int Selected() const {
    HWND list = Item(kList);
    if (ListView_GetSelectedCount(list) != 1) return -1;
    return ListView_GetNextItem(list, -1, LVNI_SELECTED);
  }
  // Rebuilds the rows from work_, keeping row i equal to element i, which the commands rely on.
  // Rows are numbered from 1 on screen. A negative select leaves no row selected.
  void Fill(int select) {
    HWND list = Item(kList);
    ListView_DeleteAllItems(list);
    for (size_t i = 0; i < work_.size(); ++i) {
      std::u16string number = MuiInteger(static_cast<long long>(i + 1)), name = work_[i].Name();
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = static_cast<int>(i);
      item.pszText = reinterpret_cast<wchar_t*>(number.data());
      SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
      // Inserting an item can fill only its first column, so the name needs this second message.
      SetItemName(static_cast<int>(i), name);
    }
    if (select >= 0) {
      ListView_SetItemState(list, select, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      ListView_EnsureVisible(list, select, FALSE);
    }
    Buttons();
  }
  // With three presets, row 0 can only go down, row 2 only up and row 1 both ways. Export needs no
  // selection, only a list that is not empty.
  void Buttons() {
    const int s = Selected();
    const int n = static_cast<int>(work_.size());
    EnableWindow(Item(kRename), s >= 0);
    EnableWindow(Item(kRemove), s >= 0);
    EnableWindow(Item(kUp), s >= 1 && n > 1);
    EnableWindow(Item(kDown), s >= 0 && s + 1 < n);
    EnableWindow(Item(kExport), n > 0);
  }
  // The path must hold MAX_PATH characters and start with a null, as its content is taken as the
  // initial file name. False means cancelled as well as failed.
  bool FileDialog(bool save, wchar_t* path) {
    const std::u16string title = Tr(save ? u"Export" : u"Import");
    // The filter list must end with two nulls; the literal's own terminator supplies the second.
    static const wchar_t kFilter[] = L"Preset Files (*.pgt)\0*.pgt\0All Files (*.*)\0*.*\0";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = Handle();
    ofn.lpstrFilter = kFilter;
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = reinterpret_cast<const wchar_t*>(title.c_str());
    ofn.lpstrDefExt = L"pgt";
    ofn.Flags = OFN_ENABLESIZING | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
    return save ? GetSaveFileNameW(&ofn) != FALSE : GetOpenFileNameW(&ofn) != FALSE;
  }
  // Tests the row again for each command, so an index into work_ is in range whatever state the
  // buttons are in.
  void Command(int id) {
    const int s = Selected();
    if (id == kRename && s >= 0) {
      std::u16string name = work_[static_cast<size_t>(s)].Name();
      NameDialog d(&name);
      if (d.RunModal(Handle(), 144) == IDOK && work_[static_cast<size_t>(s)].SetName(name)) SetItemName(s, name);
    } else if (id == kRemove && s >= 0) {
      work_.erase(work_.begin() + s);
      Fill(-1);
    } else if ((id == kUp && s >= 1) || (id == kDown && s >= 0 && s + 1 < static_cast<int>(work_.size()))) {
      // The moved preset stays selected: Up on row 2 swaps it with row 1 and selects row 1, so
      // repeated clicks carry it on.
      const int other = id == kUp ? s - 1 : s + 1;
      std::swap(work_[static_cast<size_t>(s)], work_[static_cast<size_t>(other)]);
      Fill(other);
    } else if (id == kImport) {
      wchar_t path[MAX_PATH] = {};
      if (!FileDialog(false, path)) return;
      ImportFrom(path);
    } else if (id == kExport) {
      wchar_t path[MAX_PATH] = {};
      if (!FileDialog(true, path)) return;
      // Exports the working copy, including changes that OK has not yet handed to the camera.
      const std::vector<uint8_t> file = BuildPresetFile(Identity(presets_), work_);
      FILE* f = _wfopen(path, L"wb");
      if (!f) return ShowCode(Handle(), kPresetOpenFile);
      const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
      std::fclose(f);
      if (!ok) ShowCode(Handle(), kPresetGeneric);
    } else if (id == IDOK) {
      // Converts to one contiguous block of library records, since the camera takes the list in a
      // single call. An emptied list goes as null with a count of 0.
      std::vector<LibraryRecord> records(work_.size());
      for (size_t i = 0; i < work_.size(); ++i) ToLibraryRecord(work_[i], records[i]);
      presets_->put_PresetAll(records.empty() ? nullptr : reinterpret_cast<const brivo::PresetRecord*>(records.data()),
                              static_cast<unsigned>(records.size()));
      EndDialog(Handle(), IDOK);
    } else if (id == IDCANCEL) {
      EndDialog(Handle(), IDCANCEL);
    }
  }
  // Hands the bytes and the camera's identity to ReadPresetFile along with the working copy. The
  // camera itself is not touched before OK.
  void ImportFrom(const wchar_t* path) {
    FILE* f = _wfopen(path, L"rb");
    if (!f) return ShowCode(Handle(), kPresetOpenFile);
    // Read at most one byte more than a preset file can be: a larger one is refused.
    std::vector<uint8_t> bytes(kPresetFileMaxSize + 1);
    // Shrinks the buffer to what was read, so its size tells the parser the file's length; a full
    // buffer means the file is too large.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    const int r = ReadPresetFile(bytes, Identity(presets_), &work_);
    if (r < 0) return ShowCode(Handle(), r);
    Fill(-1);
  }

  IPylvexPreset* presets_;
  std::vector<PresetRecord464> work_;
};

class PresetPage : public Page {
 public:
  explicit PresetPage(UsbView& host) : Page(host, 1085, {kOverwrite, kLoad, kSave, kManage, kCombo}) {}
  void OnNotify(uintptr_t code) override {
    if (code == kOpenedOrClosed) {
      // The common part enables every listed control, Overwrite among them. Refill must follow it,
      // because it disables Overwrite again for item 0.
      CommonOpenedOrClosed();
      if (Cam()) Refill(0);
    }
  }

 protected:
  void OnCommand(int id, int code) override {
    IPylvexPreset* p = Presets(Cam());
    if (!p) return;
    if (id == kCombo && code == CBN_SELCHANGE) Enable(kOverwrite, ComboSelection(kCombo) > 0);
    if (code != BN_CLICKED) return;
    const int s = ComboSelection(kCombo);
    // The combo runs one ahead of the camera's numbering: item 3 is preset 2, and item 0 passes
    // -1.
    if (id == kLoad && s >= 0) {
      // Item 0 is the factory settings.
      const HRESULT r = p->LoadPreset(s - 1);
      if (r < 0) return Error(PresetMessage(static_cast<int>(r)), MB_ICONWARNING);
      // Loading changes the camera's settings behind the other pages, so they are told to read
      // their values again.
      Host().Device().NotifyPages(kRefresh);
    } else if (id == kOverwrite && s >= 1) {
      const HRESULT r = p->UpdatePreset(static_cast<unsigned>(s - 1));
      if (r < 0) return Error(PresetMessage(static_cast<int>(r)), MB_ICONWARNING);
      Refill(s);
    } else if (id == kSave) {
      std::u16string name;
      NameDialog d(&name);
      if (d.RunModal(GetActiveWindow(), 144) != IDOK) return;
      const HRESULT r = p->AddPreset(Utf8(name).c_str());
      if (r < 0) return Error(PresetMessage(static_cast<int>(r)), MB_ICONWARNING);
      Refill(s);
    } else if (id == kManage) {
      // After OK the presets may have been reordered or removed, so the old selection means
      // nothing and item 0 is chosen.
      ManagementDialog d(p);
      if (d.RunModal(GetActiveWindow(), 1116) == IDOK) Refill(0);
    }
  }

 private:
  // Item 0 is no preset of the camera, so the records land at their index plus one, and Overwrite
  // stays off while item 0 is selected.
  void Refill(int select) {
    std::vector<std::u16string> items{Tr(u"Factory Settings")};
    for (const PresetRecord464& r : ReadAll(Presets(Cam()))) items.push_back(r.Name());
    ComboReset(kCombo, items, select);
    Enable(kOverwrite, select > 0);
  }
};

}  // namespace

Page* MakePresetPage(UsbView& host) { return new PresetPage(host); }

}  // namespace brivo::twain::win
