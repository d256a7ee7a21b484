/*
 * Lists the attached cameras through DirectShow's video-input category and turns a chosen id back
 * into a device. Enumeration stores each moniker's display name as UTF-8; createSCMOSCamera widens
 * that string again and parses it, so an id has to come back unchanged. Failures show as a shorter
 * or empty list, or as a null camera.
 */
#include "win_uvc_factory.h"

#include "win_uvc_ops.h"

std::string toUtf8(const wchar_t* text) {
  if (!text) return {};
  // With length -1 the count includes the terminator: "cam" gives n = 4 and a string of 3, and the
  // second call's final zero lands on the string's own terminator. n is 0 on failure and 1 for
  // empty text.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring fromUtf8(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (n <= 1) return {};
  std::wstring out(static_cast<size_t>(n - 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
  return out;
}

HVSCMOSCAMERAWIN::HVSCMOSCAMERAWIN(UvcBrandNames b, MjpegDecoderApi d) : brands(std::move(b)), decoder(d) {}

std::vector<tagHVSCMOSDev> HVSCMOSCAMERAWIN::enumSCMOSDevice() {
  std::vector<tagHVSCMOSDev> out;
  ComRef<ICreateDevEnum> devices;
  if (FAILED(winUvcOps().CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                          devices.putVoid())) ||
      !devices)
    return out;
  ComRef<IEnumMoniker> monikers;
  // An empty category answers S_FALSE, which SUCCEEDED would let through, hence the exact
  // comparison with S_OK.
  if (devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.put(), 0) != S_OK || !monikers) return out;
  monikers->Reset();
  for (;;) {
    ComRef<IMoniker> m;
    if (monikers->Next(1, m.put(), nullptr) != S_OK || !m) break;
    LPOLESTR display = nullptr;
    if (FAILED(m->GetDisplayName(nullptr, nullptr, &display)) || !display) continue;
    ComRef<IPropertyBag> bag;
    VARIANT name;
    VariantInit(&name);
    if (SUCCEEDED(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.putVoid())) && bag &&
        SUCCEEDED(bag->Read(L"friendlyName", &name, nullptr)) && name.vt == VT_BSTR) {
      tagHVSCMOSDev d{toUtf8(display), toUtf8(name.bstrVal)};
      // The device path decides, not the name; a device without a readable string name never gets
      // this far.
      if (match_pid_vid(d.id)) {
        d.name = uvcListNameOfPath(d.id, d.name, brands);
        out.push_back(std::move(d));
      }
    }
    VariantClear(&name);
    CoTaskMemFree(display);
  }
  return out;
}

std::unique_ptr<HvSCMOS> HVSCMOSCAMERAWIN::createSCMOSCamera(const std::string& id) {
  const std::wstring path = fromUtf8(id);
  ComRef<IBindCtx> context;
  WinUvcOps& ops = winUvcOps();
  if (FAILED(ops.CreateBindCtx(0, context.put())) || !context) return nullptr;
  ULONG eaten = 0;
  IMoniker* moniker = nullptr;
  if (FAILED(ops.MkParseDisplayName(context.get(), path.c_str(), &eaten, &moniker)) || !moniker) return nullptr;
  // No ComRef holds the moniker, so its reference is not released here but goes along with the
  // pointer.
  return std::make_unique<HVSCMOSWIN>(path, moniker, decoder);
}
