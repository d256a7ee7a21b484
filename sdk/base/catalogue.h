// The built-in catalogue of camera models, filled once at load and read-only after.
#pragma once
#include <cstdint>

#include "brivo/pylvex.h"

namespace brivo {

class ConfigStore;

// Builds a model's camera object: (device id without marker and parameters,
// settings store taken over, model record) -> camera or null.
using ModelFactory = IPylvex* (*)(const char* id, ConfigStore* store, const PylvexModel* model);

struct ModelEntry {
  uint16_t productIds[3];  // 0 marks an unused position
  const char* modelClass;  // the camera class that builds it ("ImplJv29", ...)
  PylvexModel* model;      // null marks a free slot
  PylvexModelV1* modelV1;
};

inline constexpr int kCatalogueSlots = 1024;

// Slot i of the catalogue (0 <= i < kCatalogueSlots).
const ModelEntry& CatalogueSlot(int i);
// Number of registered entries.
int CatalogueCount();
// First slot, in slot order, that lists the product id; -1 for none or for 0.
int FindSlotByProductId(uint16_t productId);
inline const ModelEntry* FindModelByProductId(uint16_t productId) {
  int slot = FindSlotByProductId(productId);
  return slot < 0 ? nullptr : &CatalogueSlot(slot);
}
// Calls fn(slot) for every slot that lists the product id, in slot order.
template <typename Fn>
void ForEachModelWithProductId(uint16_t productId, Fn&& fn) {
  if (productId == 0) return;
  for (int i = 0; i < kCatalogueSlots; ++i) {
    const ModelEntry& e = CatalogueSlot(i);
    if (!e.model) continue;
    for (uint16_t p : e.productIds)
      if (p == productId) {
        fn(i);
        break;
      }
  }
}

// The model families register the camera classes they build, each from its
// own folder, before the first open (the catalogue names classes, it knows none
// of them). A second registration of a class replaces the first; returns the
// factory it replaced, or null.
ModelFactory RegisterModelClass(const char* modelClass, ModelFactory factory);
// The registered factory of a class; null for a class no family of this build
// registered.
ModelFactory FindModelFactory(const char* modelClass);

// The flag word a registration stores: the USB2 form of a USB3 model trades
// PYLVEX_FLAG_USB30 for PYLVEX_FLAG_USB30_OVER_USB20, and some bits imply
// others (frame memory: no low-latency hold; HDR conversion gain: conversion
// gain; either CCD readout: CCD).
uint64_t RegistrationFlags(uint64_t flags, bool usb2Form);

// One catalogue entry as the registration tables hold it.
struct CatalogueRegistration {
  const char* name;
  bool usb2Form;  // the "(USB2.0)" form of a USB3 model
  uint64_t flags;
  uint16_t productIds[3];
  uint32_t maxSpeed;
  uint32_t stillCount;
  float pixelSize;
  PylvexResolution res[16];
  const char* modelClass;
};
// An entry beyond the built-in ones (a platform's own models, or a test's),
// after them in the next free slot. Returns the slot or -1 when full.
int RegisterExtraModel(const CatalogueRegistration& r);

// Registration (load step only). Returns the slot index or -1 when full.
int RegisterModel(const char* name, bool usb2Form, uint64_t flags, uint32_t count, const PylvexResolution* res);
// Fills the whole catalogue in its fixed slot order.
void RegisterAllModels();

}  // namespace brivo
