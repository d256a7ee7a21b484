#include "platform/clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cstring>

std::string ClipboardMimeType(const std::string& format) { return "application/x-glimora-" + format; }

namespace {

constexpr const char* kBmp = "image/bmp";
constexpr const char* kGnomeFiles = "x-special/gnome-copied-files";
constexpr const char* kKdeCut = "application/x-kde-cutselection";

QByteArray bmpFileOf(const std::vector<uint8_t>& dib) {
  // A BMP file is the packed DIB behind a 14-byte file header whose offset points past the colour table.
  if (dib.size() < 40) return {};
  auto u32 = [&](size_t at) {
    return uint32_t{dib[at]} | (uint32_t{dib[at + 1]} << 8) | (uint32_t{dib[at + 2]} << 16) | (uint32_t{dib[at + 3]} << 24);
  };
  const uint32_t headerSize = u32(0), clrUsed = u32(32);
  const uint16_t bits = static_cast<uint16_t>(dib[14] | (dib[15] << 8));
  uint32_t colours = clrUsed ? (clrUsed & 0xFFFF) : (bits <= 8 ? (1u << bits) : 0u);
  const uint64_t offset = 14ull + headerSize + 4ull * colours;
  QByteArray out(14, '\0');
  out[0] = 'B';
  out[1] = 'M';
  const uint64_t total = 14ull + dib.size();
  for (int i = 0; i < 4; ++i) {
    out[2 + i] = static_cast<char>((total >> (8 * i)) & 0xFF);
    out[10 + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
  }
  out.append(reinterpret_cast<const char*>(dib.data()), static_cast<int>(dib.size()));
  return out;
}

std::vector<uint8_t> dibOfImage(const QImage& source) {
  const QImage img = source.convertToFormat(QImage::Format_RGB888);
  const int w = img.width(), h = img.height();
  if (w <= 0 || h <= 0) return {};
  const size_t stride = ((static_cast<size_t>(w) * 24 + 31) / 32) * 4;
  std::vector<uint8_t> dib(40 + stride * static_cast<size_t>(h), 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(w));
  put32(8, static_cast<uint32_t>(h));
  dib[12] = 1;
  dib[14] = 24;
  put32(20, static_cast<uint32_t>(stride * static_cast<size_t>(h)));
  for (int y = 0; y < h; ++y) {
    const uchar* src = img.constScanLine(h - 1 - y);
    uint8_t* dst = dib.data() + 40 + stride * static_cast<size_t>(y);
    for (int x = 0; x < w; ++x) {
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  return dib;
}

class SystemClipboard final : public IClipboard {
 public:
  QClipboard* cb() const { return QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr; }

  bool SetText(WStringView text) override {
    if (!cb()) return false;
    cb()->setText(WToQt(text));
    return true;
  }
  std::optional<WString> GetText() override {
    if (!cb()) return std::nullopt;
    const QMimeData* m = cb()->mimeData();
    if (!m || !m->hasText()) return std::nullopt;
    return QtToW(m->text());
  }
  bool SetDib(const std::vector<uint8_t>& dib) override {
    if (!cb()) return false;
    const QByteArray bmp = bmpFileOf(dib);
    if (bmp.isEmpty()) return false;
    auto* m = new QMimeData();
    m->setData(kBmp, bmp);
    QImage img;
    if (img.loadFromData(bmp, "BMP")) m->setImageData(img);
    cb()->setMimeData(m);
    return true;
  }
  std::optional<std::vector<uint8_t>> GetDib() override {
    if (!cb()) return std::nullopt;
    const QMimeData* m = cb()->mimeData();
    if (!m) return std::nullopt;
    if (m->hasFormat(kBmp)) {
      const QByteArray b = m->data(kBmp);
      if (b.size() > 14 + 40 && b[0] == 'B' && b[1] == 'M')
        return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(b.constData()) + 14,
                                    reinterpret_cast<const uint8_t*>(b.constData()) + b.size());
    }
    if (m->hasImage()) {
      auto d = dibOfImage(qvariant_cast<QImage>(m->imageData()));
      if (!d.empty()) return d;
    }
    return std::nullopt;
  }
  bool SetData(const std::string& format, const std::vector<uint8_t>& bytes) override {
    if (!cb()) return false;
    auto* m = new QMimeData();
    m->setData(QString::fromStdString(ClipboardMimeType(format)),
               QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
    cb()->setMimeData(m);
    return true;
  }
  std::optional<std::vector<uint8_t>> GetData(const std::string& format) override {
    if (!cb()) return std::nullopt;
    const QMimeData* m = cb()->mimeData();
    const QString mime = QString::fromStdString(ClipboardMimeType(format));
    if (!m || !m->hasFormat(mime)) return std::nullopt;
    const QByteArray b = m->data(mime);
    return std::vector<uint8_t>(b.begin(), b.end());
  }
  bool HasDib() override {
    const QMimeData* m = cb() ? cb()->mimeData() : nullptr;
    return m && (m->hasFormat(kBmp) || m->hasImage());
  }
  bool HasFormat(const std::string& format) override {
    const QMimeData* m = cb() ? cb()->mimeData() : nullptr;
    return m && m->hasFormat(QString::fromStdString(ClipboardMimeType(format)));
  }
  bool SetFiles(const std::vector<WString>& paths, bool cut) override {
    if (!cb()) return false;
    QList<QUrl> urls;
    QByteArray gnome = cut ? "cut" : "copy";
    for (const WString& p : paths) {
      const QUrl u = QUrl::fromLocalFile(WToQt(p));
      urls << u;
      gnome += "\n" + u.toEncoded();
    }
    auto* m = new QMimeData();
    m->setUrls(urls);
    m->setData(kGnomeFiles, gnome);
    m->setData(kKdeCut, cut ? "1" : "0");
    cb()->setMimeData(m);
    return true;
  }
  std::optional<std::pair<std::vector<WString>, bool>> GetFiles() override {
    const QMimeData* m = cb() ? cb()->mimeData() : nullptr;
    if (!m || !m->hasUrls()) return std::nullopt;
    std::vector<WString> paths;
    for (const QUrl& u : m->urls())
      if (u.isLocalFile()) paths.push_back(QtToW(u.toLocalFile()));
    if (paths.empty()) return std::nullopt;
    bool cut = m->data(kKdeCut) == "1" || m->data(kGnomeFiles).startsWith("cut");
    return std::make_pair(paths, cut);
  }
};

SystemClipboard g_system;
IClipboard* g_clipboard = &g_system;

}  // namespace

IClipboard& Clipboard() { return *g_clipboard; }
void SetClipboard(IClipboard* c) { g_clipboard = c ? c : &g_system; }

void MemoryClipboard::clear() {
  text_.reset();
  dib_.reset();
  data_.clear();
  files_.reset();
}
bool MemoryClipboard::SetText(WStringView text) {
  if (refuse) return false;
  clear();
  text_ = WString(text);
  ++sets;
  return true;
}
std::optional<WString> MemoryClipboard::GetText() { return refuse ? std::nullopt : text_; }
bool MemoryClipboard::SetDib(const std::vector<uint8_t>& dib) {
  if (refuse) return false;
  clear();
  dib_ = dib;
  ++sets;
  return true;
}
std::optional<std::vector<uint8_t>> MemoryClipboard::GetDib() {
  if (refuse || !dib_) return std::nullopt;
  ++fetches;
  return dib_;
}
bool MemoryClipboard::HasDib() { return !refuse && dib_.has_value(); }
bool MemoryClipboard::SetData(const std::string& format, const std::vector<uint8_t>& bytes) {
  if (refuse) return false;
  clear();
  data_.emplace_back(format, bytes);
  ++sets;
  return true;
}
std::optional<std::vector<uint8_t>> MemoryClipboard::GetData(const std::string& format) {
  if (refuse) return std::nullopt;
  for (auto& [f, b] : data_)
    if (f == format) {
      ++fetches;
      return b;
    }
  return std::nullopt;
}
bool MemoryClipboard::HasFormat(const std::string& format) {
  return !refuse && std::any_of(data_.begin(), data_.end(), [&](const auto& d) { return d.first == format; });
}
bool MemoryClipboard::SetFiles(const std::vector<WString>& paths, bool cut) {
  if (refuse) return false;
  clear();
  files_ = std::make_pair(paths, cut);
  ++sets;
  return true;
}
std::optional<std::pair<std::vector<WString>, bool>> MemoryClipboard::GetFiles() {
  return refuse ? std::nullopt : files_;
}
