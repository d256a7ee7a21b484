// The camera's device node in the Windows device tree (Configuration
// Manager): re-plugging a camera and describing the chain of nodes from it up
// to the ACPI root.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace brivo::win {

// Configuration Manager result -> HRESULT.
int32_t CfgRetToHresult(uint32_t cr);

// The camera's node: a WinUSB id matches the node whose instance id is the
// path; a driver id matches the node of vendor 0x0547 and that product id
// whose device object is the one the driver's DOS name points to (that one
// camera, not every camera of the product). 0 when found.
int32_t LocateCameraDevNode(const char* id, std::vector<uint32_t>* nodes);

// Disables and enables the camera's node, then opens the camera once and
// resets it; the number of nodes re-plugged.
int32_t ReplugDevNode(const char* id);

// One line per node from the node's parent up to the first ACPI node.
void DumpDevNodeChain(uint32_t node, std::vector<std::u16string>* lines);

// Capacities of the caller's strings for the export (it passes none): room
// for the longest line (about 1170 characters) and for a deep hub chain.
inline constexpr uint32_t kDumpLineCapacity = 1280;
inline constexpr uint32_t kDumpLineCount = 16;

// The chain of the camera's first node into values[0..count), each holding
// capacity characters with the terminator. The number of lines written; when
// a line had to be cut or lines were left out, everything that fits is
// written and the result is 0x8007007A (ERROR_INSUFFICIENT_BUFFER). The
// locate failure when no node is found.
int32_t DumpStack(const char* id, char16_t* const* values, uint32_t count, uint32_t capacity);

}  // namespace brivo::win
