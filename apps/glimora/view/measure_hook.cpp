/*
 * Holds the process-wide slots through which the measurement area supplies managers, names, units
 * and callbacks to the views. A setter replaces what its slot held, and setting an empty function
 * empties it. The calling wrappers test their slot first and fall back to an empty result, the
 * default unit or no action.
 */
#include "view/measure_hook.h"

namespace {
MeasureManagerFactory g_factory;
LiveMeasureManagerFactory g_liveFactory;
std::function<std::vector<uint8_t>(double)> g_headOnly;
int g_meaType = 0;
}  // namespace

void SetMeasureManagerFactory(MeasureManagerFactory f) { g_factory = std::move(f); }
// Returns a reference to the slot itself, so the caller must test it before calling: an empty
// std::function throws when called.
const MeasureManagerFactory& GetMeasureManagerFactory() { return g_factory; }
void SetLiveMeasureManagerFactory(LiveMeasureManagerFactory f) { g_liveFactory = std::move(f); }
const LiveMeasureManagerFactory& GetLiveMeasureManagerFactory() { return g_liveFactory; }
void SetHeadOnlyMeasureData(std::function<std::vector<uint8_t>(double)> f) { g_headOnly = std::move(f); }
std::vector<uint8_t> HeadOnlyMeasureData(double resolution) { return g_headOnly ? g_headOnly(resolution) : std::vector<uint8_t>{}; }
int CurrentMeaType() { return g_meaType; }
void SetCurrentMeaType(int type) { g_meaType = type; }

namespace {
std::function<WString(int)> g_names;
}
void SetMeaTypeNameProvider(std::function<WString(int)> f) { g_names = std::move(f); }
WString ProvidedMeaTypeName(int type) { return g_names ? g_names(type) : WString(); }

namespace {
std::function<LengthUnitInfo()> g_unit;
}
void SetCurrentUnitProvider(std::function<LengthUnitInfo()> f) { g_unit = std::move(f); }
LengthUnitInfo CurrentLengthUnit() { return g_unit ? g_unit() : LengthUnitInfo{}; }

namespace {
std::function<void(HWND)> g_activation;
}
void SetMeasureViewActivation(std::function<void(HWND view)> f) { g_activation = std::move(f); }
void MeasureViewActivated(HWND view) {
  if (g_activation) g_activation(view);
}
