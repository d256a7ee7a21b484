// The exports of the Windows build that differ from the other builds (wide
// device records and ids, enumeration through the Windows back end,
// re-plugging through device nodes) and the exports only Windows has.
#include <cstddef>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

#include "base/catalogue.h"
#include "base/log.h"
#include "brivo/pylvex.hpp"
#include "camera/entry.h"
#include "platform/windows/st4.h"
#include "platform/windows/win_api.h"
#include "platform/windows/win_devnode.h"
#include "platform/windows/win_enum.h"
#include "platform/windows/wnd_events.h"

static_assert(sizeof(PylvexDeviceV2) == (sizeof(void*) == 8 ? 264 : 260), "wide device record");
static_assert(sizeof(PylvexDeviceV2) == sizeof(brivo::win::PylvexDeviceV2W) &&
                  offsetof(PylvexDeviceV2, id) == offsetof(brivo::win::PylvexDeviceV2W, id) &&
                  offsetof(PylvexDeviceV2, model) == offsetof(brivo::win::PylvexDeviceV2W, model),
              "the back end's record is the exported one");
static_assert(sizeof(wchar_t) == sizeof(char16_t));
static_assert(sizeof(PylvexModelW) == sizeof(PylvexModel) &&
                  offsetof(PylvexModelW, flag) == offsetof(PylvexModel, flag) &&
                  offsetof(PylvexModelW, res) == offsetof(PylvexModel, res),
              "the wide model record is the narrow one with a wide name");
static_assert(PYLVEX_DUMPSTACK_CHARS == brivo::win::kDumpLineCapacity &&
              PYLVEX_DUMPSTACK_LINES == brivo::win::kDumpLineCount);

namespace {

// The longest open string the open takes (id and parameters).
constexpr size_t kMaxOpenText = 4095;

// Per catalogue slot, the model record with its name widened: built at the
// first enumeration that lists the model (slots are only ever added) and
// never freed, since programs keep the pointers while the DLL is loaded.
struct WideModel {
  const PylvexModel* source = nullptr;
  PylvexModelW record{};
  wchar_t name[64] = {};
};

const PylvexModelW* WideModelOf(const PylvexModel* model) {
  if (!model) return nullptr;
  static std::mutex lock;
  static WideModel* const table = new WideModel[brivo::kCatalogueSlots];
  for (int s = 0; s < brivo::kCatalogueSlots; ++s) {
    if (brivo::CatalogueSlot(s).model != model) continue;
    std::lock_guard<std::mutex> hold(lock);
    WideModel& w = table[s];
    if (w.source != model) {
      std::memcpy(&w.record, model, sizeof w.record);
      brivo::win::Widen(model->name ? model->name : "", reinterpret_cast<char16_t*>(w.name), std::size(w.name));
      w.record.name = w.name;
      w.source = model;
    }
    return &w.record;
  }
  return nullptr;
}

// The back end's records as the exported ones, pointing at the wide models;
// arr is left untouched when no camera is listed.
unsigned EnumWide(PylvexDeviceV2* arr, bool withNames) {
  if (!arr) return brivo::win::EnumCameras(nullptr, withNames);
  brivo::win::PylvexDeviceV2W list[PYLVEX_MAX];
  const unsigned n = brivo::win::EnumCameras(list, withNames);
  for (unsigned i = 0; i < n; ++i) {
    std::memcpy(arr[i].displayname, list[i].displayname, sizeof arr[i].displayname);
    std::memcpy(arr[i].id, list[i].id, sizeof arr[i].id);
    arr[i].model = WideModelOf(list[i].model);
  }
  return n;
}

// A wide id or open string as the narrow text the open takes; false (with a
// log line) when it does not convert or is longer than the open takes.
bool NarrowOpenText(const wchar_t* text, std::string* out) {
  out->clear();
  for (const wchar_t* p = text; *p; ++p) {
    if (out->size() >= kMaxOpenText) {
      BRIVO_ERROR("%s: open string longer than %u characters", "Pylvex_Open", static_cast<unsigned>(kMaxOpenText));
      return false;
    }
    if (*p > 0x7F) {
      // Parameters may hold paths in the system code page.
      const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
      if (n <= 0 || static_cast<size_t>(n - 1) > kMaxOpenText) {
        BRIVO_ERROR("%s: open string does not convert", "Pylvex_Open");
        return false;
      }
      out->assign(static_cast<size_t>(n), '\0');
      WideCharToMultiByte(CP_ACP, 0, text, -1, out->data(), n, nullptr, nullptr);
      out->resize(static_cast<size_t>(n - 1));
      return true;
    }
    out->push_back(static_cast<char>(*p));
  }
  return true;
}

// The first listed camera's id with an optional marker before it.
HPylvex OpenFirst(const char* marker) {
  brivo::win::PylvexDeviceV2W list[PYLVEX_MAX];
  if (brivo::win::EnumCameras(list, false) == 0) return nullptr;
  std::string id;
  if (!NarrowOpenText(reinterpret_cast<const wchar_t*>(list[0].id), &id)) return nullptr;
  return brivo::OpenCamera((marker + id).c_str());
}

HPylvex OpenWide(const wchar_t* id) {
  if (!id || !id[0]) return OpenFirst("");
  if ((id[0] == L'@' || id[0] == L'$') && id[1] == 0) return OpenFirst(id[0] == L'@' ? "@" : "$");
  std::string text;
  if (!NarrowOpenText(id, &text)) return nullptr;
  return brivo::OpenCamera(text.c_str());
}

// Window and message of each camera started in window-message mode; kept
// for the process (a handle's entry is reused by its next start).
std::mutex g_targets_lock;
std::map<HPylvex, brivo::win::WindowTarget> g_targets;

}  // namespace

