// Which UVC cameras BrivoLite offers and what each one is: the table of supported vendor and product ids,
// the "vvvvpppp" id text, the brand names that replace a device's own, the control family (3 standard
// controls, 4 register mailbox, 5 and 6 control-code mailbox) and the extension-unit model an id names.
// Platform-neutral: the Linux, macOS and Windows layers all decide by these tables.
#pragma once

#include <cstdint>
#include <string>

struct UvcPair {
  uint16_t vendor, product;
};

// The supported cameras, in table order.
extern const UvcPair kUvcCameraTable[68];

// True when (vid, pid) is an entry of the table.
bool match_pid_vid(uint16_t vid, uint16_t pid);
// True when a device path holds an entry of the table written "vid_%04x&pid_%04x" (lower case; the search is
// case-sensitive), as Windows device paths spell them.
bool match_pid_vid(const std::string& path);

// Vendor id then product id, each as four lower-case hexadecimal digits.
std::string uvcIdText(uint16_t vid, uint16_t pid);

// The brand names that stand for three product ids, whatever the vendor (the application's identity gives
// the texts).
struct UvcBrandNames {
  std::string tarvo2p, fenn2b, fenn2a;
};
// The name to list a device under: its brand name for product ids 0x0547, 0xABCE and 0xABCD, else its own.
std::string uvcListName(uint16_t pid, const std::string& deviceName, const UvcBrandNames& brands);
// The same for a Windows device path, by the whole pair: vid_5001&pid_0547, vid_0547&pid_abce, vid_0547&pid_abcd.
std::string uvcListNameOfPath(const std::string& path, const std::string& friendlyName, const UvcBrandNames& brands);

// The control family of a camera id and how its automatic switches are known.
struct UvcFamilyChoice {
  enum Support { kNo, kYes, kAsk };
  int family = 3;
  Support autoExposure = kAsk, autoWhiteBalance = kAsk;
  bool startSupported = false;  // both switches start as supported before the camera is asked
};
// The id is tested against each row's ids in table order; a row matches when one of its ids occurs in it.
UvcFamilyChoice uvcFamilyOf(const std::string& id);
UvcFamilyChoice uvcFamilyOfPath(const std::string& path);

// The extension-unit camera model an id (or a Windows device path) names (Wq01..Wq08), 0 for none.
int uvcExtensionModelOf(const std::string& id);
int uvcExtensionModelOfPath(const std::string& path);
