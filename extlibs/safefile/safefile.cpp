#include "safefile/safefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "system_calls.h"

namespace safefile {

namespace {

int realOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

const SystemCalls kReal{realOpen, ::write, ::fsync, ::fchmod, ::close, ::rename};
std::atomic<const SystemCalls*> current{&kReal};

int lastError(int fallback = EIO) { return errno ? errno : fallback; }

// The file a link names (so that the link stays a link); the path itself when it is no link or names nothing.
std::string resolved(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string out(real);
  std::free(real);
  return out;
}

// A hidden name beside the target that keeps its last extension, for libraries that choose a format by it.
std::string temporaryName(const std::string& folder, const std::string& name) {
  static std::atomic<unsigned> counter{std::random_device{}()};
  const size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot > 0;
  const std::string stem = hasExtension ? name.substr(0, dot) : name;
  const std::string extension = hasExtension ? name.substr(dot) : std::string();
  unsigned n = counter.fetch_add(0x9E3779B9u) ^ static_cast<unsigned>(::getpid());
  std::string tag;
  for (int i = 0; i < 6; ++i, n /= 36) tag += "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36];
  return folder + "." + stem + "." + tag + extension;
}

}  // namespace

const SystemCalls& Calls() { return *current.load(); }
void SetCallsForTesting(const SystemCalls* calls) { current.store(calls ? calls : &kReal); }

std::string Result::Text() const { return error ? std::strerror(error) : std::string(); }

Replacement::Replacement(const std::string& path, const Options& options) : options_(options) {
  if (path.empty()) {
    startError_ = ENOENT;
    return;
  }
  target_ = options_.followLinks ? resolved(path) : path;
  const size_t slash = target_.rfind('/');
  folder_ = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  if (name.empty()) {
    startError_ = EISDIR;
    return;
  }
  // Without following, a link is replaced as a new file would be.
  struct stat old {};
  const bool replacing = options_.followLinks ? ::stat(target_.c_str(), &old) == 0
                                              : ::lstat(target_.c_str(), &old) == 0 && !S_ISLNK(old.st_mode);
  if (replacing && S_ISDIR(old.st_mode)) {
    startError_ = EISDIR;
    return;
  }
  // A file its owner made read-only is not replaced behind their back.
  if (replacing && ::access(target_.c_str(), W_OK) != 0) {
    startError_ = lastError(EACCES);
    return;
  }
  // Never more open than the file will be (a private file is never readable by others, not even for a moment);
  // a new file's mode is what the umask leaves of 0666.
  const mode_t createMode = options_.mode ? *options_.mode & 0777 : replacing ? old.st_mode & 0777 : 0666;
  const SystemCalls& sys = Calls();
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = temporaryName(folder_, name);
    errno = 0;
    fd_ = sys.open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    startError_ = lastError();
    temp_.clear();
    return;
  }
  struct stat made {};
  if (options_.mode) mode_ = *options_.mode & 07777;
  else if (replacing) mode_ = old.st_mode & 07777;
  else mode_ = ::fstat(fd_, &made) == 0 ? made.st_mode & 07777 : 0644;
}

Replacement::~Replacement() { Discard(); }

Result Replacement::Write(const void* data, size_t size) {
  if (done_) return {EBADF};
  if (startError_ || writeError_) return {startError_ ? startError_ : writeError_};
  const SystemCalls& sys = Calls();
  const char* p = static_cast<const char*>(data);
  for (size_t done = 0; done < size;) {
    errno = 0;
    const ssize_t n = sys.write(fd_, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      writeError_ = lastError(ENOSPC);
      return {writeError_};
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

Result Replacement::Commit() {
  if (done_) return {EBADF};
  int error = startError_ ? startError_ : writeError_;
  const SystemCalls& sys = Calls();
  if (!error) {
    errno = 0;
    // A full disk or a lost network share may say so only here.
    if (sys.close(fd_) != 0) error = lastError();
    fd_ = -1;
  }
  if (!error) {
    // By name: a library may have put a file of its own in the temporary file's place.
    errno = 0;
    const int fd = sys.open(temp_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0) {
      error = lastError();
    } else {
      errno = 0;
      if (sys.fchmod(fd, mode_) != 0) error = lastError();
      errno = 0;
      if (!error && options_.durable && sys.fsync(fd) != 0) error = lastError();
      errno = 0;
      if (sys.close(fd) != 0 && !error) error = lastError();
    }
  }
  errno = 0;
  if (!error && sys.rename(temp_.c_str(), target_.c_str()) != 0) error = lastError();
  if (error) {
    Discard();
    return {error};
  }
  done_ = true;
  if (!options_.durable) return {};
  errno = 0;
  const int dir = sys.open(folder_.empty() ? "." : folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir < 0) return {lastError()};
  errno = 0;
  // A file system that cannot flush a folder (EINVAL) has nothing more to flush.
  if (sys.fsync(dir) != 0 && errno != EINVAL) error = lastError();
  sys.close(dir);
  return {error};
}

void Replacement::Discard() {
  if (done_) return;
  done_ = true;
  if (fd_ >= 0) Calls().close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

Result WriteFile(const std::string& path, std::string_view bytes, const Options& options) {
  Replacement file(path, options);
  if (const Result r = file.Write(bytes.data(), bytes.size()); !r) return r;
  return file.Commit();
}

}  // namespace safefile
