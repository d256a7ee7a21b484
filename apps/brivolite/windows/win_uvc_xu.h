// The extension-unit transport on Windows: the two device-specific nodes of the capture filter's
// kernel-streaming topology (unit 1, the camera unit; unit 2, the register bridge) reached through
// IKsControl::KsProperty with a KSP_NODE request. Serves the kinds all models share and gives the camera's
// sensor model (Wq01..Wq08) its register access.
#pragma once

#include <windows.h>
// windows.h first.
#include <strmif.h>
// strmif.h first: ksproxy.h declares IKsControl for programs.
#include <ks.h>
#include <ksproxy.h>

#include <memory>

#include "uvc_xu.h"

// {0FB885C3-68C2-4547-90F7-8F47579D95FC}, {63610682-5070-49AB-B8CC-B3855E8D221D}
inline constexpr GUID kXuUnit1 = {0x0FB885C3, 0x68C2, 0x4547, {0x90, 0xF7, 0x8F, 0x47, 0x57, 0x9D, 0x95, 0xFC}};
inline constexpr GUID kXuUnit2 = {0x63610682, 0x5070, 0x49AB, {0xB8, 0xCC, 0xB3, 0x85, 0x5E, 0x8D, 0x22, 0x1D}};
// {941C7AC0-C559-11D0-8A2B-00A0C9255AC1}
inline constexpr GUID kNodeTypeDevSpecific = {0x941C7AC0, 0xC559, 0x11D0, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};

class HVSCMOSXUWIN : public XuCommon {
 public:
  explicit HVSCMOSXUWIN(std::unique_ptr<WqModel> model);
  ~HVSCMOSXUWIN() override;
  HVSCMOSXUWIN(const HVSCMOSXUWIN&) = delete;
  HVSCMOSXUWIN& operator=(const HVSCMOSXUWIN&) = delete;

  // Looks the two nodes up afresh on a device filter (every graph build).
  void findNodes(IBaseFilter* device);

  // A write to a control of unit 1 (unit 1) or unit 2 (any other unit); the KsProperty result.
  HRESULT set_ctrl(int unit, ULONG control, ULONG length, const void* data);
  HRESULT get_ctrl(int unit, ULONG control, ULONG length, void* data, ULONG* returned);

  DWORD node1() const { return nodes[0]; }
  DWORD node2() const { return nodes[1]; }

 protected:
  int xuWrite(int unit, int control, int length, const void* data) override;
  int xuRead(int unit, int control, int length, void* data, int* got) override;
  int shortRead() const override { return E_INVALIDARG; }
  uint8_t autoExposureByte(int64_t value) const override { return value != 0 ? 1 : 0; }
  // The gains back to their defaults; the automatic white balance's control is not touched.
  void onePushWhiteBalance() override;

 private:
  HRESULT request(int unit, ULONG control, ULONG flags, void* data, ULONG length, ULONG* returned);

  IKsControl* control = nullptr;
  DWORD nodes[2] = {static_cast<DWORD>(-1), static_cast<DWORD>(-1)};
};
