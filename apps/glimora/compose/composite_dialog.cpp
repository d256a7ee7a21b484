/*
 * Commands here change the shared model and then ask for a new composition; only ResetAll blackens
 * the composite instead. Rows and sources are derived from the channels on each call, so
 * `selected` and `sourceIndex` are list positions that have to be corrected whenever channels
 * join, leave or move. Live, a worker uses the same model: channels are written through Change,
 * under its lock, the next pending channel is chosen where that may have changed, and Recompose
 * only sends a request. Still, Recompose composes at once and publishes. SourceImagesList edits
 * its own list of positions, which SetSourceImages then takes over.
 */
#include "compose/composite_dialog.h"

#include "compose/composite_actions.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace compose {

namespace {

// 50 is neutral for all three adjustments. The name, image and dye name stay, so AddOffer proposes
// the earlier dye when the image is added again.
void ResetChannel(CompositeChannel& c) {
  c.brightness = c.contrast = c.gamma = 50;
  c.member = c.background = false;
  c.visible = true;
  c.offsetX = c.offsetY = 0;
  c.colour = kWhite;
}

WString Number(int32_t v) { return Utf8ToW(std::to_string(v)); }

// The pixels of one channel before any adjustment: a taken live frame first, nothing for a pending
// channel without one, otherwise the loaded image.
const void* OwnImage(const CompositeChannel& c) { return c.frame ? c.frame.get() : c.pending ? nullptr : c.image; }

}  // namespace

// The width of three is a minimum: -2 gives "X: -2", 1234 gives "X:1234". Even the longest 32-bit
// value fits the buffer.
WString OffsetText(char axis, int32_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%c:%3d", axis, static_cast<int>(value));
  return Utf8ToW(text);
}

CompositeDialog::CompositeDialog(CompositeModel& model, LiveComposite* live, Host host)
    : model_(model), live_(live), host_(std::move(host)) {}

std::vector<size_t> CompositeDialog::Rows() const {
  std::vector<size_t> rows;
  for (size_t i = 0; i < model_.channels.size(); ++i)
    if (live_ || model_.channels[i].member) rows.push_back(i);
  return rows;
}

std::vector<size_t> CompositeDialog::Sources() const {
  std::vector<size_t> sources;
  if (live_) return sources;
  for (size_t i = 0; i < model_.channels.size(); ++i)
    if (!model_.channels[i].member) sources.push_back(i);
  return sources;
}

// `selected` counts rows, not channels: with only channel 2 a member, row 0 is channel 2. A
// selection outside the list yields null, which callers treat as nothing selected.
const CompositeChannel* CompositeDialog::SelectedChannel() const {
  const std::vector<size_t> rows = Rows();
  if (selected < 0 || static_cast<size_t>(selected) >= rows.size()) return nullptr;
  return &model_.channels[rows[static_cast<size_t>(selected)]];
}

// Casting const away is allowed because model_ refers to a non-const model.
CompositeChannel* CompositeDialog::SelectedChannel() {
  return const_cast<CompositeChannel*>(std::as_const(*this).SelectedChannel());
}

CompositeControls CompositeDialog::Controls() const {
  CompositeControls s;
  // Collected in a lambda so that the same code runs under the lock when live and directly when
  // still.
  const auto fill = [&] {
    const bool rows = !Rows().empty();
    const CompositeChannel* sel = SelectedChannel();
    const bool anyPending =
        std::any_of(model_.channels.begin(), model_.channels.end(), [](const auto& c) { return c.pending; });
    s.sources = !Sources().empty();
    s.add = live_ ? anyPending : s.sources;
    // Live, a dye can be chosen at any time, since Dye adds a channel when none is pending. Still,
    // the background is excluded because it stays white.
    s.dye = live_ || (sel && !sel->background);
    s.resetAll = !live_ && rows;
    s.remove = live_ ? rows : sel != nullptr;
    // The All values need only one row to act on; in Selected mode a row must be selected too.
    s.offsets = s.sliders = s.reset = rows && (mode == kAll || sel);
    // Live, rows alone are not enough for a best fit, as pending channels have no pixels: it takes
    // the selected channel's frame or, for All, one visible channel with a frame.
    if (!live_) s.bestFit = s.offsets;
    else if (mode == kSelected)
      s.bestFit = sel && sel->frame;
    else
      s.bestFit = std::any_of(model_.channels.begin(), model_.channels.end(),
                              [](const auto& c) { return c.visible && !!c.frame; });
    int32_t x = 0, y = 0;
    int b = 50, c = 50, g = 50;
    if (rows && mode == kAll) {
      x = model_.offsetX, y = model_.offsetY, b = model_.brightness, c = model_.contrast, g = model_.gamma;
    } else if (rows && sel) {
      x = sel->offsetX, y = sel->offsetY, b = sel->brightness, c = sel->contrast, g = sel->gamma;
    } else {
      // Without values the other three texts stay empty and the sliders keep their middle position
      // of 50.
      s.x = u"X:";
      s.y = u"Y:";
      return;
    }
    s.x = OffsetText('X', x);
    s.y = OffsetText('Y', y);
    s.b = Number(b), s.c = Number(c), s.g = Number(g);
    // The sliders run the other way round: a value of 70 stands at position 30. SetSlider reverses
    // this.
    s.bPos = 100 - b, s.cPos = 100 - c, s.gPos = 100 - g;
  };
  if (live_) live_->Locked([&](CompositeModel&) { fill(); });
  else
    fill();
  return s;
}

