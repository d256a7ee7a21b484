// Recording fakes of the COM objects a UVC camera's controls talk to: the camera control (CC), the video
// processing amplifier (VPA), the kernel-streaming control and topology, and a device filter that hands them
// out. Every call goes into one log, in the order made, as "CC.Set(2,19,2)", "VPA.Get(9)", "KS.Set(u1,c8,00 03)"
// or "sleep(2)" (the pauses, through the operations table); answers come from the fakes' tables.
#pragma once

#include <windows.h>
// windows.h first.
#include <dshow.h>
#include <ks.h>
#include <ksproxy.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "win_uvc_ops.h"
#include "win_uvc_xu.h"
#include "win_vidcap.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Stands in for a camera's control interfaces without hardware: the camera control, amplifier and
// kernel-streaming fakes write each property call to one shared CallLog, then answer from their
// own tables. FakeDeviceFilter's QueryInterface is the way in; the code under test reaches the
// other fakes from there, or the amplifier through the camera control. RecordedPauses sends sleeps
// to the same log, so pauses and calls keep their relative order. The fakes hold plain pointers to
// the log and to one another, so whoever builds them must keep those objects alive as long as they
// are used.
struct CallLog {
  std::vector<std::string> calls;
  void add(const std::string& s) { calls.push_back(s); }
  std::string joined() const {
    std::string out;
    // The separator depends on what is already in the string, so an empty log gives "", which is
    // what tests compare with to show that no call was made.
    for (const std::string& c : calls) out += (out.empty() ? "" : " ") + c;
    return out;
  }
  void clear() { calls.clear(); }
};

// Text beyond 159 characters is cut off silently, so a longer expected sequence has to be joined
// from several pieces. The format attribute makes the compiler check the arguments, hence the
// casts to long for %ld at the callers.
__attribute__((format(printf, 1, 2))) inline std::string fmt(const char* f, ...) {
  char b[160];
  va_list args;
  va_start(args, f);
  std::vsnprintf(b, sizeof b, f, args);
  va_end(args);
  return b;
}

// Property answers of the camera control and the amplifier: value and range per property; a property in
// `failing` answers E_FAIL.
struct PropertyTable {
  // A property without an entry reads as 0, because Get looks it up with operator[], which also
  // adds it.
  std::map<long, long> values;
  struct Range {
    long min, max, step, def, caps;
  };
  // Without an entry here GetRange answers E_FAIL, while Get and Set on the same property still
  // succeed.
  std::map<long, Range> ranges;
  std::set<long> failing;
};

// Counts references but never deletes, so a fake can be a plain member of a test structure and
// outlive any number of Release calls. The count starts at 1 for that owner.
template <class Interface>
class FakeUnknown : public Interface {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  ULONG refs = 1;
};

