// twaindsm.dll of the direct test: a source manager that only records what
// the data source sends it (MSG_XFERREADY, MSG_CLOSEDSREQ) and from whom.
#include <windows.h>

#include <mutex>
#include <vector>

#include "core/twain.h"

using namespace brivo::twain;

namespace {
struct Sent {
  TW_UINT32 origin, dest, dg;
  TW_UINT16 dat, msg;
};
std::mutex g_lock;  // guards g_sent
std::vector<Sent> g_sent;
}  // namespace

extern "C" __declspec(dllexport) TW_UINT16 BRIVO_TWAIN_CALL DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest,
                                                                     TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                                                     TW_MEMREF) {
  std::lock_guard<std::mutex> l(g_lock);
  g_sent.push_back({origin ? origin->Id : 0xFFFFFFFFu, dest ? dest->Id : 0xFFFFFFFFu, dg, dat, msg});
  return TWRC_SUCCESS;
}

// The i-th message sent (0 when there is none): its message, with the ids
// and the triplet's group and argument.
extern "C" __declspec(dllexport) TW_UINT16 StubDsm_Sent(unsigned i, TW_UINT32* origin, TW_UINT32* dest, TW_UINT32* dg,
                                                        TW_UINT16* dat) {
  std::lock_guard<std::mutex> l(g_lock);
  if (i >= g_sent.size()) return 0;
  *origin = g_sent[i].origin;
  *dest = g_sent[i].dest;
  *dg = g_sent[i].dg;
  *dat = g_sent[i].dat;
  return g_sent[i].msg;
}

extern "C" __declspec(dllexport) unsigned StubDsm_Count() {
  std::lock_guard<std::mutex> l(g_lock);
  return static_cast<unsigned>(g_sent.size());
}
