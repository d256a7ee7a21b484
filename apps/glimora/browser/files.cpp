/*
 * Decides which files the browser can open, lists folders, spots changed files and carries out
 * delete, copy, move and link requests. Listing and change checks both resolve links through
 * ResolveShortcut, so a link is judged by the regular file at its end. The file operations pass
 * errors around as errno values with 0 for success, and collect them per path in a FileOpResult,
 * so one failure does not stop the rest. New links and copies are prepared beside their
 * destination and then put in place. Folder arguments must end in a slash, because names are
 * simply appended to them. The type filter is the only state shared between calls, and a mutex
 * guards it.
 */
#include "browser/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <i18n/i18n.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_set>

#include "browser/cache.h"
#include "picfile/picfile.h"
#include "safefile/safefile.h"

namespace browse {

namespace {

std::mutex g_filterLock;  // the filter is set at start-up and read by the workers
std::function<int(WStringView)> g_filter;

bool equalsNoCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[k]) != lower(b[k])) return false;
  }
  return true;
}

bool openableName(const std::string& path) {
  // The extension must pass through UTF-8 conversion for the type check, but the path itself stays
  // raw bytes, so names that are not valid UTF-8 can still be opened later.
  const std::string ext = ExtensionOf(path);
  return !ext.empty() && IsOpenableType(Utf8ToW(ext));
}

// An inode number is unique only within its device, so both must match. Two hard links to one file
// also count as the same file.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Callers treat 0 as success, so a failure that left errno at 0 must still give a nonzero code.
int lastError(int fallback = EIO) { return errno ? errno : fallback; }

// A name of the folder that is not taken: "name (2).ext", "name (3).ext", ...
std::string freeName(const std::string& folder, const std::string& name) {
  const size_t dot = name.rfind('.');
  // A dot in first place belongs to the stem: "1.png" becomes "1 (2).png", while ".profile"
  // becomes ".profile (2)" and not " (2).profile".
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
  for (int n = 2;; ++n) {
    const std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
    struct stat st {};
    // lstat rather than stat, so that a broken link also counts as a taken name.
    if (lstat((folder + candidate).c_str(), &st) != 0) return candidate;
  }
}

// The temporary name a copy is written under beside its place.
std::string tempBeside(const std::string& folder, const std::string& name) {
  // Staying in the destination folder lets the final rename work within one file system. The
  // process id keeps two running programs from using the same temporary name.
  return folder + "." + name + "." + std::to_string(::getpid()) + ".part";
}

// Copies a regular file's bytes, mode and times over dest (a link there is replaced, not followed); 0 or errno,
// dest as it was.
int copyRegular(const std::string& from, const std::string& dest) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return lastError();
  struct stat st {};
  if (fstat(in, &st) != 0) {
    const int e = lastError();
    ::close(in);
    return e;
  }
  safefile::Options o;
  // The mode comes from the open descriptor, so it belongs to the very file whose bytes are read.
  // The mask keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the
  // file kind.
  o.mode = st.st_mode & 07777;
  o.followLinks = false;
  safefile::Replacement out(dest, o);
  std::vector<char> buf(1 << 20);
  int error = out.Started().error;
  while (!error) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    // A signal can interrupt a read before any byte arrives; that is no failure, so the read is
    // repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = lastError();
    // Zero bytes means the end of the file and leaves error at 0; a negative count has just set
    // it.
    if (n <= 0) break;
    error = out.Write(buf.data(), static_cast<size_t>(n)).error;
  }
  ::close(in);
  if (error) return error;
  // The times are set after the last write, since each write would move the modification time on
  // again, and before Commit, so the file appears in place with its old times.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  futimens(out.Descriptor(), times);
  return out.Commit().error;
}

