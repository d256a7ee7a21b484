/*
 * Turns a calibration table into the bytes of a calibration file and back, with wrappers that do
 * the same on a path. Writing appends magic, records, index and digest in that order, and reading
 * checks them before it touches the caller's table. The two sides share the layout, so a change to
 * one needs the same change in the other and in kMagnFileSize.
 */
#include "view/magn.h"

#include <QFile>

#include <cstring>

#include "base/md5.h"
#include "safefile/safefile.h"

namespace {
constexpr char kMagic[16] = {'G', 'l', 'i', 'm', 'o', 'r', 'a', ' ', 'm', 'a', 'g', 'n', ' ', '1', 0, 0};
}

std::vector<uint8_t> WriteMagn(const CalibrationTable& t) {
  std::vector<uint8_t> out(kMagic, kMagic + 16);
  const std::vector<uint8_t> records = t.ToRecords();
  out.insert(out.end(), records.begin(), records.end());
  // The index is stored low byte first whatever the host's byte order: 258 becomes 02 01 00 00,
  // and -1 becomes four FF bytes.
  const auto index = static_cast<uint32_t>(static_cast<int32_t>(t.current));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(index >> (8 * i)));
  // The digest covers what out holds so far, so it is taken before its own 16 bytes are appended.
  const auto digest = brivo::Md5(out);
  out.insert(out.end(), digest.begin(), digest.end());
  return out;
}

bool ReadMagn(const uint8_t* data, size_t size, CalibrationTable& t, std::string* why) {
  auto fail = [&](const char* text) {
    if (why) *why = text;
    return false;
  };
  // The size comes first because the fixed offsets below rely on it.
  if (!data || size != kMagnFileSize) return fail("the file has not the size of a calibration file");
  if (std::memcmp(data, kMagic, 16) != 0) return fail("not a calibration file");
  if (std::memcmp(brivo::Md5(data, size - 16).data(), data + size - 16, 16) != 0) return fail("the calibration file is damaged");
  const uint8_t* idx = data + 16 + CalibrationTable::kEntries * CalibrationTable::kRecordSize;
  const auto index = static_cast<int32_t>(uint32_t{idx[0]} | (uint32_t{idx[1]} << 8) | (uint32_t{idx[2]} << 16) | (uint32_t{idx[3]} << 24));
  if (index < -1 || index >= CalibrationTable::kEntries) return fail("the calibration file's current entry lies outside the table");
  // Records are parsed into a local table that replaces t only after the last check. The scale
  // test is a negated range, so a NaN scale is refused too.
  CalibrationTable read;
  if (!read.FromRecords(data + 16, CalibrationTable::kEntries * CalibrationTable::kRecordSize))
    return fail("a calibration name is not terminated");
  // A calibration is a pixel per kilometre at the least and a pixel per femtometre at the most.
  for (const CalibrationEntry& e : read.entries)
    if (!e.name.empty() && !(e.value >= kMinScale && e.value <= kMaxScale))
      return fail("a calibration's scale is not a possible number of pixels per metre");
  read.current = index;
  t = std::move(read);
  return true;
}

bool SaveMagnFile(WStringView path, const CalibrationTable& t) {
  const std::vector<uint8_t> bytes = WriteMagn(t);
  return bool(safefile::WriteFile(WToUtf8(path), bytes));
}

bool LoadMagnFile(WStringView path, CalibrationTable& t, std::string* why) {
  QFile f(WToQt(path));
  if (!f.open(QIODevice::ReadOnly)) {
    if (why) *why = "the file cannot be opened";
    return false;
  }
  // Checked before reading, so a large unrelated file is not loaded into memory; ReadMagn checks
  // the length again on the bytes that were read.
  if (f.size() != static_cast<qint64>(kMagnFileSize)) {
    if (why) *why = "the file has not the size of a calibration file";
    return false;
  }
  const QByteArray b = f.readAll();
  return ReadMagn(reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size()), t, why);
}
