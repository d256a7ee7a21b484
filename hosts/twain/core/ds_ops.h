// Every Windows call of the data source goes through this table, in portable
// types, so that the protocol core (states, capabilities, transfers, texts,
// settings, the camera device) also builds natively and runs against fakes.
// The module fills it with the system's functions (win/win_ops.cpp) when it
// is loaded; tests install their own with SetOps.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/twain.h"

namespace brivo::twain {

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

// One queued window message, with room for the system's record (for dispatching).
struct WinMsg {
  void* window = nullptr;
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  uint64_t system[8] = {};
};

// GlobalAlloc flags, file access and the message box types the source uses.
inline constexpr uint32_t kGmemMoveable = 0x0002, kGmemZeroInit = 0x0040;
inline constexpr uint32_t kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u;
inline constexpr uint32_t kCreateAlways = 2, kOpenExisting = 3, kOpenAlways = 4;
inline constexpr uint32_t kMbOk = 0x0, kMbIconError = 0x10, kMbIconWarning = 0x30, kMbIconInformation = 0x40;

struct DsOps {
  // Movable global memory, handed to the host by handle.
  void* (*GlobalAlloc)(uint32_t flags, size_t bytes);
  void* (*GlobalLock)(void* handle);
  bool (*GlobalUnlock)(void* handle);
  void* (*GlobalFree)(void* handle);
  size_t (*GlobalSize)(void* handle);

  // Files by narrow name (as the host names them); null when not opened.
  void* (*CreateFileA)(const char* name, uint32_t access, uint32_t share, uint32_t disposition);
  bool (*WriteFile)(void* file, const void* data, uint32_t bytes, uint32_t* written);
  void (*CloseFile)(void* file);
  // The user's folder for temporary files, with a trailing separator.
  void (*TempFolder)(char* out, size_t capacity);
  // Whether a file of that name can be made: its folder exists (the current
  // folder for a bare name). Touches nothing.
  bool (*FolderExists)(const char* name);
  // Moves a file over another (replacing it) in one step; deletes a file.
  bool (*MoveFileOver)(const char* from, const char* to);
  void (*RemoveFile)(const char* name);

  // The source manager's entry, looked up as the source does; *loaded is a
  // module the lookup loaded (to be freed after the call), or null.
  DSMENTRYPROC (*FindSourceManager)(void** loaded);
  void (*FreeModule)(void* module);
  // File name (no folder) of the host process's executable.
  void (*HostExeName)(char* out, size_t capacity);

  // The dialog "TWAIN", created hidden with the source's dialog procedure
  // (owned by the parent when that is visible); null when it cannot be.
  void* (*CreateSourceDialog)(void* parent);
  // Centres the dialog over the parent (or the work area), keeps it inside the
  // work area and shows it.
  void (*ShowSourceDialog)(void* dialog, void* parent);
  void (*DestroyWindow)(void* window);
  bool (*IsDialogMsg)(void* dialog, void* msg);
  bool (*PostMsg)(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  bool (*IsWindow)(void* window);
  intptr_t (*SendMsg)(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  // The thread's queue: waits for a message at most ms (false on time-out),
  // takes the next one out (false when empty), translates and dispatches it.
  bool (*WaitMessage)(uint32_t ms);
  bool (*PeekMsg)(WinMsg* out);
  void (*DispatchMsg)(WinMsg* msg);
  uint32_t (*TickCount)();

  // HKEY_CURRENT_USER: a key opened for reading or created for writing (null
  // when not), a REG_DWORD of 4 bytes read (false for missing or another
  // type or size) or written.
  void* (*RegOpenRead)(const char* path);
  void* (*RegCreate)(const char* path);
  bool (*RegGetDword)(void* key, const char* name, uint32_t* value);
  bool (*RegSetDword)(void* key, const char* name, uint32_t value);
  void (*RegClose)(void* key);

  // Texts: the user's UI language, a resource of type "MUI" by name, the
  // text of a window, the message box.
  uint16_t (*UserUiLanguage)();
  bool (*FindMuiResource)(const char* name, const uint8_t** data, size_t* size);
  size_t (*GetText)(void* window, char16_t* text, size_t capacity);
  void (*SetText)(void* window, const char16_t* text);
  int (*ShowBox)(void* owner, const char16_t* text, const char16_t* caption, uint32_t type);
};

// The table in force (installed by the module at load, or by a test).
const DsOps& Ops();
// Installs a table; it must outlive its use. nullptr removes it.
void SetOps(const DsOps* ops);

}  // namespace brivo::twain