extern "C" {

unsigned Pylvex_EnumV2(PylvexDeviceV2 arr[PYLVEX_MAX]) { return EnumWide(arr, false); }
unsigned DllEnumV2(PylvexDeviceV2 arr[PYLVEX_MAX]) { return EnumWide(arr, false); }
unsigned Pylvex_EnumWithName(PylvexDeviceV2 arr[PYLVEX_MAX]) { return EnumWide(arr, true); }
unsigned Pylvex_Enum(PylvexDeviceV1 arr[PYLVEX_MAX]) {
  if (!arr) return 0;
  brivo::win::PylvexDeviceV2W list[PYLVEX_MAX];
  const unsigned n = brivo::win::EnumCameras(list, false);
  for (unsigned i = 0; i < n; ++i) {
    static_assert(sizeof arr[i].displayname == sizeof list[i].displayname && sizeof arr[i].id == sizeof list[i].id);
    std::memcpy(arr[i].displayname, list[i].displayname, sizeof arr[i].displayname);
    std::memcpy(arr[i].id, list[i].id, sizeof arr[i].id);
    arr[i].model = nullptr;
    for (int s = 0; s < brivo::kCatalogueSlots; ++s)
      if (brivo::CatalogueSlot(s).model == list[i].model) {
        arr[i].model = brivo::CatalogueSlot(s).modelV1;
        break;
      }
  }
  return n;
}

HPylvex Pylvex_Open(const wchar_t* id) { return OpenWide(id); }
HPylvex DllOpen(const wchar_t* id) { return OpenWide(id); }
HPylvex Pylvex_OpenByIndex(unsigned index) {
  brivo::win::PylvexDeviceV2W list[PYLVEX_MAX];
  if (index >= brivo::win::EnumCameras(list, false)) return nullptr;
  std::string id;
  if (!NarrowOpenText(reinterpret_cast<const wchar_t*>(list[index].id), &id)) return nullptr;
  return brivo::OpenCamera(id.c_str());
}

HRESULT Pylvex_Replug(const char* id) {
  if (!id || !id[0]) return E_INVALIDARG;
  return brivo::win::ReplugDevNode(id);
}
HRESULT DllReplug(const char* id) { return Pylvex_Replug(id); }

HRESULT Pylvex_StartPullModeWithWndMsg(HPylvex h, PylvexWindow hWnd, unsigned nMsg) {
  if (!h || !hWnd || !nMsg) return E_INVALIDARG;
  brivo::win::BindPostMessage();
  brivo::win::WindowTarget* target = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_targets_lock);
    target = &g_targets[h];
    target->window = hWnd;
    target->message = nMsg;
  }
  return h->Start(nullptr, nullptr, nullptr, nullptr, nullptr, brivo::win::HwndCallback, target, 0);
}

HRESULT Pylvex_put_ProcessMode(HPylvex /*h*/, unsigned /*nProcessMode*/) { return 0; }
HRESULT Pylvex_get_ProcessMode(HPylvex /*h*/, unsigned* pnProcessMode) {
  if (pnProcessMode) *pnProcessMode = 0;
  return 0;
}

HRESULT HandleST4PlusGuide(HPylvex h, unsigned nDirect, unsigned nDuration) {
  return Pylvex_ST4PlusGuide(h, nDirect, nDuration);
}
HRESULT HandleST4PlusGuideState(HPylvex h) { return Pylvex_ST4PlusGuideState(h); }

int DllST4Connect(int bConnect) { return brivo::win::St4Connect(bConnect); }
void DllST4PlusGuide(int nDirect, unsigned nDuration) { brivo::win::St4PlusGuide(nDirect, nDuration); }
int DllST4PlusGuideState(void) { return brivo::win::St4PlusGuideState(); }

HRESULT DllDumpStack(const wchar_t* id, wchar_t** values) {
  std::string narrow;
  if (!id || !id[0] || !NarrowOpenText(id, &narrow)) return E_INVALIDARG;
  return brivo::win::DumpStack(narrow.c_str(), reinterpret_cast<char16_t* const*>(values), PYLVEX_DUMPSTACK_LINES,
                               PYLVEX_DUMPSTACK_CHARS);
}

}  // extern "C"
