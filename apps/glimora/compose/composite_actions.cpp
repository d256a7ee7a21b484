/*
 * Converts between a composite's channels and stored presets, and words a channel's tooltip.
 * Saving collects the visible members in list order; applying writes the entries back by position,
 * so the order of the channels decides which one gets which settings. Applying changes settings
 * only, and the composite bitmap keeps its old pixels until Compose runs again.
 */
#include "compose/composite_actions.h"

#include <algorithm>

namespace compose {

namespace {

bool VisibleMember(const CompositeChannel& c) { return c.member && c.visible; }

}  // namespace

// Hidden channels and images that are not members are left out, so the preset can hold fewer
// entries than the model has channels; with none left there is no preset.
std::optional<CompositePreset> PresetFromChannels(const CompositeModel& model, WStringView name) {
  CompositePreset p;
  p.name = WString(name);
  p.brightness = model.brightness;
  p.contrast = model.contrast;
  p.gamma = model.gamma;
  p.offsetX = model.offsetX;
  p.offsetY = model.offsetY;
  for (const CompositeChannel& c : model.channels)
    if (VisibleMember(c))
      p.channels.push_back({static_cast<int32_t>(c.colour), c.brightness, c.contrast, c.gamma, c.offsetX, c.offsetY,
                            c.background ? 1 : 0, c.autoExposure, c.exposureTime, c.gain, c.dyeName});
  if (p.channels.empty()) return std::nullopt;
  return p;
}

bool CanSavePreset(const CompositeModel& model, size_t presetCount, bool exposureCapable) {
  if (presetCount >= kMaxCompositePresets) return false;
  bool any = false;
  for (const CompositeChannel& c : model.channels) {
    if (!VisibleMember(c)) continue;
    // A pending channel has no taken frame yet, so where exposure is stored with the preset it
    // blocks saving. Hidden channels do not.
    if (exposureCapable && c.pending) return false;
    any = true;
  }
  return any;
}

bool CanApplyPreset(const CompositeModel& model, const CompositePreset& preset, bool live) {
  // For stills every offered image counts, member or not: a preset of 2 channels fits a model with
  // 2 images, not one with 3. Live channels are resized to fit instead.
  return live || model.channels.size() == preset.channels.size();
}

bool ApplyPreset(CompositeModel& model, const CompositePreset& preset, bool live) {
  // Checked before anything is written, so a refusal leaves the model untouched, and the indexing
  // by preset position below stays in range.
  if (!CanApplyPreset(model, preset, live)) return false;
  if (live) {
    // Frames already taken are dropped and every channel waits to be taken again under the
    // preset's settings.
    for (CompositeChannel& c : model.channels) {
      c.frame = {};
      c.pending = true;
    }
    model.channels.resize(preset.channels.size());
    // Repeated after the resize because channels added by it start out neither pending nor
    // members.
    for (CompositeChannel& c : model.channels) c.pending = c.member = c.visible = true;
  }
  model.brightness = preset.brightness;
  model.contrast = preset.contrast;
  model.gamma = preset.gamma;
  model.offsetX = preset.offsetX;
  model.offsetY = preset.offsetY;
  for (size_t i = 0; i < preset.channels.size(); ++i) {
    const CompositePresetChannel& p = preset.channels[i];
    CompositeChannel& c = model.channels[i];
    c.background = p.background != 0;
    // A background channel is forced to white whatever colour was stored; otherwise the mask drops
    // the top byte, leaving the 24 colour bits.
    c.colour = c.background ? kWhite : static_cast<uint32_t>(p.colour) & kWhite;
    c.brightness = p.brightness;
    c.contrast = p.contrast;
    c.gamma = p.gamma;
    c.offsetX = p.offsetX;
    c.offsetY = p.offsetY;
    c.autoExposure = p.autoExposure;
    c.exposureTime = p.exposureTime;
    c.gain = p.gain;
    c.dyeName = p.dyeName.substr(0, kDyeNameLength);
    // In a still composite this also turns images that were only offered into members.
    c.member = c.visible = true;
  }
  return true;
}

// The channel's own dye name wins over the one looked up by colour. Colour 0x00FF00 with dye FITC
// gives the colour label with "0, 255, 0", then the dye label with "FITC".
WString ChannelTip(const CompositeChannel& c, bool live, bool exposureCapable, const std::map<uint32_t, WString>& dyes,
                   const std::function<WString(const char*)>& text, WStringView time) {
  WString dye = c.dyeName;
  if (dye.empty()) {
    const auto found = dyes.find(c.colour & kWhite);
    if (found != dyes.end()) dye = found->second;
  }
  const bool exposure = live && exposureCapable;
  const bool complete = exposure && IsExposureComplete(c);
  // On a live camera with exposure control, a channel with neither a dye nor complete exposure
  // gets no tip, not even its colour.
  if (exposure && dye.empty() && !complete) return {};
  const auto number = [](uint32_t v) { return Utf8ToW(std::to_string(v)); };
  WString tip = text("ids_color") + u": " + number(c.colour & 0xFF) + u", " + number(c.colour >> 8 & 0xFF) + u", " +
                number(c.colour >> 16 & 0xFF);
  if (!dye.empty()) tip += u"; " + text("ids_dye") + u": " + dye;
  if (complete) {
    // Complete automatic exposure has time and gain 0, so only the mode is named; manual shows the
    // caller's ready-made time text and the gain.
    if (c.autoExposure) tip += u"; " + text("ids_autoe");
    else
      tip += u"; " + text("ids_expti") + u": " + WString(time) + u"; " + text("ids_gain") + u": " +
             number(static_cast<uint32_t>(c.gain));
  }
  return tip;
}

}  // namespace compose
