/*
 * Holds the table of emulated cameras and turns one of its rows into a working one.
 * MakeEmulatedCamera derives the USB identity and the FPGA route from the row, builds the
 * emulator, and attaches the device side that one of the family makers offers. Attach writes the
 * factory data, prepares the sensor's colour and chart and registers the device as the camera's
 * observer. FrameContent then renders a frame and works out how long it takes, which FrameMicros
 * hands out. The pacing schedule is kept under paceLock_.
 */
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

#include "testing/chip_2630.h"
#include "testing/family_device.h"
#include "testing/sensor_colour.h"

namespace brivo::testing {
namespace {

// Product id, enumerated name, model, family, link: one line per product id
// of the catalogue.
// clang-format off
const std::vector<EmulatedProduct> kProducts = {
    {0x111A, "Mdl26", "Jv04", "sony", true},
    {0x111B, "Mdl26(USB2.0)", "Jv04", "sony", false},
    {0x1142, "Mdl24", "Jv22", "cmos", true},
    {0x1143, "Mdl24(USB2.0)", "Jv22", "cmos", false},
    {0x1237, "Mdl19", "Jv23V2", "2630", false},
    {0x1188, "Mdl19", "Jv23", "cmos", false},
    {0x1235, "Mdl08", "Jv24V2", "2630", false},
    {0x1186, "Mdl08", "Jv24", "cmos", false},
    {0x1122, "Mdl25", "Jv07", "sony", true},
    {0x1123, "Mdl25(USB2.0)", "Jv07", "sony", false},
    {0x1134, "Mdl21", "Jv06", "sony", true},
    {0x1135, "Mdl21(USB2.0)", "Jv06", "sony", false},
    {0x814D, "Mdl31", "Jv10V3", "ccd", false},
    {0x4000, "Mdl26", "Jv02", "sony", true},
    {0x4001, "Mdl26(USB2.0)", "Jv02", "sony", false},
    {0x3018, "Mdl24", "Jv21", "cmos", true},
    {0x4018, "Mdl24(USB2.0)", "Jv21", "cmos", false},
    {0x8309, "Mdl27", "Jv08V4", "ccd", false},
    {0x8307, "Mdl27", "Jv08V3", "ccd", false},
    {0x8526, "Mdl14", "Jv41V2", "ccd", false},
    {0x8516, "Mdl11", "Jv40V2", "ccd", false},
    {0x8510, "Mdl11", "Jv40", "ccd", false},
    {0x8506, "Mdl10", "Jv39V2", "ccd", false},
    {0x8316, "Mdl07", "Jv38V2", "ccd", false},
    {0x8206, "Mdl04", "Jv37V2", "ccd", false},
    {0x8148, "Mdl03", "Jv36V2", "ccd", false},
    {0x8146, "Mdl03", "Jv36", "ccd", false},
    {0x8080, "Mdl03", "Jv35", "ccd", false},
    {0x6010, "Mdl19", "Jv33", "cmos", false},
    {0x6901, "Mdl18", "Jv32", "cmos", false},
    {0x6801, "Mdl15", "Jv31", "cmos", false},
    {0x7808, "Mdl15", "Jv31", "cmos", false},
    {0x6201, "Mdl05", "Jv28", "cmos", false},
    {0x6035, "Mdl01", "Jv26", "cmos", false},
    {0x3014, "Mdl23", "Jv20", "cmos", true},
    {0x3B14, "Mdl23", "Jv20", "cmos", true},
    {0x4014, "Mdl23(USB2.0)", "Jv20", "cmos", false},
    {0x4B14, "Mdl23(USB2.0)", "Jv20", "cmos", false},
    {0x3010, "Mdl20", "Jv19", "cmos", true},
    {0x4010, "Mdl20(USB2.0)", "Jv19", "cmos", false},
    {0x3850, "Mdl17", "Jv18", "cmos", true},
    {0x4850, "Mdl17(USB2.0)", "Jv18", "cmos", false},
    {0x3510, "Mdl13", "Jv17", "cmos", true},
    {0x3511, "Mdl13", "Jv17", "cmos", true},
    {0x4510, "Mdl13(USB2.0)", "Jv17", "cmos", false},
    {0x4511, "Mdl13(USB2.0)", "Jv17", "cmos", false},
    {0x3310, "Mdl09", "Jv16", "cmos", true},
    {0x4310, "Mdl09(USB2.0)", "Jv16", "cmos", false},
    {0x9520, "Mdl33", "Jv15", "ccd", false},
    {0x9146, "Mdl32", "Jv14", "ccd", false},
    {0x9141, "Jv13", "Jv13", "ccd", false},
    {0x9143, "Mdl30", "Jv12", "ccd", false},
    {0x9142, "Mdl28", "Jv11", "ccd", false},
    {0x814E, "Mdl31", "Jv10V2", "ccd", false},
    {0x8141, "Mdl31", "Jv10", "ccd", false},
    {0x814F, "Mdl29", "Jv09V2", "ccd", false},
    {0x8142, "Mdl29", "Jv09", "ccd", false},
    {0x8306, "Mdl27", "Jv08V2", "ccd", false},
    {0x8031, "Mdl27", "Jv08", "ccd", false},
    {0x8520, "Mdl14", "Jv41", "ccd", false},
    {0x8500, "Mdl10", "Jv39", "ccd", false},
    {0x8311, "Mdl07", "Jv38", "ccd", false},
    {0x8200, "Mdl04", "Jv37", "ccd", false},
    {0x6014, "Mdl22", "Jv34", "cmos", false},
    {0x6510, "Mdl12", "Jv30", "cmos", false},
    {0x6512, "Mdl12", "Jv30", "cmos", false},
    {0x11FC, "Mdl02", "Jv27V2", "cmos", false},
    {0x6310, "Mdl08", "Jv29", "cmos", false},
    {0x1236, "Mdl12", "Jv25V2", "2630", false},
    {0x12CB, "Mdl16", "Jv05", "sony", true},
    {0x12CC, "Mdl16(USB2.0)", "Jv05", "sony", false},
    {0x11C0, "Mdl06", "Jv03", "sony", true},
    {0x11C1, "Mdl06(USB2.0)", "Jv03", "sony", false},
    {0x1187, "Mdl12", "Jv25", "cmos", false},
    {0x6130, "Mdl02", "Jv27", "cmos", false},
#if defined(_WIN32)
    // The Windows catalogue's own model.
    {0x116E, "Jv01", "Jv01", "sony", true},
    {0x116F, "Jv01(USB2.0)", "Jv01", "sony", false},
#endif
};
// clang-format on

}  // namespace

const std::vector<EmulatedProduct>& EmulatedProducts() { return kProducts; }

// Null for an id that is not in the table; a found pointer stays valid as long as the program
// runs.
const EmulatedProduct* FindEmulatedProduct(uint16_t productId) {
  for (const EmulatedProduct& p : kProducts)
    if (p.productId == productId) return &p;
  return nullptr;
}

// Family or model decides, with CMOS as the fallback: the "2630" and "ccd" rows get kCmos too, and
// Jv22 gets kSony although its row says "cmos".
SensorFamily SensorRouteOf(const EmulatedProduct& p) {
  // Jv22's firmware has the Sony family's FPGA route (its sensor answers requests of its own).
  if (std::string(p.family) == "sony" || std::string(p.modelCode) == "Jv22") return SensorFamily::kSony;
  return SensorFamily::kCmos;
}

// Fields not set here, such as the vendor id, keep the defaults of UsbIdentity. The link flag
// decides both the USB version and the packet size.
UsbIdentity IdentityOf(const EmulatedProduct& p) {
  UsbIdentity id;
  id.productId = p.productId;
  id.bcdUsb = p.usb3 ? 0x0300 : 0x0200;
  id.maxPacket = p.usb3 ? 1024 : 512;
  return id;
}

double LinkBytesPerSecond(const EmulatedProduct& p) { return p.usb3 ? 400e6 : 40e6; }

// Asks the makers in the order of the array and returns the first device that is not null, so a
// maker must return null for a product it does not handle. The result is null when none takes the
// product.
std::shared_ptr<FamilyDevice> MakeFamilyDevice(const EmulatedProduct& p) {
  // Each family that has its device side built adds its maker here.
  using Maker = std::shared_ptr<FamilyDevice> (*)(const EmulatedProduct&);
  static const Maker kMakers[] = {&MakeCmosFamilyDevice, &MakeSonyFamilyDevice, &MakeChip2630FamilyDevice,
                                  &MakeCcdFamilyDevice};
  for (Maker m : kMakers)
    if (auto d = m(p)) return d;
  return nullptr;
}

std::shared_ptr<CameraEmulator> MakeEmulatedCamera(const EmulatedProduct& p, std::shared_ptr<FamilyDevice>* device) {
  auto cam = std::make_shared<CameraEmulator>(IdentityOf(p), SensorRouteOf(p));
  std::shared_ptr<FamilyDevice> d = MakeFamilyDevice(p);
  if (d) d->Attach(*cam);
  if (device) *device = std::move(d);
  return cam;
}

namespace {

// What every camera of the catalogue carries from its factory: the texts of
// the version requests (firmware by its bcdDevice, hardware by its link) and
// the factory block at EEPROM address 0 with the camera's serial record: two
// letters, the production date and time (YYMMDDhhmmss) and 17 hexadecimal
// digits, here the product id, bus, address and a running number 0. The
// block has no defect lists. A block a test burnt before stays.
void WriteFactoryFacts(const EmulatedProduct& p, CameraEmulator& cam) {
  const UsbIdentity id = cam.Identity();
  char firmware[17], hardware[17];
  // The version is BCD, so its hex digits print as they stand: 0x0123 becomes "1.23".
  std::snprintf(firmware, sizeof firmware, "%x.%02x", id.bcdDevice >> 8, id.bcdDevice & 0xFFu);
  std::snprintf(hardware, sizeof hardware, "%s", p.usb3 ? "2.0" : "1.0");
  cam.SetVersionTexts(firmware, hardware);
  std::vector<uint8_t>& eeprom = cam.FactoryEeprom();
  constexpr size_t kHeader = 9, kSerial = 32;
  // The block is written when it fits and the first four bytes are all 0xFF, the erased state. The
  // version texts above are set either way.
  if (eeprom.size() < kHeader + kSerial ||
      std::any_of(eeprom.begin(), eeprom.begin() + 4, [](uint8_t b) { return b != 0xFF; }))
    return;
  // Length word (the header alone), format '2', no defect data.
  const uint8_t header[kHeader] = {kHeader, 0, 0, 0, '2', 0, 0, 0, 0};
  char serial[kSerial + 1] = {};
  // Two letters, twelve digits and 4 + 2 + 2 + 9 hex digits make 31 characters, which with the NUL
  // fill the 32-byte record exactly. Product 0x3014 on bus 1, address 5 ends in 30140105000000000.
  std::snprintf(serial, sizeof serial, "EM240315120000%04X%02X%02X%09X", p.productId, id.bus, id.address, 0u);
  std::copy(header, header + kHeader, eeprom.begin());
  std::copy(serial, serial + kSerial, eeprom.begin() + kHeader);  // with its NUL
}

}  // namespace

// The object must already be owned by a shared_ptr, or shared_from_this throws; so this cannot run
// from a constructor. Registration comes last, so that the camera gets an observer whose colour
// and chart are ready.
void FamilyDevice::Attach(CameraEmulator& cam) {
  WriteFactoryFacts(product_, cam);
  sensor_.SetColour(ColourOfProduct(product_.productId, product_.modelCode));
  const SensorReadout r = Readout();
  sensor_.FitChart(r.arrayWidth, r.arrayHeight);
  cam.SetSensorObserver(shared_from_this());
}

// The pace advances even when scene frames are off and null is returned, so FrameMicros is up to
// date in both cases. The pointer leads to frame_, which the next rendered frame overwrites.
const std::vector<uint8_t>* FamilyDevice::FrameContent(uint32_t frame) {
  const SensorReadout r = Readout();
  frameMicros_ = PaceFrame(r.frameMicros);
  if (!sceneFrames_) return nullptr;
  sensor_.Render(frame, r, &frame_);
  return &frame_;
}

double FamilyDevice::FrameMicros() { return frameMicros_; }

// Zero in sensorDoneUs_ means that no schedule is running; the next free-running PaceFrame then
// starts one from its own time.
void FamilyDevice::SetFreeRunning(bool on) {
  std::lock_guard<std::mutex> l(paceLock_);
  freeRunning_ = on;
  sensorDoneUs_ = 0;
}

void FamilyDevice::RestartPace() {
  std::lock_guard<std::mutex> l(paceLock_);
  sensorDoneUs_ = 0;
}

// Returns how long the caller has to wait for its frame. Without free running that is the readout
// time itself. With it the sensor keeps its own schedule: a caller that comes back 4000 us into a
// 10000 us period waits the remaining 6000.
double FamilyDevice::PaceFrame(double readoutMicros) {
  std::lock_guard<std::mutex> l(paceLock_);
  if (!freeRunning_ || readoutMicros <= 0) return readoutMicros;
  const int64_t now =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  const auto period = static_cast<int64_t>(readoutMicros);
  if (sensorDoneUs_ == 0) sensorDoneUs_ = now + period;
  // A reader up to one period late gets the finished frame at once. Beyond that, whole periods are
  // counted as lost and skipped: with a period of 10000, being 25000 late adds 2 to lost_, moves
  // the schedule on by 20000 and gives a wait of 0.
  if (now > sensorDoneUs_ + period) {
    const int64_t late = (now - sensorDoneUs_) / period;
    lost_.fetch_add(static_cast<uint32_t>(late));
    sensorDoneUs_ += late * period;
  }
  const double wait = static_cast<double>(std::max<int64_t>(0, sensorDoneUs_ - now));
  sensorDoneUs_ += period;
  return wait;
}

}  // namespace brivo::testing
