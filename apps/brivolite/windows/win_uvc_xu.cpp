/*
 * Carries control reads and writes to the two extension units as KsProperty requests. findNodes
 * has to run on the capture filter first, since it records the node numbers and takes the
 * IKsControl reference that request() uses. xuRead and xuWrite map the shared layer's units to 1
 * and 2, then go through get_ctrl and set_ctrl, which differ in the request flags.
 */
#include "win_uvc_xu.h"

#include <cstring>

#include "win_uvc_ops.h"
#include "win_vidcap.h"

namespace {

// The topology flag addresses the request to a node, so that NodeId in KSP_NODE counts.
constexpr ULONG kGet = KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_TOPOLOGY;
constexpr ULONG kSet = KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_TOPOLOGY;

}  // namespace

HVSCMOSXUWIN::HVSCMOSXUWIN(std::unique_ptr<WqModel> m) : XuCommon(std::move(m)) {}

HVSCMOSXUWIN::~HVSCMOSXUWIN() {
  if (control) control->Release();
}

void HVSCMOSXUWIN::findNodes(IBaseFilter* device) {
  // -1 marks a node not found; numbers from an earlier graph must not outlive a failed search.
  nodes[0] = nodes[1] = static_cast<DWORD>(-1);
  if (!device) return;
  ComRef<IKsTopologyInfo> topology;
  if (FAILED(device->QueryInterface(kIID_IKsTopologyInfo, topology.putVoid())) || !topology) return;
  DWORD count = 0;
  if (FAILED(topology->get_NumNodes(&count))) return;
  int found = 0;
  // Order alone tells the units apart: if nodes 1 and 4 match, unit 1 is node 1 and unit 2 is node
  // 4.
  for (DWORD n = 0; n < count && found < 2; ++n) {
    GUID type{};
    if (FAILED(topology->get_NodeType(n, &type)) || !IsEqualGUID(type, kNodeTypeDevSpecific)) continue;
    nodes[found++] = n;
    if (found == 1) {
      // A repeated search would otherwise overwrite the pointer and leak the earlier reference.
      if (control) control->Release();
      control = nullptr;
      device->QueryInterface(IID_IKsControl, reinterpret_cast<void**>(&control));
    }
  }
}

HRESULT HVSCMOSXUWIN::request(int unit, ULONG ctrl, ULONG flags, void* data, ULONG length, ULONG* returned) {
  if (!control) return E_POINTER;
  KSP_NODE p{};
  p.Property.Set = unit == 1 ? kXuUnit1 : kXuUnit2;
  p.Property.Id = ctrl;
  p.Property.Flags = flags;
  p.NodeId = unit == 1 ? nodes[0] : nodes[1];
  p.Reserved = 0;
  // Takes the byte count when the caller passes no place for it, as set_ctrl does.
  ULONG got = 0;
  const HRESULT hr =
      control->KsProperty(reinterpret_cast<PKSPROPERTY>(&p), sizeof p, data, length, returned ? returned : &got);
  return hr;
}

HRESULT HVSCMOSXUWIN::set_ctrl(int unit, ULONG ctrl, ULONG length, const void* data) {
  return request(unit, ctrl, kSet, const_cast<void*>(data), length, nullptr);
}

HRESULT HVSCMOSXUWIN::get_ctrl(int unit, ULONG ctrl, ULONG length, void* data, ULONG* returned) {
  return request(unit, ctrl, kGet, data, length, returned);
}

// The camera unit is unit 1 here, the register bridge unit 2.
int HVSCMOSXUWIN::xuWrite(int unit, int ctrl, int length, const void* data) {
  return set_ctrl(unit == kCameraUnit ? 1 : 2, static_cast<ULONG>(ctrl), static_cast<ULONG>(length), data);
}

int HVSCMOSXUWIN::xuRead(int unit, int ctrl, int length, void* data, int* got) {
  ULONG returned = 0;
  const HRESULT hr =
      get_ctrl(unit == kCameraUnit ? 1 : 2, static_cast<ULONG>(ctrl), static_cast<ULONG>(length), data, &returned);
  *got = static_cast<int>(returned);
  // Every success code becomes 0, while a failure keeps its HRESULT.
  return SUCCEEDED(hr) ? 0 : hr;
}

void HVSCMOSXUWIN::onePushWhiteBalance() {
  const uint8_t defaults[6] = {128, 0, 64, 0, 128, 0};
  sendGains(defaults);
}
