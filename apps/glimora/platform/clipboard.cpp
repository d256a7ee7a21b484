/*
 * Gives the program one clipboard interface with two implementations: the system clipboard through
 * Qt, and one kept in memory. Callers reach the current one through Clipboard(), and SetClipboard
 * exchanges it. A successful set replaces the whole content, so text, pictures, private data and
 * file lists do not exist side by side. Pictures are offered in several forms at once, and reading
 * tries them from the most exact to the most general.
 */
#include "platform/clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cstring>

#include "picfile/dib_layout.h"
#include "picfile/picfile.h"

// A format named "layers" becomes application/x-glimora-layers. The name "dib" would give the same
// type as kDib below.
std::string ClipboardMimeType(const std::string& format) { return "application/x-glimora-" + format; }

namespace {

constexpr const char* kBmp = "image/bmp";
constexpr const char* kGnomeFiles = "x-special/gnome-copied-files";
constexpr const char* kKdeCut = "application/x-kde-cutselection";

// The packed DIB as the program made it (any bit count), for the program's own pastes.
constexpr const char* kDib = "application/x-glimora-dib";

// A bitmap file for other programs, written by the image-file library (deeper images as 24 bits).
QByteArray BmpFileOf(const std::vector<uint8_t>& dib) {
  // The first four bytes are the header size in little-endian order and must say 40. The length is
  // tested against 40 before ContentSizeOf reads the header, and then against the size the header
  // calls for, so the library gets a complete bitmap.
  if (dib.size() < 40 || dib[0] != 40 || dib[1] || dib[2] || dib[3] || dib.size() < dib_layout::ContentSizeOf(dib.data()))
    return {};
  PicFileInfo info{};
  uint64_t size = 0;
  void* file = PicFile_SaveMemory(dib.data(), PICFILE_BMP, &info, &size);
  if (!file) return {};
  // The bytes are copied out because the buffer belongs to the library and is released on the next
  // line.
  QByteArray out(static_cast<const char*>(file), static_cast<int>(size));
  PicFile_Free(file);
  return out;
}

// An image file's bytes (any bitmap another program offers, any kind of header) as a packed DIB.
std::optional<std::vector<uint8_t>> DibOfFile(const QByteArray& bytes) {
  if (bytes.isEmpty()) return std::nullopt;
  PicFileInfo info{};
  void* dib = PicFile_OpenMemory(bytes.constData(), static_cast<uint64_t>(bytes.size()), &info);
  if (!dib) return std::nullopt;
  const auto* h = static_cast<const uint8_t*>(dib);
  // The library returns only a pointer, so the length is worked out from the bitmap's header.
  const auto size = static_cast<size_t>(dib_layout::ContentSizeOf(dib));
  std::vector<uint8_t> out(h, h + size);
  PicFile_Free(dib);
  return out;
}

// Goes through a bitmap file in memory, so pictures from Qt reach the packed form by the same path
// as files from other programs.
std::optional<std::vector<uint8_t>> DibOfImage(const QImage& image) {
  if (image.isNull()) return std::nullopt;
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "BMP")) return std::nullopt;
  return DibOfFile(bmp);
}

class SystemClipboard final : public IClipboard {
 public:
  // Null while there is no application object; Qt's clipboard cannot be used without one, so each
  // method checks this first.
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
    const QByteArray bmp = BmpFileOf(dib);
    // Nothing has been set yet at this point, so the old clipboard content survives a bitmap that
    // cannot be converted.
    if (bmp.isEmpty()) return false;
    // All forms go into one object because each setMimeData replaces the content. The clipboard
    // takes ownership of it, so it is not deleted here.
    auto* m = new QMimeData();
    m->setData(kDib, QByteArray(reinterpret_cast<const char*>(dib.data()), static_cast<int>(dib.size())));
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
    // The program's own form comes first since it keeps the original bit count, while the bitmap
    // file may have been reduced to 24 bits.
    if (m->hasFormat(kDib)) {
      const QByteArray b = m->data(kDib);
      return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(b.constData()),
                                  reinterpret_cast<const uint8_t*>(b.constData()) + b.size());
    }
    // A bitmap that cannot be read does not end the search; the general image form is still tried.
    if (m->hasFormat(kBmp))
      if (auto d = DibOfFile(m->data(kBmp))) return d;
    if (m->hasImage()) return DibOfImage(qvariant_cast<QImage>(m->imageData()));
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
    // Looks only at the offered formats and decodes nothing, so GetDib can still come back empty
    // after a true answer.
    return m && (m->hasFormat(kDib) || m->hasFormat(kBmp) || m->hasImage());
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
    // URLs that are not local files are skipped; if none remain, the result is the same as for no
    // files at all.
    for (const QUrl& u : m->urls())
      if (u.isLocalFile()) paths.push_back(QtToW(u.toLocalFile()));
    if (paths.empty()) return std::nullopt;
    // Either desktop's mark is enough. A missing format gives empty data, so a list without marks
    // counts as a copy.
    bool cut = m->data(kKdeCut) == "1" || m->data(kGnomeFiles).startsWith("cut");
    return std::make_pair(paths, cut);
  }
};

SystemClipboard g_system;
IClipboard* g_clipboard = &g_system;

}  // namespace

IClipboard& Clipboard() { return *g_clipboard; }
// The pointer is not owned: a clipboard set here must stay alive until it is replaced. Null
// returns to the system clipboard.
void SetClipboard(IClipboard* c) { g_clipboard = c ? c : &g_system; }

// Called by each set before storing, so that the new content replaces every other kind, as on the
// system clipboard.
void MemoryClipboard::clear() {
  text_.reset();
  dib_.reset();
  data_.clear();
  files_.reset();
}
bool MemoryClipboard::SetText(WStringView text) {
  // While refuse is set, a set fails and leaves both the content and the counter as they were.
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
  // Counts only successful reads of a picture or private data; text and file reads are not
  // counted.
  ++fetches;
  return dib_;
}
bool MemoryClipboard::HasDib() { return !refuse && dib_.has_value(); }
bool MemoryClipboard::SetData(const std::string& format, const std::vector<uint8_t>& bytes) {
  if (refuse) return false;
  clear();
  // After clear() this is the only entry, so a second SetData with another format drops the first.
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
