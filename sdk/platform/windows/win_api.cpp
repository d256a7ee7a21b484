#include <atomic>

#include "platform/windows/win_api.h"

namespace brivo::win {

namespace {
std::atomic<const Api*> g_api{nullptr};
}  // namespace

const Api& CurrentApi() {
  const Api* a = g_api.load(std::memory_order_acquire);
  return a ? *a : SystemApi();
}

void SetApi(const Api* api) { g_api.store(api, std::memory_order_release); }

#ifndef _WIN32
const Api& SystemApi() {
  static const Api none{};
  return none;
}
#endif

bool BindWinUsb() {
  const Api* a = g_api.load(std::memory_order_acquire);
  if (!a) return BindSystemWinUsb();
  return a->WinUsb_Initialize && a->WinUsb_Free && a->WinUsb_GetOverlappedResult && a->WinUsb_AbortPipe &&
         a->WinUsb_ResetPipe && a->WinUsb_ControlTransfer && a->WinUsb_ReadPipe && a->WinUsb_WritePipe &&
         a->WinUsb_SetPipePolicy && a->WinUsb_GetDescriptor;
}

bool BindCfgMgr() {
  const Api* a = g_api.load(std::memory_order_acquire);
  if (!a) return BindSystemCfgMgr();
  return a->CM_Get_DevNode_PropertyW != nullptr;
}

#ifndef _WIN32
bool BindSystemWinUsb() { return false; }
bool BindSystemCfgMgr() { return false; }
#endif

size_t Length16(const char16_t* s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

bool Copy16(char16_t* dst, size_t capacity, const char16_t* s) {
  if (!dst || capacity == 0) return false;
  const size_t n = Length16(s);
  const size_t k = n < capacity ? n : capacity - 1;
  for (size_t i = 0; i < k; ++i) dst[i] = s[i];
  dst[k] = 0;
  return n < capacity;
}

void Widen(const char* s, char16_t* dst, size_t capacity) {
  if (!dst || capacity == 0) return;
  size_t i = 0;
  if (s)
    for (; s[i] && i + 1 < capacity; ++i) dst[i] = static_cast<char16_t>(static_cast<unsigned char>(s[i]));
  dst[i] = 0;
}

bool NarrowAscii(const char16_t* s, char* dst, size_t capacity) {
  if (!dst || capacity == 0) return false;
  size_t i = 0;
  for (; s && s[i]; ++i) {
    if (s[i] > 0x7F || i + 1 >= capacity) {
      dst[0] = 0;
      return false;
    }
    dst[i] = static_cast<char>(s[i]);
  }
  dst[i] = 0;
  return true;
}

}  // namespace brivo::win