// Copies a link (as the link) or a folder (with everything in it) to a new name; 0 or errno.
int copyEntry(const std::string& from, const struct stat& st, const std::string& to) {
  if (S_ISLNK(st.st_mode)) {
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t n = ::readlink(from.c_str(), target.data(), PATH_MAX);
    if (n < 0) return lastError();
    // readlink does not end the text with a zero. It may fill PATH_MAX bytes, which is why the
    // buffer holds one more.
    target[static_cast<size_t>(n)] = 0;
    return ::symlink(target.data(), to.c_str()) == 0 ? 0 : lastError();
  }
  std::error_code ec;
  namespace fs = std::filesystem;
  // Links inside the folder are copied as links. Following them would pull in outside files, and a
  // link to a parent folder could lead the copy round in circles.
  fs::copy(fs::path(from), fs::path(to), fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) {
    // The reason is the copy's: removing the partial copy has an error code of its own.
    const int error = ec.value() ? ec.value() : EIO;
    std::error_code removed;
    fs::remove_all(fs::path(to), removed);
    return error;
  }
  return 0;
}

// Whether a path lies in the "files" folder of a trash of the desktop (the home trash or a volume's).
bool inTrash(const QString& path) {
  const QFileInfo f(path);
  if (path.isEmpty() || f.isRelative()) return false;
  const QDir files = f.absoluteDir();
  if (files.dirName() != "files") return false;
  QDir trash = files;
  if (!trash.cdUp()) return false;
  const QString name = trash.dirName();
  // Three layouts are accepted, each with an "info" folder beside "files": "Trash/files",
  // ".Trash-1000/files" and ".Trash/1000/files". In the last one the name to test is one level
  // higher, hence the further step up.
  QDir top = trash;
  return trash.exists("info") &&
         (name == "Trash" || name.startsWith(".Trash-") || (top.cdUp() && top.dirName() == ".Trash"));
}

// The real path of an existing file or folder, or nothing.
std::optional<std::string> realPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string out(real);
  std::free(real);
  return out;
}

// Whether the folder `into` is the folder `folder` or lies below it, by their real paths (links resolved).
bool insideFolder(const std::string& folder, const std::string& into) {
  const std::optional<std::string> source = realPath(folder), target = realPath(into);
  if (!source || !target) return false;
  // A shared prefix is not enough: "/p/subway" starts with "/p/sub" but the next character is "w",
  // not a slash. The root needs its own case, as "/" already ends in the slash that would be
  // looked for after it.
  return *target == *source || (target->size() > source->size() && target->compare(0, source->size(), *source) == 0 &&
                                ((*target)[source->size()] == '/' || *source == "/"));
}

// st must come from lstat. A link to a folder is then no directory here and only the link is
// unlinked, whereas remove_all is kept for real folders.
int removeEntry(const std::string& path, const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0 ? 0 : lastError();
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(path), ec);
  return ec ? (ec.value() ? ec.value() : EIO) : 0;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  // The slash stays with the folder, so FolderOf and NameOf joined give the path back: "/x/a.png"
  // splits into "/x/" and "a.png". A bare name has an empty folder.
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int DropEffect(bool ownDrag, bool ctrl, bool shift, bool alt) {
  // In the browser's own drag, Ctrl or Shift alone gives 0, so nothing happens; only Alt or both
  // keys together give 4.
  if (ownDrag) return alt || (ctrl && shift) ? 4 : 0;
  // This must be tested before Ctrl alone, or Ctrl with Shift would end as a copy.
  if (ctrl && shift) return 4;
  if (ctrl) return 1;
  return alt ? 4 : 2;
}

// ---- file types ----

void SetFileTypeFilter(std::function<int(WStringView)> filter) {
  std::lock_guard<std::mutex> l(g_filterLock);
  g_filter = std::move(filter);
}

bool IsOpenableType(WStringView extension) {
  {
    std::lock_guard<std::mutex> l(g_filterLock);
    // The filter runs while the lock is held, so it must not call IsOpenableType or
    // SetFileTypeFilter itself: the mutex is not recursive. A filter that is set decides alone,
    // and the library's table is then not consulted.
    if (g_filter) return g_filter(extension) != 0;
  }
  for (const PicFileExt* e = PicFile_ExtFmt(); e && e->ext; ++e)
    if (EqualsNoCase(e->ext, extension)) return true;
  return false;
}