WString CompositeDialog::RowText(size_t row, WStringView yes) const {
  const std::vector<size_t> rows = Rows();
  if (row >= rows.size()) return {};
  const CompositeChannel& c = model_.channels[rows[row]];
  if (!live_) return c.name;
  if (!c.pending) return WString(yes);
  // Only the first pending channel is marked, so one taken and two pending channels read `yes`,
  // "*" and empty.
  for (size_t i = 0; i < rows[row]; ++i)
    if (model_.channels[i].pending) return {};
  return u"*";
}

std::optional<ColourOffer> CompositeDialog::AddOffer() const {
  const std::vector<size_t> sources = Sources();
  if (live_ || sourceIndex < 0 || static_cast<size_t>(sourceIndex) >= sources.size()) return std::nullopt;
  const CompositeChannel& c = model_.channels[sources[static_cast<size_t>(sourceIndex)]];
  ColourOffer offer;
  offer.initial = {c.colour, c.dyeName, false};
  offer.backgroundChoice = true;
  offer.backgroundAllowed =
      std::none_of(model_.channels.begin(), model_.channels.end(), [](const auto& ch) { return ch.background; });
  return offer;
}

// Does nothing without a valid source. The choice replaces the dye name and colour, and the
// adjustments start neutral whatever they were before.
void CompositeDialog::AddStill(const ColourChoice& choice) {
  const std::vector<size_t> sources = Sources();
  if (live_ || sourceIndex < 0 || static_cast<size_t>(sourceIndex) >= sources.size()) return;
  CompositeChannel& c = model_.channels[sources[static_cast<size_t>(sourceIndex)]];
  // Checked again here, not only in AddOffer, so that a second background cannot arise whatever
  // choice is passed in; it becomes an ordinary channel.
  const bool backgroundTaken =
      std::any_of(model_.channels.begin(), model_.channels.end(), [](const auto& ch) { return ch.background; });
  c.member = c.visible = true;
  c.background = choice.background && !backgroundTaken;
  c.colour = c.background ? kWhite : choice.colour & kWhite;
  c.offsetX = c.offsetY = 0;
  c.brightness = c.contrast = c.gamma = 50;
  c.dyeName = choice.dyeName;
  // `sources` still counts the image just added, so the last valid index is its size minus 2. With
  // three sources and index 2 this gives 1; with one source, max turns -1 into 0.
  sourceIndex = std::max(0, std::min(sourceIndex, static_cast<int>(sources.size()) - 2));
  Recompose();
}

// Makes the next pending channel the current one and restores its stored exposure on the camera. A
// negative position means no channel is pending; incomplete settings are not sent.
void CompositeDialog::NextLiveSlot() {
  const int next = live_->SelectNextLiveSlot();
  if (next < 0 || !exposureCapable || !applyExposure) return;
  const CompositeChannel& c = model_.channels[static_cast<size_t>(next)];
  if (IsExposureComplete(c) && host_.applyExposure) host_.applyExposure(c);
}

