// Operations still to come (corrections, presets, firmware, FPGA and flash): each answers without touching
// the device, E_NOTIMPL or E_UNEXPECTED where it needs a started camera.
// Replace the bodies with the real ones and delete this file when it is empty.
#include "core/base_impl.h"

namespace brivo {

// ---- dark-field and flat-field correction and their files
HRESULT BaseImpl::FfcOnce() { return E_UNEXPECTED; }
HRESULT BaseImpl::DfcOnce() { return E_UNEXPECTED; }
HRESULT BaseImpl::get_FfcStatus(int*) { return E_NOTIMPL; }
HRESULT BaseImpl::put_FfcStatus(int) { return E_NOTIMPL; }
HRESULT BaseImpl::get_DfcStatus(int*) { return E_NOTIMPL; }
HRESULT BaseImpl::put_DfcStatus(int) { return E_NOTIMPL; }
HRESULT BaseImpl::DfcExport(const char*) { return E_NOTIMPL; }
HRESULT BaseImpl::DfcImport(const char*) { return E_NOTIMPL; }
HRESULT BaseImpl::FfcExport(const char*) { return E_NOTIMPL; }
HRESULT BaseImpl::FfcImport(const char*) { return E_NOTIMPL; }

// ---- presets and the model name
HRESULT BaseImpl::get_ModelName(char[64]) { return E_NOTIMPL; }
HRESULT BaseImpl::get_PresetNumber(unsigned*) { return E_NOTIMPL; }
HRESULT BaseImpl::get_PresetName(unsigned, char[64]) { return E_NOTIMPL; }
HRESULT BaseImpl::get_Preset(unsigned, PresetRecord*) { return E_NOTIMPL; }
HRESULT BaseImpl::AddPreset(const char*) { return E_NOTIMPL; }
HRESULT BaseImpl::LoadPreset(int) { return E_NOTIMPL; }
HRESULT BaseImpl::UpdatePreset(unsigned) { return E_NOTIMPL; }
HRESULT BaseImpl::put_PresetAll(const PresetRecord*, unsigned) { return E_NOTIMPL; }

// ---- firmware, FPGA and flash primitives
HRESULT BaseImpl::FlashWritePage(const uint8_t*, unsigned, unsigned short) { return E_NOTIMPL; }
HRESULT BaseImpl::FlashBusy() { return E_NOTIMPL; }
HRESULT BaseImpl::SelectProgTarget(unsigned) { return E_NOTIMPL; }
HRESULT BaseImpl::FlashReadPage(uint8_t*, unsigned, unsigned short) { return E_NOTIMPL; }
HRESULT BaseImpl::FlashEraseSector(unsigned) { return E_NOTIMPL; }
HRESULT BaseImpl::ReloadFpga() { return E_NOTIMPL; }
HRESULT BaseImpl::ProgramFpga(int, const uint8_t*, unsigned, PylvexProgressCallback, void*) { return E_NOTIMPL; }

}  // namespace brivo
