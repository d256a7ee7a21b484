// Listing the attached cameras, opening one by id, the name block in the
// camera's EEPROM and re-plugging. Every call works on its own USB context.
#include "usb/enumerate.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/catalogue.h"
#include "base/log.h"
#include "base/result.h"
#include "usb/cusb.h"

namespace brivo {

namespace {
constexpr char kNameMagic[8] = {'$', 'N', 'A', 'M', 'E', 'V', '1', '$'};
constexpr uint32_t kNameBlock = 192;
}  // namespace

// The Windows build lists its cameras through sdk/platform/windows (wide records).
#if !defined(_WIN32)
unsigned EnumDevices(PylvexDeviceV2* arr, bool withNames) {
  if (!arr) return 0;
  std::unique_ptr<usb::Context> ctx;
  if (usb::CreateContext(&ctx) < 0 || !ctx) return 0;
  unsigned count = 0;
  {
    std::vector<std::unique_ptr<usb::Device>> devices;
    if (ctx->GetDevices(&devices) <= 0) return 0;
    for (auto& d : devices) {
      if (count >= PYLVEX_MAX) break;
      usb::DeviceDescriptor dd;
      if (d->GetDescriptor(&dd) < 0) continue;
      if ((dd.idVendor != 0x0547 && dd.idVendor != 0) || dd.idProduct == 0) continue;
      const uint8_t bus = d->BusNumber(), address = d->Address();
      ForEachModelWithProductId(dd.idProduct, [&](int slot) {
        if (count >= PYLVEX_MAX) return;
        const ModelEntry& e = CatalogueSlot(slot);
        PylvexDeviceV2& rec = arr[count++];
        std::snprintf(rec.displayname, sizeof rec.displayname, "%s", e.model->name ? e.model->name : "");
        std::snprintf(rec.id, sizeof rec.id, "hv-%hu-%hu-%hu-%hu", static_cast<unsigned short>(bus),
                      static_cast<unsigned short>(address), dd.idVendor, dd.idProduct);
        rec.model = e.model;
      });
    }
  }  // devices released before the context goes
  ctx.reset();
  if (withNames) {
    char name[256] = {};
    for (unsigned i = 0; i < count; ++i)
      if (GetNameFromDevice(arr[i].id, name) == S_OK) {
        std::memcpy(arr[i].displayname, name, sizeof arr[i].displayname - 1);
        arr[i].displayname[sizeof arr[i].displayname - 1] = 0;
      }
  }
  return count;
}

unsigned EnumDevicesV1(PylvexDeviceV1* arr) {
  if (!arr) return 0;
  PylvexDeviceV2 local[PYLVEX_MAX] = {};
  unsigned n = EnumDevices(local, false);
  for (unsigned i = 0; i < n; ++i) {
    std::memcpy(arr[i].displayname, local[i].displayname, sizeof arr[i].displayname);
    arr[i].displayname[sizeof arr[i].displayname - 1] = 0;
    std::memcpy(arr[i].id, local[i].id, sizeof arr[i].id);
    arr[i].id[sizeof arr[i].id - 1] = 0;
    arr[i].model = nullptr;
    for (int s = 0; s < kCatalogueSlots; ++s)
      if (CatalogueSlot(s).model == local[i].model) {
        arr[i].model = CatalogueSlot(s).modelV1;
        break;
      }
  }
  return n;
}
#endif

HRESULT usb_open(const char* id, std::unique_ptr<usb::Context>* context, std::unique_ptr<usb::DeviceHandle>* handle,
                 uint16_t* productId, uint16_t* bcdUsb, uint16_t* bcdDevice) {
  unsigned short bus = 0, address = 0, vendor = 0, product = 0;
  if (id && std::strncmp(id, "hv-", 3) != 0) {
    usb::DeviceDescriptor dd;
    const int32_t hr = usb::CurrentBackend().OpenById(id, context, handle, &dd);
    if (hr != E_NOTIMPL) {
      if (hr >= 0) {
        if (productId) *productId = dd.idProduct;
        if (bcdUsb) *bcdUsb = dd.bcdUsb;
        if (bcdDevice) *bcdDevice = dd.bcdDevice;
      }
      return hr;
    }
  }
  if (!id || std::sscanf(id, "hv-%hu-%hu-%hu-%hu", &bus, &address, &vendor, &product) < 4) return E_INVALIDARG;
  int r = usb::CreateContext(context);
  if (r < 0 || !*context) return UsbErrorToResult(r < 0 ? r : usb::kErrorOther);
  std::vector<std::unique_ptr<usb::Device>> devices;
  if ((*context)->GetDevices(&devices) <= 0) return E_FAIL;
  usb::Device* found = nullptr;
  for (auto& d : devices)
    if (d->BusNumber() == bus && d->Address() == address) {
      found = d.get();
      break;
    }
  if (!found) return E_FAIL;
  r = found->Open(handle);
  if (r < 0 || !*handle) {
    if (r >= 0) r = usb::kErrorNoMem;
    if (PrivateFlags.load() & 0x300) LogPrint("%s error, %d", "usb_open", r);
    return UsbErrorToResult(r);
  }
  usb::DeviceDescriptor dd;
  found->GetDescriptor(&dd);
  if (productId) *productId = dd.idProduct;
  if (bcdUsb) *bcdUsb = dd.bcdUsb;
  if (bcdDevice) *bcdDevice = dd.bcdDevice;
  return S_OK;
}

HRESULT GetNameFromDevice(const char* id, char name[64]) {
  if (!id || !name) return E_POINTER;
  CUsb dev(nullptr, 0, 0, nullptr, id, 4, 0);
  HRESULT hr = dev.OpenInternalHandle();
  if (hr < 0) return hr;
  uint8_t block[kNameBlock] = {};
  if (dev.ReadEeprom(0, block, kNameBlock) != static_cast<int32_t>(kNameBlock)) return E_NOTIMPL;
  if (std::memcmp(block, kNameMagic, sizeof kNameMagic) != 0) return E_UNEXPECTED;
  if (block[8] == 0) return S_FALSE;
  // The camera's bytes need not hold a terminator: the caller always gets one.
  std::memcpy(name, block + 8, 63);
  name[63] = 0;
  return S_OK;
}

HRESULT PutNameOnDevice(const char* id, const char* name) {
  if (!id || !name) return E_POINTER;
  const size_t len = strnlen(name, 64);
  if (len >= 64) return E_INVALIDARG;
  if (id[0] == '@' || id[0] == '$') ++id;
  CUsb dev(nullptr, 0, 0, nullptr, id, 4, 0);
  HRESULT hr = dev.OpenInternalHandle();
  if (hr < 0) return hr;
  uint8_t block[kNameBlock] = {};
  std::memcpy(block, kNameMagic, sizeof kNameMagic);
  std::memcpy(block + 8, name, len);
  return dev.WriteEeprom(0, block, kNameBlock);
}

HRESULT ReplugDevice(const char* id) {
  if (!id || !*id) return E_INVALIDARG;
  std::unique_ptr<usb::Context> ctx;
  std::unique_ptr<usb::DeviceHandle> handle;
  uint16_t pid = 0, bcd = 0;
  HRESULT hr = usb_open(id, &ctx, &handle, &pid, &bcd);
  if (hr < 0 && (PrivateFlags.load() & 0x300)) LogPrint("%s: open = 0x%08x", "replug", static_cast<uint32_t>(hr));
  if (!handle) return hr;
  const int r = handle->ResetDevice();
  handle.reset();
  ctx.reset();
  BRIVO_TRACE("%s: reset = %d", "replug", r);
  if (r == usb::kErrorNoDevice || r == usb::kErrorNotFound) return E_GEN_FAILURE;  // gone meanwhile
  if (r < 0) return UsbErrorToResult(r);
  return 1;
}

uint32_t ReadEepromBlock(CUsb* dev, uint8_t* buffer) {
  uint8_t head[4] = {};
  if (dev->bEEPROMRead(head, 4, 0) < 4) return 0;
  const uint32_t n = static_cast<uint32_t>(head[0]) | (static_cast<uint32_t>(head[1]) << 8) |
                     (static_cast<uint32_t>(head[2]) << 16) | (static_cast<uint32_t>(head[3]) << 24);
  if (n < 1 || n > 0x20000) return 0;
  const uint32_t length = std::min<uint32_t>(n + 32, 0x20000);
  uint32_t done = 0;
  while (done < length) {
    const uint32_t piece = std::min<uint32_t>(4096, length - done);
    const uint32_t got = dev->bEEPROMRead(buffer + done, piece, done);
    if (got == 0) return 0;
    done += piece;
    if (got != piece) return 0;  // a short piece leaves a hole in the block
  }
  return done == length ? length : 0;
}

}  // namespace brivo
