// What a program asks of the system's idle timers while it shows or records live video: neither the system
// nor the display may sleep, and the screen saver's idle time starts again with a mouse move of nothing.
#pragma once

#include <cstdint>

using EXECUTION_STATE = uint32_t;
constexpr EXECUTION_STATE ES_SYSTEM_REQUIRED = 0x1, ES_DISPLAY_REQUIRED = 0x2, ES_AWAYMODE_REQUIRED = 0x40,
                          ES_CONTINUOUS = 0x80000000u;

// The state in force from now on (with ES_CONTINUOUS) or once; the previous state, 0 when refused. This
// system has no away mode: a request for it is refused.
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags);
// The continuous state asked last (ES_CONTINUOUS alone: nothing required).
EXECUTION_STATE CurrentExecutionState();
// One relative move of the mouse by (dx, dy); the moves made so far.
void NudgeMouse(int dx, int dy);
uint64_t MouseNudges();
