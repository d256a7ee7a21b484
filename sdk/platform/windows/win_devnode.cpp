#include "platform/windows/win_devnode.h"

#include <cstdio>
#include <cstring>

#include "base/clock.h"
#include "base/log.h"
#include "brivo/pylvex.hpp"
#include "camera/entry.h"
#include "platform/windows/win_api.h"
#include "platform/windows/win_transport.h"

namespace brivo::win {

namespace {

constexpr int32_t kEFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kENotImpl = static_cast<int32_t>(0x80004001u);
constexpr int32_t kEInvalidArg = static_cast<int32_t>(0x80070057u);
constexpr int32_t kEOutOfMemory = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t kEPointer = static_cast<int32_t>(0x80004003u);
constexpr int32_t kEAccessDenied = static_cast<int32_t>(0x80070005u);
constexpr int32_t kInsufficientBuffer = static_cast<int32_t>(0x8007007Au);
constexpr uint32_t kCrSuccess = 0, kCrNoSuchValue = 37;
constexpr uint32_t kFilterPresent = 0x100;
constexpr uint32_t kDisableUiNotOk = 4;

constexpr Guid kDeviceProps = {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}};
constexpr Guid kDriverProps = {0xA8B865DD, 0x2E3D, 0x4094, {0xAD, 0x97, 0xE5, 0x93, 0xA7, 0x0C, 0x75, 0xD6}};
constexpr PropertyKey kInstanceId = {{0x78C34FC8, 0x104A, 0x4ACA, {0x9E, 0xA4, 0x52, 0x4D, 0x52, 0x99, 0x6E, 0x57}},
                                     256};
constexpr PropertyKey kHardwareIds = {kDeviceProps, 3};
constexpr PropertyKey kFriendlyName = {kDeviceProps, 14};
constexpr PropertyKey kDeviceDesc = {kDeviceProps, 2};
constexpr PropertyKey kManufacturer = {kDeviceProps, 13};
constexpr PropertyKey kPdoName = {kDeviceProps, 16};
constexpr PropertyKey kDriverProvider = {kDriverProps, 9};
constexpr PropertyKey kDriverVersion = {kDriverProps, 3};
constexpr PropertyKey kDriverDate = {kDriverProps, 2};

// A string property (the first string of a list) read into a buffer of size bytes.
uint32_t ReadString(uint32_t node, const PropertyKey& key, uint32_t size, std::u16string* out) {
  std::vector<uint8_t> buffer(size + 2, 0);
  uint32_t type = 0, n = size;
  const uint32_t cr = CurrentApi().CM_Get_DevNode_PropertyW(node, &key, &type, buffer.data(), &n, 0);
  out->clear();
  if (cr != kCrSuccess) return cr;
  const size_t chars = std::min<size_t>(n, size) / 2;
  for (size_t i = 0; i < chars; ++i) {
    const char16_t c = static_cast<char16_t>(buffer[2 * i] | buffer[2 * i + 1] << 8);
    if (c == 0) break;
    out->push_back(c);
  }
  return kCrSuccess;
}

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool EqualNoCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::u16string Wide(const char* s) {
  std::u16string w;
  for (; s && *s; ++s) w.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
  return w;
}

bool HardwarePid(const std::u16string& hw, uint16_t* vid, uint16_t* pid) {
  char narrow[256];
  if (!NarrowAscii(hw.c_str(), narrow, sizeof narrow)) return false;
  unsigned short v = 0, p = 0;
  if (std::sscanf(narrow, "usb\\vid_%04hx&pid_%04hx", &v, &p) != 2 &&
      std::sscanf(narrow, "USB\\VID_%04hx&PID_%04hx", &v, &p) != 2)
    return false;
  *vid = v;
  *pid = p;
  return true;
}

// Opens the re-plugged camera once and resets it; whether it opens or not
// does not change the count.
void ResetCameraAfterReplug(const char* id) {
  IPylvex* cam = OpenCamera(id);
  if (!cam) return;
  cam->put_Option(PYLVEX_OPTION_DEVICE_RESET, 1);
  cam->Close();
}

}  // namespace

int32_t CfgRetToHresult(uint32_t cr) {
  switch (cr) {
    case 0:
      return 0;
    case 2:
      return kEOutOfMemory;
    case 3:
      return kEPointer;
    case 13:
    case 30:
    case 36:
      return kEInvalidArg;
    case 39:
    case 51:
      return kEAccessDenied;
    case 54:
      return static_cast<int32_t>(0x800700AAu);
    default:
      return kEFail;
  }
}

