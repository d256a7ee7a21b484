// A network camera's still image: the library hands it over on its own thread, where only a copy is made
// and posted to the main frame; the user-interface thread turns it into a bitmap.
#pragma once

#include <optional>
#include <vector>

#include "brinet/strelnet.h"
#include "image/dib.h"
#include "platform/message.h"

struct NetworkStill {
  StrelnetBitmapHeader header{};
  std::vector<uint8_t> data;
  int type = 0;  // the request's type (0 new window, 1 save as, 2 quick save, 3 quick save and open)
};

// The copy of the library's still: the size it gives, or with 0 the size its header names (the image size,
// else the rows of an uncompressed bitmap); nothing without data, header or size.
std::optional<NetworkStill> CopyNetworkStill(const void* data, int size, const StrelnetBitmapHeader* header, int type);

// The library's callback of a still request (context: the type): the copy is posted to the window that
// SetNetworkStillTarget named, as message 2137 with the still as payload.
void NetworkStillCallback(const void* data, int size, const StrelnetBitmapHeader* header, void* context);
void* NetworkStillContext(int type);
void SetNetworkStillTarget(HWND window);

// The still as a packed bitmap: an uncompressed one as given, a JPEG one decoded; empty for any other
// compression or rows shorter than the header says.
PackedDib NetworkStillDib(const NetworkStill& still);
