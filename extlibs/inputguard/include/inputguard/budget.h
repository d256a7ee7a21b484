// The memory budget of opening outside data (an image file, a template): what one opening may take in all,
// the decoded data and the copies the program keeps of it together. It is a quarter of the physical memory,
// or of the memory the process's control group allows when that is less; a reader refuses what does not fit
// before it allocates anything for it.
#pragma once

#include <cstdint>
#include <string>

namespace inputguard {

// The most pixels an image may have in either program, whatever the memory.
constexpr uint64_t kMaxImagePixels = uint64_t{1} << 29;

// The budget in bytes.
uint64_t MemoryBudget();
// Tests put their own figure in place; 0 gives the machine's back.
void SetMemoryBudgetForTesting(uint64_t bytes);

// Whether an image of width × height pixels fits the pixel limit, and `bytes` (what opening it takes in all)
// the budget.
bool ImageFits(uint64_t width, uint64_t height, uint64_t bytes);
// Why it does not (ASCII): "the image of 23170 x 23170 pixels needs 3.2 GB to open, more than the 2.0 GB allowed (a
// quarter of this computer's memory)", or the pixel limit.
std::string ImageTooLargeText(uint64_t width, uint64_t height, uint64_t bytes);
// A size for people: "512 KB", "3.2 GB".
std::string ByteSizeText(uint64_t bytes);

}  // namespace inputguard
