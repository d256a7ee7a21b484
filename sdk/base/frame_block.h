// Frame-sized blocks taken straight from the system and given back on free.
// From the heap they stay in the allocator's pools after a camera closes: small
// allocations made meanwhile split the freed blocks, so each reopen takes fresh
// memory and a program that reopens a camera keeps growing.
#pragma once
#include <cstddef>

namespace brivo {

// Zero-filled, aligned to 4096 bytes; nullptr when the memory cannot be had.
void* AllocFrameBlock(size_t bytes);
// Takes nullptr; only for blocks from AllocFrameBlock.
void FreeFrameBlock(void* block);

}  // namespace brivo