void CompositeDialog::AddLive() {
  if (!live_) return;
  const auto pending =
      std::find_if(model_.channels.begin(), model_.channels.end(), [](const auto& c) { return c.pending; });
  if (pending == model_.channels.end()) return;
  int32_t autoExposure = 0, time = 0, gain = 0;
  if (exposureCapable && !(host_.readExposure && host_.readExposure(autoExposure, time, gain)))
    autoExposure = gain = 0;  // incomplete, so never restored
  const int64_t colour = live_->currentLiveColour();
  Change([&] {
    // The channel gets a copy of its own, as liveFrame remains the model's. Without a frame the
    // lambda returns early and the channel stays pending.
    PackedDib frame = PackedDib::CopyOf(model_.liveFrame.get());
    if (!frame) return;
    // A negative colour means the video is not tinted; the channel then keeps the colour it was
    // planned with.
    if (colour >= 0) pending->colour = static_cast<uint32_t>(colour);
    if (exposureCapable) pending->autoExposure = autoExposure, pending->exposureTime = time, pending->gain = gain;
    pending->frame = std::move(frame);
    pending->pending = false;
  });
  // Has to follow the change: the channel just taken is no longer pending, so the next one can be
  // found.
  NextLiveSlot();
  Recompose();
}

void CompositeDialog::DeleteStill() {
  CompositeChannel* c = SelectedChannel();
  if (live_ || !c) return;
  c->brightness = c->contrast = c->gamma = 50;
  c->colour = kWhite;
  c->background = c->member = false;
  c->visible = true;
  // Sources is read after the channel has left the composite and already includes it, hence minus
  // 1 here where AddStill subtracts 2.
  sourceIndex = std::max(0, std::min(sourceIndex, static_cast<int>(Sources().size()) - 1));
  selected = -1;
  Recompose();
}

bool CompositeDialog::LiveDeleteEnabled(LiveDelete what) const {
  switch (what) {
    case LiveDelete::kImage:
    case LiveDelete::kItem: return SelectedChannel() != nullptr;
    case LiveDelete::kAllImages:
      return std::any_of(model_.channels.begin(), model_.channels.end(), [](const auto& c) { return !!c.frame; });
    case LiveDelete::kAllItems: return !model_.channels.empty();
  }
  return false;
}

// Deleting an image keeps the channel with its colour, dye and exposure, ready to be taken again;
// deleting an item removes the channel itself.
void CompositeDialog::DeleteLive(LiveDelete what) {
  if (!live_ || !LiveDeleteEnabled(what)) return;
  const size_t at = selected >= 0 ? Rows()[static_cast<size_t>(std::max(selected, 0))] : 0;
  Change([&] {
    switch (what) {
      case LiveDelete::kImage:
        model_.channels[at].frame = {};
        model_.channels[at].pending = true;
        break;
      case LiveDelete::kItem: model_.channels.erase(model_.channels.begin() + static_cast<ptrdiff_t>(at)); break;
      case LiveDelete::kAllImages:
        for (CompositeChannel& c : model_.channels) c.frame = {}, c.pending = true;
        break;
      case LiveDelete::kAllItems: model_.channels.clear(); break;
    }
  });
  // Erasing shifts the later rows up, so the old selection would point at another channel.
  // Deleting images moves no row and keeps it.
  if (what == LiveDelete::kItem || what == LiveDelete::kAllItems) selected = -1;
  if (what == LiveDelete::kAllItems) live_->SelectNextLiveSlot();  // no channel: the video goes untinted
  else
    NextLiveSlot();
  Recompose();
}

std::optional<ColourOffer> CompositeDialog::DyeOffer() const {
  ColourOffer offer;
  if (!live_) {
    const CompositeChannel* c = SelectedChannel();
    if (!c || c->background) return std::nullopt;
    offer.initial = {c->colour, c->dyeName, false};
    return offer;
  }
  const auto pending =
      std::find_if(model_.channels.begin(), model_.channels.end(), [](const auto& c) { return c.pending; });
  const bool hasPending = pending != model_.channels.end();
  const int64_t colour = live_->currentLiveColour();
  offer.initial.colour = colour < 0 ? kWhite : static_cast<uint32_t>(colour);
  // With several pending channels the first one is offered, the same one Dye will change.
  if (hasPending) offer.initial.dyeName = pending->dyeName, offer.initial.background = pending->background;
  offer.backgroundChoice = true;
  // The pending channel may keep the background flag it already holds; otherwise no channel may
  // have it.
  offer.backgroundAllowed =
      (hasPending && pending->background) ||
      std::none_of(model_.channels.begin(), model_.channels.end(), [](const auto& c) { return c.background; });
  return offer;
}

