// What the filter dialogs and commands decide without a widget: the argument forms the library is given,
// which images each command takes, and the text a library result shows.
#pragma once

#include <cstdint>

namespace filters {

// Non-local means windows: the position made odd (below 1 gives 1, an even position grows by 1).
int NlmWindow(int position);
// BM3D: the template is the smallest power of two above the position (2 for positions below 2); the search
// window is the position when it exceeds the template, else the template + 1.
int Bm3dTemplate(int position);
int Bm3dSearch(int position, int templateValue);
// Local colour correction: the library's level for a strength.
inline int LlcLevel(int strength) { return 101 - strength; }
// The edge-preserving filter's kind: 1 recursive, 2 normalised convolution.
inline int SmoothKind(bool recursive) { return recursive ? 1 : 2; }

// What a command does with the view's image before its dialog or call.
enum class Admit { kTake, kNothing, kUnsupported };
// Which images a command takes (command id).
Admit AdmitImage(unsigned command, const void* dib);

// The text key a library result shows (nullptr: nothing); -2 "ids_memory", other negatives "ids_actionfailed".
const char* FilterErrorKey(int result);

}  // namespace filters
