// The data source's operations table over the system's functions.
#include "win/win_ops.h"

#include <windows.h>
// windows.h first: these need its types.
#include <commdlg.h>

#include <cstring>

#include "win/module.h"

namespace brivo::twain::win {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));
static_assert(sizeof(MSG) <= sizeof(WinMsg::system));

const wchar_t* W(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }

HWND H(void* w) { return static_cast<HWND>(w); }

MSG* System(WinMsg* m) { return reinterpret_cast<MSG*>(m->system); }

INT_PTR CALLBACK SourceDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DataSource* ds = TheDataSource();
  return ds ? static_cast<INT_PTR>(ds->DialogProc(window, message, wParam, lParam)) : FALSE;
}

// The rectangle to centre the dialog on: the parent's while it is shown and
// not minimised, else the work area.
void ShowSourceDialog(void* dialog, void* parent) {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT reference = work;
  if (parent && IsWindow(H(parent))) {
    const LONG_PTR style = GetWindowLongPtrW(H(parent), GWL_STYLE);
    if ((style & WS_VISIBLE) && !(style & WS_MINIMIZE)) GetWindowRect(H(parent), &reference);
  }
  RECT own{};
  GetWindowRect(H(dialog), &own);
  const Rect placed = PlaceDialog({own.left, own.top, own.right, own.bottom},
                                  {reference.left, reference.top, reference.right, reference.bottom},
                                  {work.left, work.top, work.right, work.bottom});
  SetWindowPos(H(dialog), nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
  ShowWindow(H(dialog), SW_SHOW);
}

DsOps MakeOps() {
  DsOps o{};
  o.GlobalAlloc = [](uint32_t flags, size_t bytes) -> void* { return ::GlobalAlloc(flags, bytes); };
  o.GlobalLock = [](void* h) { return ::GlobalLock(h); };
  o.GlobalUnlock = [](void* h) -> bool {
    ::GlobalUnlock(h);
    return true;
  };
  o.GlobalFree = [](void* h) -> void* { return ::GlobalFree(h); };
  o.GlobalSize = [](void* h) -> size_t { return ::GlobalSize(h); };
  o.CreateFileA = [](const char* name, uint32_t access, uint32_t share, uint32_t disposition) -> void* {
    HANDLE f = ::CreateFileA(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return f == INVALID_HANDLE_VALUE ? nullptr : f;
  };
  o.WriteFile = [](void* f, const void* data, uint32_t bytes, uint32_t* written) {
    DWORD n = 0;
    const BOOL ok = ::WriteFile(f, data, bytes, &n, nullptr);
    *written = n;
    return ok != FALSE;
  };
  o.CloseFile = [](void* f) { ::CloseHandle(f); };
  o.TempFolder = [](char* out, size_t capacity) {
    if (!::GetTempPathA(static_cast<DWORD>(capacity), out)) out[0] = 0;
  };
  o.FolderExists = [](const char* name) {
    char full[MAX_PATH] = {};
    char* file = nullptr;
    const DWORD n = ::GetFullPathNameA(name, MAX_PATH, full, &file);
    if (n == 0 || n >= MAX_PATH || !file || file == full) return false;
    *file = 0;
    const DWORD a = ::GetFileAttributesA(full);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
  };
  o.MoveFileOver = [](const char* from, const char* to) {
    return ::MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  };
  o.RemoveFile = [](const char* name) { ::DeleteFileA(name); };
  o.FindSourceManager = [](void** loaded) -> DSMENTRYPROC {
    *loaded = nullptr;
    static const wchar_t* const kNames[] = {L"twaindsm.dll", L"twain_64.dll", L"twain_32.dll"};
    HMODULE m = nullptr;
    for (const wchar_t* n : kNames)
      if ((m = ::GetModuleHandleW(n))) break;
    if (!m) {
      for (const wchar_t* n : kNames)
        if ((m = ::LoadLibraryW(n))) break;
      *loaded = m;
    }
    if (!m) return nullptr;
    return reinterpret_cast<DSMENTRYPROC>(reinterpret_cast<void*>(::GetProcAddress(m, "DSM_Entry")));
  };
  o.FreeModule = [](void* m) { ::FreeLibrary(static_cast<HMODULE>(m)); };
  o.HostExeName = [](char* out, size_t capacity) {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    const char* slash = std::strrchr(path, '\\');
    std::snprintf(out, capacity, "%s", slash ? slash + 1 : path);
  };
  o.CreateSourceDialog = [](void* parent) -> void* {
    HWND owner = parent && ::IsWindow(H(parent)) && ::IsWindowVisible(H(parent)) ? H(parent) : nullptr;
    return ::CreateDialogParamW(ModuleHandle(), MAKEINTRESOURCEW(134), owner, &SourceDialogProc, 0);
  };
  o.ShowSourceDialog = &ShowSourceDialog;
  o.DestroyWindow = [](void* w) { ::DestroyWindow(H(w)); };
  o.IsDialogMsg = [](void* dialog, void* msg) { return ::IsDialogMessageW(H(dialog), static_cast<MSG*>(msg)) != FALSE; };
  o.PostMsg = [](void* w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return ::PostMessageW(H(w), m, static_cast<WPARAM>(wp), static_cast<LPARAM>(lp)) != FALSE;
  };
  o.IsWindow = [](void* w) { return w && ::IsWindow(H(w)) != FALSE; };
  o.SendMsg = [](void* w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
    return ::SendMessageW(H(w), m, static_cast<WPARAM>(wp), static_cast<LPARAM>(lp));
  };
  o.WaitMessage = [](uint32_t ms) {
    return ::MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_TIMEOUT;
  };
  o.PeekMsg = [](WinMsg* out) {
    MSG* m = System(out);
    if (!::PeekMessageW(m, nullptr, 0, 0, PM_REMOVE)) return false;
    out->window = m->hwnd;
    out->message = m->message;
    out->wParam = m->wParam;
    out->lParam = m->lParam;
    return true;
  };
  o.DispatchMsg = [](WinMsg* m) {
    ::TranslateMessage(System(m));
    ::DispatchMessageW(System(m));
  };
  o.TickCount = []() -> uint32_t { return ::GetTickCount(); };
  o.RegOpenRead = [](const char* path) -> void* {
    HKEY k = nullptr;
    return ::RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &k) == ERROR_SUCCESS ? k : nullptr;
  };
  o.RegCreate = [](const char* path) -> void* {
    HKEY k = nullptr;
    return ::RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                             &k, nullptr) == ERROR_SUCCESS
               ? k
               : nullptr;
  };
  o.RegGetDword = [](void* key, const char* name, uint32_t* value) {
    DWORD type = 0, v = 0, size = sizeof v;
    if (::RegQueryValueExA(static_cast<HKEY>(key), name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof v)
      return false;
    *value = v;
    return true;
  };
  o.RegSetDword = [](void* key, const char* name, uint32_t value) {
    const DWORD v = value;
    return ::RegSetValueExA(static_cast<HKEY>(key), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) ==
           ERROR_SUCCESS;
  };
  o.RegClose = [](void* key) { ::RegCloseKey(static_cast<HKEY>(key)); };
  o.UserUiLanguage = []() -> uint16_t { return ::GetUserDefaultUILanguage(); };
  o.FindMuiResource = [](const char* name, const uint8_t** data, size_t* size) {
    HRSRC r = ::FindResourceA(ModuleHandle(), name, "MUI");
    HGLOBAL g = r ? ::LoadResource(ModuleHandle(), r) : nullptr;
    const void* p = g ? ::LockResource(g) : nullptr;
    if (!p) return false;
    *data = static_cast<const uint8_t*>(p);
    *size = ::SizeofResource(ModuleHandle(), r);
    return true;
  };
  o.GetText = [](void* w, char16_t* text, size_t capacity) -> size_t {
    return static_cast<size_t>(::GetWindowTextW(H(w), reinterpret_cast<wchar_t*>(text), static_cast<int>(capacity)));
  };
  o.SetText = [](void* w, const char16_t* text) { ::SetWindowTextW(H(w), W(text)); };
  o.ShowBox = [](void* owner, const char16_t* text, const char16_t* caption, uint32_t type) {
    return ::MessageBoxW(H(owner), W(text), W(caption), type);
  };
  return o;
}

}  // namespace

const DsOps& SystemOps() {
  static const DsOps ops = MakeOps();
  return ops;
}

}  // namespace brivo::twain::win