void CompositeDialog::Dye(const ColourChoice& choice) {
  if (!live_) {
    CompositeChannel* c = SelectedChannel();
    if (!c || c->background) return;
    c->colour = choice.colour & kWhite;  // the stored dye name stays
    Recompose();
    return;
  }
  const std::optional<ColourOffer> offer = DyeOffer();
  const bool background = choice.background && offer && offer->backgroundAllowed;
  const uint32_t colour = background ? kWhite : choice.colour & kWhite;
  Change([&] {
    const auto pending =
        std::find_if(model_.channels.begin(), model_.channels.end(), [](const auto& c) { return c.pending; });
    // Nothing pending: the choice plans a new channel at the end. Otherwise it replaces the plan
    // of the first pending one, so two choices in a row leave a single pending channel.
    if (pending == model_.channels.end()) {
      CompositeChannel c;
      c.member = c.visible = c.pending = true;
      c.colour = colour;
      c.background = background;
      c.dyeName = choice.dyeName;
      model_.channels.push_back(std::move(c));
    } else {
      pending->background = background;
      pending->colour = colour;
      pending->dyeName = choice.dyeName;
    }
  });
  // Called directly rather than through NextLiveSlot: the new colour takes effect, but no stored
  // exposure is sent to the camera.
  live_->SelectNextLiveSlot();
  Recompose();
}

void CompositeDialog::ToggleVisible(size_t row) {
  const std::vector<size_t> rows = Rows();
  if (row >= rows.size()) return;
  Change([&] { model_.channels[rows[row]].visible = !model_.channels[rows[row]].visible; });
  Recompose();
}

void CompositeDialog::Move(int dx, int dy) {
  // The lambda dereferences the selected channel, so Selected mode without a selection has to end
  // here.
  if (mode == kSelected && !SelectedChannel()) return;
  Change([&] {
    int32_t& x = mode == kAll ? model_.offsetX : SelectedChannel()->offsetX;
    int32_t& y = mode == kAll ? model_.offsetY : SelectedChannel()->offsetY;
    x += dx;
    y += dy;
  });
  Recompose();
}

void CompositeDialog::ZeroOffsets() {
  if (mode == kSelected && !SelectedChannel()) return;
  Change([&] {
    if (mode == kAll) model_.offsetX = model_.offsetY = 0;
    else
      SelectedChannel()->offsetX = SelectedChannel()->offsetY = 0;
  });
  Recompose();
}

void CompositeDialog::SetSlider(Slider which, int position) {
  if (mode == kSelected && !SelectedChannel()) return;
  // Position 30 gives 70; 120 is clamped to 100 and gives 0, so values stay within 0 to 100.
  const int value = 100 - std::clamp(position, 0, 100);
  Change([&] {
    CompositeChannel* c = mode == kAll ? nullptr : SelectedChannel();
    int& target = which == Slider::kBrightness ? (c ? c->brightness : model_.brightness)
                  : which == Slider::kContrast ? (c ? c->contrast : model_.contrast)
                                               : (c ? c->gamma : model_.gamma);
    target = value;
  });
  Recompose();
}

void CompositeDialog::BestFit() {
  if (mode == kSelected) {
    CompositeChannel* c = SelectedChannel();
    // Measured on the channel's own image, so its current adjustments do not influence the result.
    const void* image = c ? OwnImage(*c) : nullptr;
    if (!image) return;
    const Bcg fit = ComputeBestFit(image);
    Change([&] { c->brightness = fit.brightness, c->contrast = fit.contrast, c->gamma = fit.gamma; });
    Recompose();
    return;
  }
  if (live_) {
    // The worker measures the unadjusted composite, stores the values and asks for a refresh.
    Change([&] { model_.bestFitPending = true; });
    live_->RequestCompose();
    return;
  }
  // While the flag is set, composing ignores the All values. It is cleared before Recompose, or
  // the fitted values would be ignored in the published composite as well.
  model_.bestFitPending = true;
  model_.Compose();
  const Bcg fit = ComputeBestFit(model_.composite.get());
  model_.brightness = fit.brightness, model_.contrast = fit.contrast, model_.gamma = fit.gamma;
  model_.bestFitPending = false;
  Recompose();
}

void CompositeDialog::ResetAdjustments() {
  if (mode == kSelected && !SelectedChannel()) return;
  Change([&] {
    if (mode == kAll) model_.brightness = model_.contrast = model_.gamma = 50;
    else {
      CompositeChannel* c = SelectedChannel();
      c->brightness = c->contrast = c->gamma = 50;
    }
  });
  Recompose();
}

