// The browser's file services: which files are openable images, symbolic links as the shortcuts of this
// system, the listing of a folder, the check whether a listed file changed, and the file operations the
// browser offers (delete to the trash or for good, copy, move, link) with what failed and why. No widget.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "browser/items.h"
#include "platform/wstr.h"

namespace browse {

// ---- file types ----
// The application's file-type filter: the enable value of an extension (0 when it is not in its table).
// Without one the image-file library's own table decides.
void SetFileTypeFilter(std::function<int(WStringView extension)> filter);
bool IsOpenableType(WStringView extension);
// The text after the last dot of a path's file name (empty without one).
std::string ExtensionOf(const std::string& path);
// The position of the file's extension in the image-file library's table, or -1.
int GetFileTypeIndex(const std::string& file);

// ---- listing ----
// The resolved target of a symbolic link (a regular file at its end), or nothing.
std::optional<std::string> ResolveShortcut(const std::string& link);
// 1 for an openable image file, -1 for a symbolic link whose target is one (target written), 0 otherwise.
int IsOpenableFile(const std::string& path, std::string* target);

struct Listed {
  std::string path;
  std::optional<std::string> target;
};
// The openable files of a folder (ending in a separator) in the order the system gives them; false when it
// cannot be read. Names in `known` are left out.
bool ScanFolder(const std::string& folder, std::vector<Listed>& out, const std::vector<std::string>* known = nullptr);

// ---- change check ----
enum ChangeVerdict { kUnchanged = 0, kGone = 1, kChanged = 2 };
struct ChangeCheck {
  int verdict = kUnchanged;
  std::optional<std::string> newTarget;  // a link that points elsewhere now
};
// Whether the file of a listed item changed since `stored` (its last write time when its thumbnails were looked
// for; zero: not yet, unchanged). A changed file's cache file is deleted.
ChangeCheck CheckFileChanged(const std::string& path, const std::optional<std::string>& target, FileTime stored);

// ---- shortcuts ----
enum class Answer { Yes, No, Cancel };
// Asked when a name is taken: replace it (Yes), skip it (No) or stop (Cancel).
using AskReplace = std::function<Answer(const std::string& name)>;
// Makes a symbolic link to `target` in the folder, named as the target with ".lnk" added (unless it ends in
// ".lnk" already); 1 made, 0 cancelled, -1 failed (errno in *error) or declined (*error 0). A link never
// replaces the file it points to.
int CreateShortcut(const std::string& folder, const std::string& target, const AskReplace& ask, int* error = nullptr);

// ---- file operations ----
struct FileFailure {
  std::string path;
  int error = 0;            // errno of the step that failed
  bool intoItself = false;  // a folder into itself or below itself: refused before anything was written
};
struct FileOpResult {
  std::vector<std::string> done;
  std::vector<FileFailure> failed;
  bool cancelled = false;
};
// Moves the files to the desktop's trash, or deletes them for good; each failure is kept and the rest done.
FileOpResult DeleteFiles(const std::vector<std::string>& paths, bool toTrash);
// Copies or moves files (and folders) into a folder. A name that is taken is asked about; a copy into the
// folder it comes from gets a free name ("name (2).ext"); a move there does nothing; a folder is never copied
// or moved into itself or below itself (by the real paths). Each copy is written beside its place and renamed
// over it, so a failure leaves the old file as it was.
FileOpResult TransferFiles(const std::vector<std::string>& paths, const std::string& folder, bool move, const AskReplace& ask);
// Links each file into the folder (CreateShortcut), stopping at a cancel.
FileOpResult LinkFiles(const std::vector<std::string>& paths, const std::string& folder, const AskReplace& ask);

// The effect of files dragged over the browser (1 copy, 2 move, 4 link, 0 none): the browser's own drag only
// links (Alt, or Ctrl with Shift); from elsewhere Ctrl with Shift links, Ctrl copies, Alt links, no key moves.
int DropEffect(bool ownDrag, bool ctrl, bool shift, bool alt);

// ---- properties ----
// A file's own properties, for when the desktop has no file manager to show them: name, folder, size, the
// dates, a link's target and the image's size and depth (when known; 0 width: not read yet). When the file
// cannot be looked at, the reason instead.
struct FileProperties {
  bool ok = false;
  int error = 0;  // errno when not ok
  WString text;   // one "label: value" line each, translated
};
FileProperties DescribeFile(const std::string& path, int imageWidth, int imageHeight, int imageBitCount);

// The folder part of a path (separator included) and its name.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

}  // namespace browse
