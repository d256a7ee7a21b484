// What the composite dialog's preset commands do to its channels: a preset taken from the visible members,
// a preset applied in still or live mode, and when saving and applying are offered.
#pragma once

#include <functional>
#include <map>
#include <optional>

#include "compose/composite.h"
#include "compose/composite_presets.h"

namespace compose {

// The dye name a channel holds (201 characters).
constexpr size_t kDyeNameLength = 201;

// The All values and the visible members in array order; nothing when no channel qualifies.
std::optional<CompositePreset> PresetFromChannels(const CompositeModel& model, WStringView name);
// Saving is offered below 32 presets with at least one visible member and, on a camera whose exposure can
// be set, no visible member still pending.
bool CanSavePreset(const CompositeModel& model, size_t presetCount, bool exposureCapable);
// A still preset applies only to as many loaded images as it has channels; a live one always.
bool CanApplyPreset(const CompositeModel& model, const CompositePreset& preset, bool live);
// Live: every channel's frame is dropped and the channels become the preset's, all pending. Still: the
// loaded images in their order take the preset's channels and become visible members. False (nothing
// changed) when the preset does not apply.
bool ApplyPreset(CompositeModel& model, const CompositePreset& preset, bool live);

// The tooltip of a channel's row: its colour, its dye (the stored name, else the dye map's for its colour)
// and, live on a camera whose exposure can be set, its complete exposure settings. `text` gives a key's
// translation, `time` the formatted exposure time. Empty for a live channel on such a camera with neither a
// dye nor complete settings.
WString ChannelTip(const CompositeChannel& c, bool live, bool exposureCapable, const std::map<uint32_t, WString>& dyes,
                   const std::function<WString(const char*)>& text, WStringView time);

}  // namespace compose