void CompositeDialog::ResetAll() {
  if (live_) return;
  for (CompositeChannel& c : model_.channels) ResetChannel(c);
  model_.offsetX = model_.offsetY = 0;
  model_.brightness = model_.contrast = model_.gamma = 50;
  model_.bestFitPending = false;
  mode = kSelected;
  sourceIndex = 0;
  selected = -1;
  // Composing is skipped; the existing pixels are zeroed and the main window is told of a reset,
  // not of a new composite.
  if (model_.composite)
    std::fill_n(model_.composite.bits(), static_cast<size_t>(model_.composite.stride()) * model_.height, uint8_t{0});
  if (host_.publish) host_.publish(1);
}

bool CompositeDialog::SetSourceImages(const std::vector<size_t>& order) {
  if (live_ || order.empty()) return false;
  // All positions are checked before anything is changed, so one bad position leaves the model as
  // it was.
  for (size_t i : order)
    if (i >= model_.channels.size()) return false;
  bool differs = order.size() != model_.channels.size();
  // Compared by image pointer: the order 0, 1, 2 over three different images counts as unchanged
  // and keeps the members and their adjustments.
  for (size_t i = 0; !differs && i < order.size(); ++i)
    differs = model_.channels[order[i]].image != model_.channels[i].image;
  if (!differs) return false;
  std::vector<CompositeChannel> edited;
  edited.reserve(order.size());
  for (size_t i : order) {
    const CompositeChannel& from = model_.channels[i];
    // A fresh channel carries over only these four fields; membership, colour and adjustments
    // return to their defaults. The old array is read until the loop ends and replaced only then.
    CompositeChannel c;
    c.name = from.name;
    c.image = from.image;
    c.resolution = from.resolution;
    c.dyeName = from.dyeName;
    edited.push_back(std::move(c));
  }
  model_.channels = std::move(edited);
  sourceIndex = 0;
  selected = -1;
  Recompose();
  return true;
}

bool CompositeDialog::ApplyPreset(const CompositePreset& preset) {
  bool applied = false;
  // The qualified name reaches the free function, which this method would otherwise hide.
  Change([&] { applied = compose::ApplyPreset(model_, preset, live_ != nullptr); });
  if (!applied) return false;
  sourceIndex = 0;
  selected = -1;
  // Live, the preset's channels are all pending, so the first one becomes current, with its
  // exposure if complete.
  if (live_) NextLiveSlot();
  Recompose();
  return true;
}

void CompositeDialog::OnComposed() {
  // Several waiting compositions are taken together and published once; a notice with none waiting
  // publishes nothing.
  if (live_ && live_->TakeResults() > 0 && host_.publish) host_.publish(0);
}

void CompositeDialog::Recompose() {
  if (live_) {
    live_->RequestCompose();
    return;
  }
  // A failed composition is not published.
  if (!model_.Compose()) return;
  if (host_.publish) host_.publish(0);
}

SourceImagesList::SourceImagesList(const std::vector<CompositeChannel>& channels) {
  for (size_t i = 0; i < channels.size(); ++i) {
    order.push_back(i);
    names.push_back(channels[i].name);
  }
}

// Requiring two rows is what keeps Remove from emptying the list.
bool SourceImagesList::ButtonsEnabled() const {
  return order.size() >= 2 && selected >= 0 && static_cast<size_t>(selected) < order.size();
}

// Both arrays move together, so a name always stands beside its own channel position.
void SourceImagesList::Swap(size_t a, size_t b) {
  std::swap(order[a], order[b]);
  std::swap(names[a], names[b]);
}

void SourceImagesList::Up() {
  if (!ButtonsEnabled() || selected == 0) return;
  Swap(static_cast<size_t>(selected), static_cast<size_t>(selected) - 1);
  --selected;
}

void SourceImagesList::Down() {
  if (!ButtonsEnabled() || static_cast<size_t>(selected) + 1 == order.size()) return;
  Swap(static_cast<size_t>(selected), static_cast<size_t>(selected) + 1);
  ++selected;
}

void SourceImagesList::Remove() {
  if (!ButtonsEnabled()) return;
  order.erase(order.begin() + selected);
  names.erase(names.begin() + selected);
  selected = -1;
}

}  // namespace compose
