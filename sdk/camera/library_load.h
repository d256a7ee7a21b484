// The library's load and unload steps: load-time tables, processor features,
// the log file, the kernels' log sink and the catalogue.
#pragma once

namespace brivo {

// Runs once when the library is loaded: load-time tables, InitDll, catalogue.
void LibraryLoad();
// Runs once when the library is unloaded: stops the hot-plug watcher.
void LibraryUnload();
void InitDll();

}  // namespace brivo
