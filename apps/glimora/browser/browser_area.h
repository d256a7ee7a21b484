// The browser's wiring into the application: its menus, the start-up and exit calls (InitBrowse and the
// browser's stop with its settings), the folders pane's contents, the image-file types and the keys.
#pragma once

#include <string>
#include <vector>

#include "platform/wstr.h"

class CScopeApp;

void RegisterBrowserArea(CScopeApp& app);
// The extensions of every type the image-file library reads, in its table's order.
std::vector<WString> ReadableImageTypes();
// The thumbnail cache's folder: the user's cache folder, the company, the program, "cache".
std::string BrowserCacheFolder(const CScopeApp& app);