int32_t LocateCameraDevNode(const char* id, std::vector<uint32_t>* nodes) {
  nodes->clear();
  if (!BindCfgMgr()) {
    BRIVO_ERROR("%s", "InitCfgmgr32 failed");
    return kENotImpl;
  }
  const Api& api = CurrentApi();
  uint16_t pid = 0;
  unsigned index = 0;
  const IdKind kind = ParseId(id, &pid, &index);
  if (kind == IdKind::kInvalid) return kEInvalidArg;
  std::u16string target;  // the driver camera's device object
  if (kind == IdKind::kDriver) {
    char name[80];
    std::snprintf(name, sizeof name, "pylvex-%u-%04x", index, pid);
    char16_t wname[80], buffer[260] = {};
    Widen(name, wname, std::size(wname));
    if (!api.QueryDosDeviceW || api.QueryDosDeviceW(wname, buffer, 260) == 0) return kEInvalidArg;
    target = buffer;
  }
  uint32_t size = 0;
  uint32_t cr = api.CM_Get_Device_ID_List_SizeW(&size, nullptr, kFilterPresent);
  if (cr != kCrSuccess) return CfgRetToHresult(cr);
  std::vector<char16_t> list(size + 0x8000, 0);
  cr = api.CM_Get_Device_ID_ListW(nullptr, list.data(), size + 2048, kFilterPresent);
  if (cr != kCrSuccess) return CfgRetToHresult(cr);
  const std::u16string wanted = kind == IdKind::kWinUsb ? Wide(id + 4) : std::u16string();
  for (size_t at = 0; at < list.size() && list[at]; at += Length16(&list[at]) + 1) {
    uint32_t node = 0;
    if (api.CM_Locate_DevNodeW(&node, &list[at], 0) != kCrSuccess) continue;
    std::u16string value;
    if (kind == IdKind::kWinUsb) {
      if (ReadString(node, kInstanceId, 256, &value) != kCrSuccess) continue;
      for (char16_t& c : value)
        if (c == u'\\') c = u'#';
      if (EqualNoCase(value, wanted)) {
        nodes->push_back(node);
        break;
      }
    } else {
      uint16_t v = 0, p = 0;
      if (ReadString(node, kHardwareIds, 256, &value) != kCrSuccess || !HardwarePid(value, &v, &p)) continue;
      if (v != 0x0547 || p != pid) continue;
      if (ReadString(node, kPdoName, 256, &value) != kCrSuccess || !EqualNoCase(value, target)) continue;
      nodes->push_back(node);
      break;
    }
  }
  return nodes->empty() ? kEInvalidArg : 0;
}

void DumpDevNodeChain(uint32_t node, std::vector<std::u16string>* lines) {
  const Api& api = CurrentApi();
  for (;;) {
    uint32_t parent = 0;
    if (api.CM_Get_Parent(&parent, node, 0) != kCrSuccess) return;
    std::u16string hw, name, manufacturer, provider, version;
    if (ReadString(parent, kHardwareIds, 512, &hw) != kCrSuccess) return;
    uint32_t cr = ReadString(parent, kFriendlyName, 512, &name);
    if (cr == kCrNoSuchValue) cr = ReadString(parent, kDeviceDesc, 512, &name);
    if (cr != kCrSuccess) return;
    ReadString(parent, kManufacturer, 512, &manufacturer);
    ReadString(parent, kDriverProvider, 512, &provider);
    ReadString(parent, kDriverVersion, 256, &version);
    std::u16string date;
    uint8_t ft[8] = {};
    uint32_t type = 0, size = sizeof ft;
    uint16_t y = 0, m = 0, d = 0;
    if (api.CM_Get_DevNode_PropertyW(parent, &kDriverDate, &type, ft, &size, 0) == kCrSuccess && size == 8 &&
        api.FileTimeToDate) {
      uint64_t t = 0;
      for (int i = 7; i >= 0; --i) t = t << 8 | ft[i];
      if (api.FileTimeToDate(t, &y, &m, &d)) {
        char text[24];
        std::snprintf(text, sizeof text, "%04hd%02hd%02hd", static_cast<short>(y), static_cast<short>(m),
                      static_cast<short>(d));
        date = Wide(text);
      }
    }
    if (manufacturer.size() >= 2 && manufacturer.front() == u'(' && manufacturer.back() == u')')
      manufacturer = manufacturer.substr(1, manufacturer.size() - 2);
    std::u16string line = name + u"[";
    if (!manufacturer.empty() || !provider.empty() || !version.empty()) {
      line += provider + u";" + version;
      if (!date.empty()) line += u";" + date;
      line += u";" + manufacturer;
    }
    line += u";" + hw + u"]";
    lines->push_back(line);
    if (hw.compare(0, 4, u"ACPI") == 0) return;
    node = parent;
  }
}

int32_t ReplugDevNode(const char* id) {
  std::vector<uint32_t> nodes;
  if (LocateCameraDevNode(id, &nodes) < 0) return 0;
  const Api& api = CurrentApi();
  int32_t replugged = 0;
  for (uint32_t node : nodes) {
    if (!api.CM_Disable_DevNode || !api.CM_Enable_DevNode) break;
    uint32_t cr = api.CM_Disable_DevNode(node, kDisableUiNotOk);
    BRIVO_TRACE("%s: disable = %u", "replug", cr);
    if (cr != kCrSuccess) continue;
    SleepMs(1200);
    cr = api.CM_Enable_DevNode(node, 0);
    BRIVO_TRACE("%s: enable = %u", "replug", cr);
    if (cr != kCrSuccess) continue;
    SleepMs(1800);
    ResetCameraAfterReplug(id);
    ++replugged;
  }
  return replugged;
}

int32_t DumpStack(const char* id, char16_t* const* values, uint32_t count, uint32_t capacity) {
  std::vector<uint32_t> nodes;
  const int32_t hr = LocateCameraDevNode(id, &nodes);
  if (hr < 0) return hr;
  std::vector<std::u16string> lines;
  DumpDevNodeChain(nodes.front(), &lines);
  bool cut = lines.size() > count;
  uint32_t written = 0;
  for (; written < lines.size() && written < count; ++written) {
    if (!values || !values[written] || capacity == 0) return kEPointer;
    if (!Copy16(values[written], capacity, lines[written].c_str())) cut = true;
  }
  return cut ? kInsufficientBuffer : static_cast<int32_t>(written);
}

}  // namespace brivo::win