std::string ExtensionOf(const std::string& path) {
  // The folder part is cut off first, so "/x.y/noext" has no extension. Unlike in freeName a
  // leading dot counts here: ".png" gives "png".
  const std::string name = NameOf(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

int GetFileTypeIndex(const std::string& file) {
  const std::string ext = ExtensionOf(file);
  if (ext.empty()) return -1;
  const WString w = Utf8ToW(ext);
  int k = 0;
  // The index counts through the library's table up to its entry without an extension. The filter
  // plays no part, so a type that is switched off still has its index.
  for (const PicFileExt* e = PicFile_ExtFmt(); e && e->ext; ++e, ++k)
    if (EqualsNoCase(e->ext, w)) return k;
  return -1;
}

// ---- listing ----

std::optional<std::string> ResolveShortcut(const std::string& link) {
  char* real = realpath(link.c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string target(real);
  std::free(real);
  struct stat st {};
  // realpath already fails for a broken link or a loop. This check also turns away links that end
  // at a folder, a pipe or a device.
  if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return target;
}

int IsOpenableFile(const std::string& path, std::string* target) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
  if (!S_ISLNK(st.st_mode)) return openableName(path) ? 1 : 0;
  std::optional<std::string> t = ResolveShortcut(path);
  // The link's own name is ignored: "text.png" pointing to "far.txt" gives 0, while "far.jpg.lnk"
  // pointing to "far.jpg" gives -1.
  if (!t || !openableName(*t)) return 0;
  if (target) *target = std::move(*t);
  return -1;
}

bool ScanFolder(const std::string& folder, std::vector<Listed>& out, const std::vector<std::string>* known) {
  if (folder.empty()) return false;
  DIR* d = opendir(folder.c_str());
  if (!d) return false;
  std::unordered_set<std::string> names;
  // These are bare file names, not paths, as they are compared with the directory entries. The set
  // keeps the lookup quick in large folders.
  if (known) names.insert(known->begin(), known->end());
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || e->d_type == DT_DIR) continue;
    if (known && names.count(name)) continue;
    const std::string path = folder + name;
    if (e->d_type == DT_REG) {
      // The common case needs no call to the system.
      if (openableName(path)) out.push_back({path, std::nullopt});
      continue;
    }
    std::string target;
    // Links come here, and so do entries whose kind the file system did not report (DT_UNKNOWN);
    // IsOpenableFile finds out with lstat and drops folders among them.
    const int kind = IsOpenableFile(path, &target);
    if (kind == 1) out.push_back({path, std::nullopt});
    else if (kind == -1) out.push_back({path, std::move(target)});
  }
  closedir(d);
  return true;
}

// ---- change check ----

ChangeCheck CheckFileChanged(const std::string& path, const std::optional<std::string>& target, FileTime stored) {
  ChangeCheck out;
  if (stored.IsZero()) return out;
  struct stat st {};
  std::string file = target ? *target : path;
  if (target) {
    if (lstat(path.c_str(), &st) != 0) {
      // Only a missing path counts as gone. Another error, such as EACCES, does not prove that the
      // file went, so the item stays unchanged.
      out.verdict = errno == ENOENT || errno == ENOTDIR ? kGone : kUnchanged;
      return out;
    }
    // A link may point elsewhere now: it is resolved again each time, which costs a few calls.
    std::optional<std::string> now = ResolveShortcut(path);
    if (!now) {
      out.verdict = kGone;
      return out;
    }
    // A new target settles the matter before any time is compared, since the stored time belongs
    // to the old target.
    if (*now != *target) {
      out.verdict = kChanged;
      out.newTarget = std::move(now);
      return out;
    }
  }
  if (stat(file.c_str(), &st) != 0) {
    out.verdict = errno == ENOENT || errno == ENOTDIR ? kGone : kUnchanged;
    return out;
  }
  // Any difference counts, not only a later time, so a file replaced by an older one is noticed
  // too. For a link both the time and the cache file are those of the target.
  if (FileTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec} != stored) {
    if (const std::optional<std::string> cache = GetThumbnailCachePath(file)) ::unlink(cache->c_str());
    out.verdict = kChanged;
  }
  return out;
}

// ---- shortcuts ----

