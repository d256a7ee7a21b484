#include "base/catalogue.h"

#include <cstring>
#include <mutex>

namespace brivo {
namespace {

ModelEntry g_entries[kCatalogueSlots];
PylvexModel g_models[kCatalogueSlots];
PylvexModelV1 g_models_v1[kCatalogueSlots];
int g_count = 0;

using Registration = CatalogueRegistration;

// Slot order is registration order; enumeration reports multiple matches in it.
// clang-format off
constexpr Registration kRegistrations[] = {
    {"Mdl26", false, 0x81042049ull, {0x111A, 0x0000, 0x0000}, 2, 2, 2.4f, {{3072, 2048}, {1536, 1024}}, "ImplJv04"},  // 0
    {"Mdl26(USB2.0)", true, 0x81042049ull, {0x111B, 0x0000, 0x0000}, 2, 2, 2.4f, {{3072, 2048}, {1536, 1024}}, "ImplJv04"},  // 1
    {"Mdl24", false, 0x81042469ull, {0x1142, 0x0000, 0x0000}, 3, 3, 1.25f, {{4912, 3684}, {2456, 1842}, {1228, 922}}, "ImplJv22"},  // 2
    {"Mdl24(USB2.0)", true, 0x81042469ull, {0x1143, 0x0000, 0x0000}, 3, 3, 1.25f, {{4912, 3684}, {2456, 1842}, {1228, 922}}, "ImplJv22"},  // 3
    {"Mdl19", false, 0x81000029ull, {0x1237, 0x0000, 0x0000}, 3, 3, 1.67f, {{3664, 2748}, {1832, 1374}, {912, 686}}, "ImplJv23V2"},  // 4
    {"Mdl19", false, 0x81000029ull, {0x1188, 0x0000, 0x0000}, 5, 3, 1.67f, {{3584, 2748}, {1792, 1374}, {896, 684}}, "ImplJv23"},  // 5
    {"Mdl08", false, 0x81000009ull, {0x1235, 0x0000, 0x0000}, 5, 3, 3.2f, {{2048, 1536}, {1024, 768}, {680, 510}}, "ImplJv24V2"},  // 6
    {"Mdl08", false, 0x81000009ull, {0x1186, 0x0000, 0x0000}, 5, 3, 3.2f, {{2048, 1536}, {1024, 768}, {680, 510}}, "ImplJv24"},  // 7
    {"Mdl25", false, 0x81042041ull, {0x1122, 0x0000, 0x0000}, 2, 3, 2.4f, {{5440, 3648}, {2736, 1824}, {1824, 1216}}, "ImplJv07"},  // 8
    {"Mdl25(USB2.0)", true, 0x81042041ull, {0x1123, 0x0000, 0x0000}, 2, 3, 2.4f, {{5440, 3648}, {2736, 1824}, {1824, 1216}}, "ImplJv07"},  // 9
    {"Mdl21", false, 0x81042041ull, {0x1134, 0x0000, 0x0000}, 3, 2, 1.85f, {{4000, 3000}, {2048, 1080}}, "ImplJv06"},  // 10
    {"Mdl21(USB2.0)", true, 0x81042041ull, {0x1135, 0x0000, 0x0000}, 3, 2, 1.85f, {{4000, 3000}, {2048, 1080}}, "ImplJv06"},  // 11
    {"Mdl31", false, 0x80082002ull, {0x814D, 0x0000, 0x0000}, 3, 0, 6.45f, {{1360, 1024}}, "ImplJv10V3"},  // 12
    {"Mdl26", false, 0x81004041ull, {0x4000, 0x0000, 0x0000}, 2, 2, 2.4f, {{3072, 2048}, {1536, 1024}}, "ImplJv02"},  // 13
    {"Mdl26(USB2.0)", true, 0x81004041ull, {0x4001, 0x0000, 0x0000}, 2, 2, 2.4f, {{3072, 2048}, {1536, 1024}}, "ImplJv02"},  // 14
    {"Mdl24", false, 0x81000461ull, {0x3018, 0x0000, 0x0000}, 3, 3, 1.25f, {{4912, 3684}, {2456, 1842}, {1228, 922}}, "ImplJv21"},  // 15
    {"Mdl24(USB2.0)", true, 0x81000461ull, {0x4018, 0x0000, 0x0000}, 3, 3, 1.25f, {{4912, 3684}, {2456, 1842}, {1228, 922}}, "ImplJv21"},  // 16
    {"Mdl27", false, 0x80082012ull, {0x8309, 0x0000, 0x0000}, 3, 0, 5.6f, {{640, 480}}, "ImplJv08V4"},  // 17
    {"Mdl27", false, 0x80080012ull, {0x8307, 0x0000, 0x0000}, 1, 0, 5.6f, {{640, 480}}, "ImplJv08V3"},  // 18
    {"Mdl14", false, 0x80000002ull, {0x8526, 0x0000, 0x0000}, 1, 2, 3.45f, {{2448, 2040}, {816, 680}}, "ImplJv41V2"},  // 19
    {"Mdl11", false, 0x80000004ull, {0x8516, 0x0000, 0x0000}, 1, 1, 2.775f, {{2592, 1944}, {560, 420}}, "ImplJv40V2"},  // 20
    {"Mdl11", false, 0x80000004ull, {0x8510, 0x0000, 0x0000}, 1, 1, 2.775f, {{2592, 1944}, {560, 420}}, "ImplJv40"},  // 21
    {"Mdl10", false, 0x80000004ull, {0x8506, 0x0000, 0x0000}, 1, 1, 3.4f, {{2560, 1920}, {1280, 960}}, "ImplJv39V2"},  // 22
    {"Mdl07", false, 0x80000004ull, {0x8316, 0x0000, 0x0000}, 1, 1, 3.45f, {{2048, 1536}, {640, 480}}, "ImplJv38V2"},  // 23
    {"Mdl04", false, 0x80000002ull, {0x8206, 0x0000, 0x0000}, 1, 0, 4.4f, {{1600, 1200}}, "ImplJv37V2"},  // 24
    {"Mdl03", false, 0x80000002ull, {0x8148, 0x0000, 0x0000}, 1, 0, 4.65f, {{1360, 1024}}, "ImplJv36V2"},  // 25
    {"Mdl03", false, 0x80000002ull, {0x8146, 0x0000, 0x0000}, 1, 0, 4.65f, {{1360, 1024}}, "ImplJv36"},  // 26
    {"Mdl03", false, 0x80000002ull, {0x8080, 0x0000, 0x0000}, 1, 0, 4.65f, {{1024, 768}}, "ImplJv35"},  // 27
    {"Mdl19", false, 0x80000029ull, {0x6010, 0x0000, 0x0000}, 5, 3, 1.67f, {{3584, 2748}, {1792, 1374}, {896, 684}}, "ImplJv33"},  // 28
    {"Mdl18", false, 0x80000029ull, {0x6901, 0x0000, 0x0000}, 5, 3, 1.67f, {{3488, 2616}, {1744, 1308}, {872, 654}}, "ImplJv32"},  // 29
    {"Mdl15", false, 0x80000029ull, {0x6801, 0x7808, 0x0000}, 5, 3, 1.67f, {{3264, 2448}, {1600, 1200}, {800, 600}}, "ImplJv31"},  // 30
    {"Mdl05", false, 0x80000001ull, {0x6201, 0x0000, 0x0000}, 5, 2, 3.2f, {{1600, 1200}, {800, 600}}, "ImplJv28"},  // 31
    {"Mdl01", false, 0x80000001ull, {0x6035, 0x0000, 0x0000}, 2, 0, 5.6f, {{640, 480}, {320, 240}}, "ImplJv26"},  // 32
    {"Mdl23", false, 0x81000061ull, {0x3014, 0x3B14, 0x0000}, 3, 3, 1.4f, {{4096, 3286}, {2048, 1644}, {1024, 822}}, "ImplJv20"},  // 33
    {"Mdl23(USB2.0)", true, 0x81000061ull, {0x4014, 0x4B14, 0x0000}, 3, 3, 1.4f, {{4096, 3286}, {2048, 1644}, {1024, 822}}, "ImplJv20"},  // 34
    {"Mdl20", false, 0x81000061ull, {0x3010, 0x0000, 0x0000}, 3, 3, 1.67f, {{3584, 2746}, {1792, 1372}, {896, 680}}, "ImplJv19"},  // 35
    {"Mdl20(USB2.0)", true, 0x81000061ull, {0x4010, 0x0000, 0x0000}, 3, 3, 1.67f, {{3584, 2746}, {1792, 1372}, {896, 680}}, "ImplJv19"},  // 36
    {"Mdl17", false, 0x81000061ull, {0x3850, 0x0000, 0x0000}, 3, 2, 1.67f, {{3328, 2548}, {1664, 1272}}, "ImplJv18"},  // 37
    {"Mdl17(USB2.0)", true, 0x81000061ull, {0x4850, 0x0000, 0x0000}, 3, 2, 1.67f, {{3328, 2548}, {1664, 1272}}, "ImplJv18"},  // 38
    {"Mdl13", false, 0x81000061ull, {0x3510, 0x0000, 0x3511}, 6, 3, 2.2f, {{2560, 1922}, {1280, 960}, {640, 480}}, "ImplJv17"},  // 39
    {"Mdl13(USB2.0)", true, 0x81000061ull, {0x4510, 0x0000, 0x4511}, 6, 3, 2.2f, {{2560, 1922}, {1280, 960}, {640, 480}}, "ImplJv17"},  // 40
    {"Mdl09", false, 0x81000041ull, {0x3310, 0x0000, 0x0000}, 2, 2, 2.2f, {{2048, 1534}, {1024, 770}}, "ImplJv16"},  // 41
    {"Mdl09(USB2.0)", true, 0x81000041ull, {0x4310, 0x0000, 0x0000}, 2, 2, 2.2f, {{2048, 1534}, {1024, 770}}, "ImplJv16"},  // 42
    {"Mdl33", false, 0x80000082ull, {0x9520, 0x0000, 0x0000}, 1, 1, 3.45f, {{2448, 2040}, {816, 680}}, "ImplJv15"},  // 43
    {"Mdl32", false, 0x80000082ull, {0x9146, 0x0000, 0x0000}, 1, 0, 4.65f, {{1360, 1024}}, "ImplJv14"},  // 44
    {"Jv13", false, 0x80000082ull, {0x9141, 0x0000, 0x0000}, 1, 0, 6.45f, {{1360, 1024}}, "ImplJv13"},  // 45
    {"Mdl30", false, 0x80000092ull, {0x9143, 0x0000, 0x0000}, 1, 0, 4.65f, {{1360, 1024}}, "ImplJv12"},  // 46
    {"Mdl28", false, 0x80000092ull, {0x9142, 0x0000, 0x0000}, 1, 0, 6.45f, {{1360, 1024}}, "ImplJv11"},  // 47
    {"Mdl31", false, 0x80000002ull, {0x814E, 0x0000, 0x0000}, 1, 0, 6.45f, {{1360, 1024}}, "ImplJv10V2"},  // 48
    {"Mdl31", false, 0x80000002ull, {0x8141, 0x0000, 0x0000}, 1, 0, 6.45f, {{1360, 1024}}, "ImplJv10"},  // 49
    {"Mdl29", false, 0x80000012ull, {0x814F, 0x0000, 0x0000}, 1, 0, 6.45f, {{1360, 1024}}, "ImplJv09V2"},  // 50
    {"Mdl29", false, 0x80000012ull, {0x8142, 0x0000, 0x0000}, 1, 0, 6.45f, {{1360, 1024}}, "ImplJv09"},  // 51
    {"Mdl27", false, 0x80000012ull, {0x8306, 0x0000, 0x0000}, 1, 0, 5.6f, {{640, 480}}, "ImplJv08V2"},  // 52
    {"Mdl27", false, 0x80000012ull, {0x8031, 0x0000, 0x0000}, 1, 0, 5.6f, {{640, 480}}, "ImplJv08"},  // 53
    {"Mdl14", false, 0x80000002ull, {0x8520, 0x0000, 0x0000}, 1, 1, 3.45f, {{2448, 2040}, {816, 680}}, "ImplJv41"},  // 54
    {"Mdl10", false, 0x80000004ull, {0x8500, 0x0000, 0x0000}, 1, 1, 3.4f, {{2560, 1920}, {1280, 960}}, "ImplJv39"},  // 55
    {"Mdl07", false, 0x80000004ull, {0x8311, 0x0000, 0x0000}, 1, 1, 3.45f, {{2048, 1536}, {640, 480}}, "ImplJv38"},  // 56
    {"Mdl04", false, 0x80000002ull, {0x8200, 0x0000, 0x0000}, 1, 0, 4.4f, {{1600, 1200}}, "ImplJv37"},  // 57
    {"Mdl22", false, 0x80000021ull, {0x6014, 0x0000, 0x0000}, 5, 3, 1.4f, {{4096, 3288}, {2048, 1644}, {1024, 822}}, "ImplJv34"},  // 58
    {"Mdl12", false, 0x80000029ull, {0x6510, 0x6512, 0x0000}, 6, 3, 2.2f, {{2592, 1944}, {1280, 960}, {640, 480}}, "ImplJv30"},  // 59
    {"Mdl02", false, 0x80000001ull, {0x11FC, 0x0000, 0x0000}, 2, 0, 3.75f, {{1280, 960}, {1280, 720}}, "ImplJv27V2"},  // 60
    {"Mdl08", false, 0x80000009ull, {0x6310, 0x0000, 0x0000}, 5, 3, 3.2f, {{2048, 1536}, {1024, 768}, {680, 510}}, "ImplJv29"},  // 61
    {"Mdl12", false, 0x81000029ull, {0x1236, 0x0000, 0x0000}, 6, 3, 2.2f, {{2592, 1944}, {1280, 960}, {640, 480}}, "ImplJv25V2"},  // 62
    {"Mdl16", false, 0x85042449ull, {0x12CB, 0x0000, 0x0000}, 4, 2, 2.9f, {{3840, 2160}, {1920, 1080}}, "ImplJv05"},  // 63
    {"Mdl16(USB2.0)", true, 0x85042449ull, {0x12CC, 0x0000, 0x0000}, 4, 2, 2.9f, {{3840, 2160}, {1920, 1080}}, "ImplJv05"},  // 64
    {"Mdl06", false, 0x81041449ull, {0x11C0, 0x0000, 0x0000}, 2, 0, 3.75f, {{1920, 1080}}, "ImplJv03"},  // 65
    {"Mdl06(USB2.0)", true, 0x81041449ull, {0x11C1, 0x0000, 0x0000}, 2, 0, 3.75f, {{1920, 1080}}, "ImplJv03"},  // 66
    {"Mdl12", false, 0x81000029ull, {0x1187, 0x0000, 0x0000}, 6, 3, 2.2f, {{2592, 1944}, {1280, 960}, {640, 480}}, "ImplJv25"},  // 67
    {"Mdl02", false, 0x80000001ull, {0x6130, 0x0000, 0x0000}, 1, 0, 3.6f, {{1280, 1024}, {640, 512}, {320, 256}}, "ImplJv27"},  // 68
};
// clang-format on

uint32_t ResolutionCount(const Registration& r) {
  uint32_t n = 0;
  while (n < 16 && r.res[n].width != 0) ++n;
  return n;
}

void CopyModelV1(int slot) {
  PylvexModel& m = g_models[slot];
  PylvexModelV1& v1 = g_models_v1[slot];
  g_entries[slot].modelV1 = &v1;
  v1.name = m.name;
  v1.flag = static_cast<uint32_t>(m.flag);
  v1.maxspeed = m.maxspeed;
  v1.preview = m.preview;
  v1.still = m.still;
  std::memcpy(v1.res, m.res, sizeof v1.res);
}

struct ClassRow {
  const char* modelClass;
  ModelFactory factory;
};

// The camera classes the model families registered.
struct ClassTable {
  std::mutex mutex;  // guards rows and count
  ClassRow rows[kCatalogueSlots];
  int count = 0;
};

ClassTable& Classes() {
  static ClassTable table;
  return table;
}

}  // namespace

ModelFactory RegisterModelClass(const char* modelClass, ModelFactory factory) {
  if (!modelClass) return nullptr;
  ClassTable& t = Classes();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (int i = 0; i < t.count; ++i)
    if (std::strcmp(t.rows[i].modelClass, modelClass) == 0) {
      ModelFactory previous = t.rows[i].factory;
      t.rows[i].factory = factory;
      return previous;
    }
  if (t.count < kCatalogueSlots) t.rows[t.count++] = {modelClass, factory};
  return nullptr;
}

ModelFactory FindModelFactory(const char* modelClass) {
  if (!modelClass) return nullptr;
  ClassTable& t = Classes();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (int i = 0; i < t.count; ++i)
    if (std::strcmp(t.rows[i].modelClass, modelClass) == 0) return t.rows[i].factory;
  return nullptr;
}

uint64_t RegistrationFlags(uint64_t flags, bool usb2Form) {
  if (usb2Form && (flags & PYLVEX_FLAG_USB30)) flags = (flags & ~PYLVEX_FLAG_USB30) | PYLVEX_FLAG_USB30_OVER_USB20;
  if (flags & PYLVEX_FLAG_DDR) flags |= PYLVEX_FLAG_NO_LOW_LATENCY;
  if (flags & PYLVEX_FLAG_CGHDR) flags |= PYLVEX_FLAG_CG;
  if (flags & (PYLVEX_FLAG_CCD_PROGRESSIVE | PYLVEX_FLAG_CCD_INTERLACED)) flags |= PYLVEX_FLAG_CCD;
  return flags;
}

const ModelEntry& CatalogueSlot(int i) { return g_entries[i]; }
int CatalogueCount() { return g_count; }

int FindSlotByProductId(uint16_t productId) {
  if (productId == 0) return -1;
  for (int i = 0; i < kCatalogueSlots; ++i) {
    const ModelEntry& e = g_entries[i];
    if (!e.model) continue;
    for (uint16_t p : e.productIds)
      if (p == productId) return i;
  }
  return -1;
}

int RegisterModel(const char* name, bool usb2Form, uint64_t flags, uint32_t count, const PylvexResolution* res) {
  int slot = -1;
  for (int i = 0; i < kCatalogueSlots; ++i)
    if (!g_entries[i].model) {
      slot = i;
      break;
    }
  if (slot < 0) return -1;
  if (count > 16) count = 16;
  PylvexModel& m = g_models[slot];
  g_entries[slot].model = &m;
  m.name = name;
  m.flag = RegistrationFlags(flags, usb2Form);
  m.preview = count;
  for (uint32_t i = 0; i < count; ++i) m.res[i] = res[i];
  ++g_count;
  return slot;
}

static int RegisterEntry(const Registration& r) {
  const int slot = RegisterModel(r.name, r.usb2Form, r.flags, ResolutionCount(r), r.res);
  if (slot < 0) return slot;
  ModelEntry& e = g_entries[slot];
  std::memcpy(e.productIds, r.productIds, sizeof e.productIds);
  PylvexModel& m = g_models[slot];
  m.maxspeed = r.maxSpeed;
  m.still = r.stillCount;
  m.maxfanspeed = 0;
  m.ioctrol = 0;
  m.xpixsz = r.pixelSize;
  m.ypixsz = r.pixelSize;
  e.modelClass = r.modelClass;
  CopyModelV1(slot);
  return slot;
}

void RegisterAllModels() {
  if (g_count != 0) return;
  for (const Registration& r : kRegistrations)
    if (RegisterEntry(r) < 0) return;
}

int RegisterExtraModel(const CatalogueRegistration& r) {
  RegisterAllModels();
  return RegisterEntry(r);
}

}  // namespace brivo
