// The video-processing controls of a UVC camera, reached with capdeck_get_interface (handle, identifier):
// the camera's own white-balance interface and the general processing-amplifier interface, whose white
// balance is property 7, and the camera control, whose exposure (property 4) counts log2 of seconds. The
// caller releases what it gets. Flags: 1 automatic, 2 manual.
#pragma once

#include "brivo/pylvex.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

inline constexpr PylvexGuid IID_IVideoProcAmp = {0xD6EA86C5, 0x8D86, 0x4B5D, {0x87, 0xB8, 0xAC, 0x86, 0xC3, 0x68, 0xB9, 0xE0}};
inline constexpr PylvexGuid IID_IAMVideoProcAmp = {
    0x0F59D050, 0x074F, 0x4264, {0x8B, 0xEF, 0x8F, 0x9C, 0x7F, 0xB5, 0x98, 0xEB}};
inline constexpr PylvexGuid IID_IAMCameraControl = {
    0xF97EF674, 0xF4D7, 0x4A4B, {0xB7, 0x7E, 0x5D, 0x9B, 0x01, 0x56, 0xFA, 0x23}};

constexpr long kVideoProcAmpAuto = 1, kVideoProcAmpManual = 2;
constexpr long kVideoProcAmpWhiteBalance = 7;
constexpr long kCameraControlAuto = 1, kCameraControlManual = 2;
constexpr long kCameraControlExposure = 4;

struct IVideoProcAmp : IUnknown {
  virtual HRESULT get_WhiteBalance(long* value, long* flags) = 0;
  virtual HRESULT put_WhiteBalance(long value, long flags) = 0;
  virtual HRESULT getRange_WhiteBalance(long* minimum, long* maximum, long* step, long* def, long* capsFlags) = 0;
};

struct IAMVideoProcAmp : IUnknown {
  virtual HRESULT GetRange(long property, long* minimum, long* maximum, long* step, long* def, long* capsFlags) = 0;
  virtual HRESULT Set(long property, long value, long flags) = 0;
  virtual HRESULT Get(long property, long* value, long* flags) = 0;
};

struct IAMCameraControl : IUnknown {
  virtual HRESULT GetRange(long property, long* minimum, long* maximum, long* step, long* def, long* capsFlags) = 0;
  virtual HRESULT Set(long property, long value, long flags) = 0;
  virtual HRESULT Get(long property, long* value, long* flags) = 0;
};

#pragma GCC diagnostic pop