int CreateShortcut(const std::string& folder, const std::string& target, const AskReplace& ask, int* error) {
  auto fail = [&](int e) {
    if (error) *error = e;
    return -1;
  };
  // A link's relative target is read from the folder the link lies in, so a bare name would point
  // at something else there.
  if (folder.empty() || target.find('/') == std::string::npos) return fail(EINVAL);
  std::string name = NameOf(target);
  if (!equalsNoCaseAscii(ExtensionOf(name), "lnk")) name += ".lnk";
  const std::string link = folder + name;
  struct stat existing {}, aimed {};
  if (lstat(link.c_str(), &existing) == 0) {
    // Replacing the very file the link points to would lose it.
    if (link == target || (stat(target.c_str(), &aimed) == 0 && sameFile(existing, aimed))) return fail(EEXIST);
    // Without a callback a taken name counts as declined, so nothing is replaced unasked.
    switch (ask ? ask(name) : Answer::No) {
      case Answer::No: return fail(0);  // declined: no failure
      case Answer::Cancel: return 0;
      case Answer::Yes: break;
    }
  }
  // symlink refuses a name that exists, so the link is made under a temporary name; rename then
  // replaces the old entry in one step.
  const std::string temp = tempBeside(folder, name);
  if (::symlink(target.c_str(), temp.c_str()) != 0) return fail(lastError());
  if (std::rename(temp.c_str(), link.c_str()) != 0) {
    // Kept before the clean-up, because unlink may overwrite errno.
    const int e = lastError();
    ::unlink(temp.c_str());
    return fail(e);
  }
  return 1;
}

// ---- file operations ----

FileOpResult DeleteFiles(const std::vector<std::string>& paths, bool toTrash) {
  FileOpResult r;
  // The desktop's trash lies in the user's data folder, which a new account may not have made yet.
  if (toTrash) QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
  for (const std::string& p : paths) {
    struct stat st {};
    // lstat looks at the entry itself, so a broken link can still be deleted.
    if (lstat(p.c_str(), &st) != 0) {
      r.failed.push_back({p, lastError(ENOENT)});
      continue;
    }
    int error = 0;
    if (toTrash) {
      const QString name = QFile::decodeName(QByteArray::fromStdString(p));
      QString there;
      if (!QFile::moveToTrash(name, &there)) {
        // The trash says nothing of why: a folder that is not writable is the common reason.
        const std::string folder = FolderOf(p);
        // If the folder is writable, EXDEV serves as the code for a trash that could not be used;
        // it does not come from a failed system call.
        error = ::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0 ? lastError(EACCES) : EXDEV;
      } else if (!inTrash(there)) {
        // Where no trash could be made the desktop's call files it beside the current folder: it comes back.
        std::rename(QFile::encodeName(QFileInfo(there).absoluteFilePath()).constData(), p.c_str());
        error = EXDEV;
      }
    } else {
      error = removeEntry(p, st);
    }
    if (error) r.failed.push_back({p, error});
    else r.done.push_back(p);
  }
  return r;
}

FileOpResult TransferFiles(const std::vector<std::string>& paths, const std::string& folder, bool move, const AskReplace& ask) {
  FileOpResult r;
  struct stat dir {};
  if (folder.empty() || stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) {
    for (const std::string& p : paths) r.failed.push_back({p, folder.empty() ? EINVAL : lastError(ENOENT)});
    return r;
  }
  for (size_t k = 0; k < paths.size(); ++k) {
    const std::string& src = paths[k];
    struct stat st {};
    if (lstat(src.c_str(), &st) != 0) {
      r.failed.push_back({src, lastError(ENOENT)});
      continue;
    }
    // A folder into itself would copy its own copy again and again.
    if (S_ISDIR(st.st_mode) && insideFolder(src, folder)) {
      r.failed.push_back({src, EINVAL, true});
      continue;
    }
    std::string name = NameOf(src);
    std::string dest = folder + name;
    struct stat there {};
    const bool taken = lstat(dest.c_str(), &there) == 0;
    if (taken && sameFile(st, there)) {
      // Into the folder it lies in: a move has nothing to do, a copy takes a free name.
      if (move) {
        r.done.push_back(src);
        continue;
      }
      name = freeName(folder, name);
      dest = folder + name;
    } else if (taken) {
      // Folders are never merged or replaced, so a clash with a folder on either side fails
      // without a question.
      if (S_ISDIR(st.st_mode) || S_ISDIR(there.st_mode)) {
        r.failed.push_back({src, EEXIST});
        continue;
      }
      const Answer a = ask ? ask(name) : Answer::No;
      if (a == Answer::Cancel) {
        r.cancelled = true;
        return r;
      }
      // A declined file goes into neither list: it was not done, but it did not fail either.
      if (a == Answer::No) continue;
    }
    // Within one file system a move is a single rename, which also replaces the destination once
    // that was agreed to.
    if (move && std::rename(src.c_str(), dest.c_str()) == 0) {
      r.done.push_back(src);
      continue;
    }
    // errno is still that of the rename above, so no call may come between them. EXDEV means
    // another file system, and the move goes on as a copy followed by removal of the source.
    if (move && errno != EXDEV) {
      r.failed.push_back({src, lastError()});
      continue;
    }
    // A copy (or a move to another file system): written under a temporary name, then renamed into place.
    int error = 0;
    if (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)) {
      const std::string temp = tempBeside(folder, name);
      error = copyEntry(src, st, temp);
      if (!error && std::rename(temp.c_str(), dest.c_str()) != 0) {
        // Saved first, since the lstat and the removal below may change errno.
        error = lastError();
        struct stat t {};
        if (lstat(temp.c_str(), &t) == 0) removeEntry(temp, t);
      }
    } else {
      error = copyRegular(src, dest);
    }
    // The source goes only after the copy is in place. If the removal fails, the source is listed
    // as failed although its copy remains in the folder.
    if (!error && move) error = removeEntry(src, st);
    if (error) r.failed.push_back({src, error});
    else r.done.push_back(src);
  }
  return r;
}

