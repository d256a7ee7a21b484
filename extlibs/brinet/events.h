// The one event callback of the process (Strelnet_Init).
#pragma once

#include "brinet/strelnet.h"

namespace brinet {

void SetEventCallback(StrelnetEventCallback cb, void* ctx);
// Calls the callback, if any, on the calling thread; ctx null: the Init context.
void EmitEvent(unsigned event, unsigned value, void* ctx, StrelnetEventExtra* extra);

}  // namespace brinet
