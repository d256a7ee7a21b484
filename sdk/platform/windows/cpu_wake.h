// CPU wake threads: while a camera streams, up to 4 idle-priority threads keep
// the processors out of deep sleep, yielding whenever the machine is at least
// 20 % busy. They start with the first registered camera and end with the
// last; nothing waits for them under the loader lock.
#pragma once
#include <cstdint>

namespace brivo::win {

// register_cpu_latency: on for a starting camera, off for a stopping one.
void RegisterCpuLatency(bool on);
// Wake threads running now (started and not yet ended).
int RunningWakeThreads();
// The load over a ring of GetSystemTimes samples: busy percent of
// (kernel + user - idle) / (kernel + user) between oldest and newest.
uint64_t BusyPercent(uint64_t kernel0, uint64_t user0, uint64_t idle0, uint64_t kernel1, uint64_t user1,
                     uint64_t idle1);
// Process detach: the count goes to 0, the threads end by themselves.
void ReleaseWakeThreadsAtDetach();

}  // namespace brivo::win