FileProperties DescribeFile(const std::string& path, int imageWidth, int imageHeight, int imageBitCount) {
  FileProperties p;
  struct stat own {}, file {};
  // own describes the entry itself and tells whether it is a link; file describes what it leads to
  // and supplies the size and dates. A broken link therefore yields only the error.
  if (lstat(path.c_str(), &own) != 0 || stat(path.c_str(), &file) != 0) {
    p.error = lastError(ENOENT);
    return p;
  }
  p.ok = true;
  auto line = [&p](const char* key, const WString& value) {
    // The line break goes before each line but the first, so the text does not end in an empty
    // line.
    if (!p.text.empty()) p.text += u"\n";
    p.text += WString(i18n_string(key)) + u": " + value;
  };
  auto when = [](const struct timespec& t) {
    return QtToW(QDateTime::fromSecsSinceEpoch(t.tv_sec).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  };
  const QString name = QFile::decodeName(QByteArray::fromStdString(NameOf(path)));
  line("ids_propname", QtToW(name));
  line("ids_propfolder", QtToW(QFile::decodeName(QByteArray::fromStdString(FolderOf(path)))));
  if (S_ISLNK(own.st_mode))
    if (const std::optional<std::string> target = realPath(path))
      line("ids_proplink", QtToW(QFile::decodeName(QByteArray::fromStdString(*target))));
  line("ids_propsize", i18n_format(i18n_string("ids_propbytes"), {Utf8ToW(std::to_string(static_cast<long long>(file.st_size)))}));
  line("ids_propmodified", when(file.st_mtim));
  struct statx born {};
  // Not every file system records a creation time. The mask tells whether the field was really
  // filled in; without it the line is left out.
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &born) == 0 && (born.stx_mask & STATX_BTIME))
    line("ids_propcreated", when({static_cast<time_t>(born.stx_btime.tv_sec), born.stx_btime.tv_nsec}));
  line("ids_propaccessed", when(file.st_atim));
  if (imageWidth > 0 && imageHeight > 0)
    line("ids_propimage", i18n_format(i18n_string("ids_propimagesize"),
                                      {Utf8ToW(std::to_string(imageWidth)), Utf8ToW(std::to_string(imageHeight)),
                                       Utf8ToW(std::to_string(imageBitCount))}));
  return p;
}

FileOpResult LinkFiles(const std::vector<std::string>& paths, const std::string& folder, const AskReplace& ask) {
  FileOpResult r;
  for (size_t k = 0; k < paths.size(); ++k) {
    int error = 0;
    const int made = CreateShortcut(folder, paths[k], ask, &error);
    if (made == 1) {
      r.done.push_back(paths[k]);
    } else if (made == 0) {
      r.cancelled = true;
      return r;
    } else if (error != 0) {
      // An error of 0 with -1 means the user declined, so the file appears in neither list.
      r.failed.push_back({paths[k], error});
    }
  }
  return r;
}

}  // namespace browse
