// Writing a user's file so that a failed save never costs the file it would replace. The new content goes to a
// temporary file in the same folder, is flushed to the disk, takes the replaced file's permissions and then its
// place by a rename, and the folder is flushed so that the rename survives a power cut. A failure names the
// system error that stopped it, removes the temporary file and leaves the old file as it was.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace safefile {

struct Result {
  int error = 0;  // the errno of the step that failed; 0 when the file is in place
  explicit operator bool() const { return error == 0; }
  // The system's text for the error ("No space left on device").
  std::string Text() const;
};

struct Options {
  // The permissions the file gets, as they stand. Unset: a replaced file keeps its own, a new one gets 0666
  // less the umask.
  std::optional<mode_t> mode;
  // The file flushed before the rename and the folder after it. Only a file that can be made again (a cache)
  // goes without.
  bool durable = true;
  // A path that is a symbolic link writes the file the link names; without, the link itself is replaced.
  bool followLinks = true;
};

// Writes bytes as the whole file at path.
Result WriteFile(const std::string& path, std::string_view bytes, const Options& options = {});
inline Result WriteFile(const std::string& path, std::span<const std::uint8_t> bytes, const Options& options = {}) {
  return WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options);
}

// The same, for writers that write piece by piece, to a descriptor or to a file name of their own: everything
// goes to the temporary file, and Commit puts it in the target's place. Unless committed the temporary file
// goes when this does.
class Replacement {
 public:
  explicit Replacement(const std::string& path, const Options& options = {});
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // Why the temporary file could not be made (then Write and Commit fail with the same error).
  Result Started() const { return {startError_}; }
  // The temporary file, which exists from the start: a library that writes to a name may open it, or replace
  // it with a file of its own (cfitsio after a "!" in front of the name, libzip).
  const std::string& TemporaryPath() const { return temp_; }
  // The temporary file open for writing; -1 when it could not be made.
  int Descriptor() const { return fd_; }
  // Appends to the temporary file through the descriptor.
  Result Write(const void* data, size_t size);
  // Flushes the temporary file, gives it the target's permissions and renames it over the target, then flushes
  // the folder. A failure before the rename removes the temporary file and keeps the target as it was; only
  // the folder's flush comes after it, and its failure is told although the new file is in place.
  Result Commit();
  // Removes the temporary file; the target stays as it was.
  void Discard();

 private:
  std::string target_, folder_, temp_;
  Options options_;
  mode_t mode_ = 0;  // what Commit gives the file
  int fd_ = -1;
  int startError_ = 0, writeError_ = 0;
  bool done_ = false;
};

}  // namespace safefile