class FakeVideoProcAmp : public FakeUnknown<IAMVideoProcAmp> {
 public:
  FakeVideoProcAmp(CallLog* l, const char* n) : log(l), name(n) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE GetRange(long p, long* min, long* max, long* step, long* def, long* caps) override {
    // Logged before the failure check, so a refused call still shows in the log; the same order
    // holds in Set and Get.
    log->add(name + fmt(".GetRange(%ld)", p));
    auto it = table.ranges.find(p);
    // The five outputs stay untouched on failure, so a caller that ignores the result sees its own
    // initial values.
    if (table.failing.count(p) || it == table.ranges.end()) return E_FAIL;
    *min = it->second.min, *max = it->second.max, *step = it->second.step, *def = it->second.def, *caps = it->second.caps;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Set(long p, long v, long flags) override {
    log->add(name + fmt(".Set(%ld,%ld,%ld)", p, v, flags));
    if (table.failing.count(p)) return E_FAIL;
    // The flags are logged but not kept; Get reports 2, the manual flag, whatever was passed here.
    table.values[p] = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Get(long p, long* v, long* flags) override {
    log->add(name + fmt(".Get(%ld)", p));
    if (table.failing.count(p)) return E_FAIL;
    *v = table.values[p];
    *flags = 2;
    return S_OK;
  }
  CallLog* log;
  std::string name;
  PropertyTable table;
};

class FakeCameraControl : public FakeUnknown<IAMCameraControl> {
 public:
  // With a null amplifier the query below refuses the interface, as for a camera control that does
  // not offer it.
  FakeCameraControl(CallLog* l, IAMVideoProcAmp* v) : log(l), vpa(v) {}
  // The camera control of the maker's firmware also answers for the amplifier (queried afresh each time).
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (IsEqualIID(iid, IID_IAMVideoProcAmp) && vpa) {
      log->add("CC.QueryVPA");
      // The caller receives a reference of its own and has to release it, as COM requires of
      // QueryInterface.
      vpa->AddRef();
      *out = vpa;
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE GetRange(long p, long* min, long* max, long* step, long* def, long* caps) override {
    log->add(fmt("CC.GetRange(%ld)", p));
    auto it = table.ranges.find(p);
    if (table.failing.count(p) || it == table.ranges.end()) return E_FAIL;
    *min = it->second.min, *max = it->second.max, *step = it->second.step, *def = it->second.def, *caps = it->second.caps;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Set(long p, long v, long flags) override {
    log->add(fmt("CC.Set(%ld,%ld,%ld)", p, v, flags));
    if (table.failing.count(p)) return E_FAIL;
    table.values[p] = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Get(long p, long* v, long* flags) override {
    log->add(fmt("CC.Get(%ld)", p));
    if (table.failing.count(p)) return E_FAIL;
    *v = table.values[p];
    *flags = 2;
    return S_OK;
  }
  CallLog* log;
  // Held without a reference, so the amplifier must outlive this object.
  IAMVideoProcAmp* vpa;
  PropertyTable table;
};

// The kernel-streaming control: the KSP_NODE of every request as it came, and its data.
class FakeKsControl : public FakeUnknown<IKsControl> {
 public:
  explicit FakeKsControl(CallLog* l) : log(l) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength,
                                        ULONG* returned) override {
    // Copies exactly the bytes the caller declared, since its request structure may be gone when a
    // test looks at it.
    std::vector<uint8_t> raw(reinterpret_cast<uint8_t*>(property), reinterpret_cast<uint8_t*>(property) + length);
    requests.push_back(raw);
    // NodeId lies behind the plain KSPROPERTY part, so the caller must send a full KSP_NODE; a
    // shorter request would be read past its end.
    const auto* node = reinterpret_cast<const KSP_NODE*>(property);
    // A property set other than the two extension units' is logged as u0 instead of being refused.
    const int unit = IsEqualGUID(node->Property.Set, kXuUnit1) ? 1 : IsEqualGUID(node->Property.Set, kXuUnit2) ? 2 : 0;
    // Tests the one bit, because the flags also carry others: 0x10000002 is a set request with the
    // topology bit.
    const bool set = (node->Property.Flags & KSPROPERTY_TYPE_SET) != 0;
    std::string text = fmt(set ? "KS.Set(u%d,c%ld,n%ld," : "KS.Get(u%d,c%ld,n%ld,", unit,
                           static_cast<long>(node->Property.Id), static_cast<long>(node->NodeId));
    auto* bytes = static_cast<uint8_t*>(data);
    // The key is unit and control; the node is logged but does not separate stored values. A first
    // read creates an empty entry.
    std::vector<uint8_t>& stored = controls[{unit, node->Property.Id}];
    if (set) {
      stored.assign(bytes, bytes + dataLength);
      // Bytes appear in memory order, so the 16-bit value 50 shows as "32 00".
      for (ULONG i = 0; i < dataLength; ++i) text += fmt(i ? " %02x" : "%02x", bytes[i]);
      if (returned) *returned = 0;
    } else {
      text += fmt("%ld", static_cast<long>(dataLength));
      ULONG n = 0;
      // Copies no more than is stored. A control holding 2 bytes and read with length 6 fills 2,
      // and the other 4 keep what the caller had there.
      for (; n < dataLength && n < stored.size(); ++n) bytes[n] = stored[n];
      if (returned) *returned = shortAnswers.count({unit, node->Property.Id}) ? n - 1 : dataLength;
    }
    log->add(text + ")");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD, ULONG, LPVOID, ULONG, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE KsEvent(PKSEVENT, ULONG, LPVOID, ULONG, ULONG*) override { return E_NOTIMPL; }
  CallLog* log;
  std::map<std::pair<int, ULONG>, std::vector<uint8_t>> controls;  // what each control holds
  std::set<std::pair<int, ULONG>> shortAnswers;                    // reads that come back one byte short
  std::vector<std::vector<uint8_t>> requests;                      // every KSP_NODE as sent
};

class FakeTopology : public FakeUnknown<IKsTopologyInfo> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE get_NumCategories(DWORD* n) override { return *n = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE get_Category(DWORD, GUID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NumConnections(DWORD* n) override { return *n = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE get_ConnectionInfo(DWORD, KSTOPOLOGY_CONNECTION*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NodeName(DWORD, WCHAR*, DWORD, DWORD*) override { return E_NOTIMPL; }
  // A node's number is its index in types, so the order in which a test fills the vector decides
  // the node ids.
  HRESULT STDMETHODCALLTYPE get_NumNodes(DWORD* n) override {
    *n = static_cast<DWORD>(types.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NodeType(DWORD node, GUID* type) override {
    if (node >= types.size()) return E_INVALIDARG;
    ++typeQueries;
    *type = types[node];
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateNodeInstance(DWORD, REFIID, void**) override { return E_NOTIMPL; }
  std::vector<GUID> types;
  int typeQueries = 0;
};

// A device filter that only hands out its control interfaces.
class FakeDeviceFilter : public FakeUnknown<IBaseFilter> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // Going through IUnknown keeps the address valid for the requested interface, because each
    // fake inherits from its interface alone. A second base class could break that.
    IUnknown* u = nullptr;
    if (IsEqualIID(iid, IID_IAMCameraControl)) u = cc;
    if (IsEqualIID(iid, IID_IAMVideoProcAmp)) u = vpa;
    if (IsEqualIID(iid, kIID_IKsTopologyInfo)) u = topology;
    if (IsEqualIID(iid, IID_IKsControl)) u = ks;
    *out = u;
    // An interface whose pointer was left null is refused just like an unknown one, so a test can
    // take a control away by not setting it.
    if (!u) return E_NOINTERFACE;
    u->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Pause() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR, IPin**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }
  IUnknown* cc = nullptr;
  IUnknown* vpa = nullptr;
  IUnknown* topology = nullptr;
  IUnknown* ks = nullptr;
};

#pragma GCC diagnostic pop

// The pauses go into the log instead of sleeping; the table is restored when the scope ends.
class RecordedPauses {
 public:
  // Copies the whole operations table first, so the destructor can put back every entry and not
  // just Sleep. Nested instances must therefore end in reverse order of creation.
  explicit RecordedPauses(CallLog* log) : saved(winUvcOps()) {
    current = log;
    // The lambda captures nothing and finds its log through the static pointer.
    winUvcOps().Sleep = [](DWORD ms) { current->add(fmt("sleep(%ld)", static_cast<long>(ms))); };
  }
  ~RecordedPauses() {
    winUvcOps() = saved;
    current = nullptr;
  }
  RecordedPauses(const RecordedPauses&) = delete;
  RecordedPauses& operator=(const RecordedPauses&) = delete;

 private:
  WinUvcOps saved;
  // One pointer for all instances: with several alive, pauses go to the newest one's log, and
  // after any of them ends it is null. Finish the pausing calls of one before creating the next.
  static inline CallLog* current = nullptr;
};
