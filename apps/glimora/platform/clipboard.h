// The clipboard behind an interface that tests replace: texts, bitmaps (packed DIB blocks), data of
// registered formats and file lists (with the copy or cut intent).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/wstr.h"

class IClipboard {
 public:
  virtual ~IClipboard() = default;
  // Replaces the whole content with one item; false when the clipboard cannot be had.
  virtual bool SetText(WStringView text) = 0;
  virtual std::optional<WString> GetText() = 0;
  // A picture as a packed DIB block (header, colour table, bottom-up rows).
  virtual bool SetDib(const std::vector<uint8_t>& dib) = 0;
  virtual std::optional<std::vector<uint8_t>> GetDib() = 0;
  // Whether a picture is there, without fetching it (update handlers ask this every few hundred ms).
  virtual bool HasDib() = 0;
  // Data under a registered format name; several formats may be offered at once with SetFormats.
  virtual bool SetData(const std::string& format, const std::vector<uint8_t>& bytes) = 0;
  virtual std::optional<std::vector<uint8_t>> GetData(const std::string& format) = 0;
  virtual bool HasFormat(const std::string& format) = 0;
  // Files (absolute paths) to copy, or to move when cut.
  virtual bool SetFiles(const std::vector<WString>& paths, bool cut) = 0;
  // The files and whether they were cut; nothing without files.
  virtual std::optional<std::pair<std::vector<WString>, bool>> GetFiles() = 0;
};

// Registered format names map to MIME types: "{B939DD61-...}" gives "application/x-glimora-{B939DD61-...}".
std::string ClipboardMimeType(const std::string& format);

// The clipboard in force: the system's (through Qt) unless a test installed another. Never null.
IClipboard& Clipboard();
void SetClipboard(IClipboard* c);  // null: the system's again

// A clipboard in memory, for tests.
class MemoryClipboard final : public IClipboard {
 public:
  bool SetText(WStringView text) override;
  std::optional<WString> GetText() override;
  bool SetDib(const std::vector<uint8_t>& dib) override;
  std::optional<std::vector<uint8_t>> GetDib() override;
  bool HasDib() override;
  bool SetData(const std::string& format, const std::vector<uint8_t>& bytes) override;
  std::optional<std::vector<uint8_t>> GetData(const std::string& format) override;
  bool HasFormat(const std::string& format) override;
  bool SetFiles(const std::vector<WString>& paths, bool cut) override;
  std::optional<std::pair<std::vector<WString>, bool>> GetFiles() override;
  bool refuse = false;  // answers like a clipboard another program holds open
  int sets = 0;
  int fetches = 0;  // data handed out (GetDib, GetData)

 private:
  void clear();
  std::optional<WString> text_;
  std::optional<std::vector<uint8_t>> dib_;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> data_;
  std::optional<std::pair<std::vector<WString>, bool>> files_;
};
