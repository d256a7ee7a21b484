/*
 * Checks suffixes, splits times, keeps bounded integers in the settings and converts pixels and
 * text. The functions do not call one another; cfgWrite and cfgRead meet only in the store, which
 * both open under the same names. The pixel functions change the caller's buffer in place.
 */
#include "utilities.h"

#include <QByteArray>
#include <QSettings>

#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "identity.h"

bool saveSupportFormat(const QString& path) {
  const int dot = path.lastIndexOf('.');
  // Refuses both a missing dot (-1) and one in first place (0).
  if (dot < 1) return false;
  const QString suffix = path.mid(dot + 1);
  return suffix == "jpg" || suffix == "jpeg" || suffix == "png" || suffix == "tiff" || suffix == "tif";
}

void formatTime(unsigned long long t, unsigned int& hours, unsigned int& minutes, unsigned int& seconds,
                unsigned int& milliseconds, unsigned int& micros) {
  // Each field divides what the next larger unit leaves over: 3723004005 gives 1 h, 2 min, 3 s, 4
  // ms, 5 µs. Hours do not wrap at 24.
  hours = static_cast<unsigned int>(t / 3600000000ULL);
  minutes = static_cast<unsigned int>((t % 3600000000ULL) / 60000000ULL);
  seconds = static_cast<unsigned int>((t % 60000000ULL) / 1000000ULL);
  milliseconds = static_cast<unsigned int>((t % 1000000ULL) / 1000ULL);
  micros = static_cast<unsigned int>(t % 1000ULL);
}

void cfgWrite(const char* group, const char* key, long long value) {
  QSettings store(get__APP_ORG_NAME(), get__CFG_NAME());
  store.beginGroup(group);
  store.setValue(key, value);
  store.endGroup();
}

long long cfgRead(const char* group, const char* key, long long def, long long min, long long max) {
  QSettings store(get__APP_ORG_NAME(), get__CFG_NAME());
  store.beginGroup(group);
  // A missing key gives def, which is then bounded as well: 7 with a maximum of 5 returns 5.
  const long long v = store.value(key, def).toLongLong();
  store.endGroup();
  if (v > max) return max;
  if (v < min) return min;
  return v;
}

void delay(unsigned int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void vFlipData(unsigned char* data, int width, int height) {
  if (!data || width <= 0 || height <= 1) return;
  // Rounds the row's bits up to whole 32-bit words: width 1 gives 55 / 32 = 1 word, 4 bytes; width
  // 5 gives 151 / 32 = 4 words, 16 bytes.
  const size_t stride = static_cast<size_t>((width * 24 + 31) / 32) * 4;
  unsigned char* row = new (std::nothrow) unsigned char[stride];
  // Without memory for the spare row the image stays as it was.
  if (!row) return;
  // Swaps rows in pairs from the outside in; the middle row of an odd height stays.
  for (int i = 0; i < height / 2; ++i) {
    unsigned char* a = data + stride * static_cast<size_t>(i);
    unsigned char* b = data + stride * static_cast<size_t>(height - 1 - i);
    std::memcpy(row, a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, row, stride);
  }
  delete[] row;
}

void bgr2rgb(unsigned char* data, int length) {
  if (!data) return;
  // Stops before an incomplete group: length 7 swaps at 0 and 3 and leaves the last byte.
  for (int i = 0; i < length - 2; i += 3) std::swap(data[i], data[i + 2]);
}

QString singleByteCharSet(const QString& text) {
  const QByteArray in = text.toUtf8();
  QByteArray out;
  out.reserve(in.size());
  for (int i = 0; i < in.size(); ++i) {
    const auto b = static_cast<unsigned char>(in[i]);
    // A lead byte 1110xxxx starts a three-byte UTF-8 sequence, the length of every character
    // converted here.
    if ((b & 0xF0) == 0xE0 && i + 2 < in.size()) {
      // Bytes EF BC 91 give 0xFF11, the full-width "1"; less 0xFEE0 that is 0x31, the ASCII "1".
      const unsigned cp = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(in[i + 1]) & 0x3Fu) << 6) |
                          (static_cast<unsigned char>(in[i + 2]) & 0x3Fu);
      if (cp == 0x3000) {
        out += ' ';
      } else if (cp >= 0xFF01 && cp <= 0xFF5E) {
        out += static_cast<char>(cp - 0xFEE0);
      } else {
        out.append(in.constData() + i, 3);
      }
      // Together with the loop's own step this passes the whole sequence.
      i += 2;
    } else {
      // Bytes of one-, two- and four-byte sequences pass through one at a time, unchanged.
      out += static_cast<char>(b);
    }
  }
  return QString::fromUtf8(out);
}
