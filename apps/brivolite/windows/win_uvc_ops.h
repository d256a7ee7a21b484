// Every Windows call of the Windows UVC layer that is not a call on a COM object goes through this table:
// COM object creation (the system device enumerator, the graph's filters), monikers, and the pauses between
// the steps of the firmware's selector tunnels. Production fills it with the system's functions; tests put
// fakes or a recording clock in their place where Wine has nothing to answer.
#pragma once

#include <windows.h>
// windows.h first.
#include <objbase.h>

struct WinUvcOps {
  HRESULT(WINAPI* CoCreateInstance)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);
  HRESULT(WINAPI* CreateBindCtx)(DWORD, LPBC*);
  HRESULT(WINAPI* MkParseDisplayName)(LPBC, LPCOLESTR, ULONG*, LPMONIKER*);
  void(WINAPI* Sleep)(DWORD);
};

// The table in force, and the system's.
WinUvcOps& winUvcOps();
WinUvcOps systemUvcOps();

// A COM reference held for a scope: released when it goes, taken over with release().
template <class T>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(T* p) : ptr(p) {}
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() { reset(); }
  T* get() const { return ptr; }
  T* operator->() const { return ptr; }
  explicit operator bool() const { return ptr != nullptr; }
  T** put() {
    reset();
    return &ptr;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }
  void reset(T* p = nullptr) {
    if (ptr) ptr->Release();
    ptr = p;
  }
  T* release() {
    T* p = ptr;
    ptr = nullptr;
    return p;
  }

 private:
  T* ptr = nullptr;
};
