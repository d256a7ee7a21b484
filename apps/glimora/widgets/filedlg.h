// Open, save and folder dialogs behind an interface that tests answer. Filters are written as the program's
// code gives them ("Measurement File (*.msm)|*.msm|All Files (*.*)|*.*||").
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/wstr.h"

class QWidget;

struct FileDialogRequest {
  WString title;
  WString filter;        // the program's form
  WString defaultExt;    // without the dot; appended when the chosen name has none
  WString initialPath;   // folder or file
  bool multiple = false;
  bool overwritePrompt = true;
};

class IFileDialogs {
 public:
  virtual ~IFileDialogs() = default;
  // The chosen files (empty: cancelled).
  virtual std::vector<WString> Open(QWidget* parent, const FileDialogRequest& r) = 0;
  virtual std::optional<WString> Save(QWidget* parent, const FileDialogRequest& r) = 0;
  virtual std::optional<WString> Folder(QWidget* parent, const FileDialogRequest& r) = 0;
};

IFileDialogs& FileDialogs();
void SetFileDialogs(IFileDialogs* d);  // null: the real ones again

// "A (*.a)|*.a|All Files (*.*)|*.*||" as Qt's "A (*.a);;All Files (*)": each pair's description with its
// patterns ("*.*" meaning every file).
WString QtFilterOf(WStringView filter);
// The Qt entry of the first pair with a pattern of that extension ("png": "PNG (*.png)"), else of the first.
WString QtFilterFor(WStringView filter, WStringView extension);
// The extension of a Qt entry's first pattern when it names one ("PNG (*.png *.PNG)": "png"), else empty.
WString ExtensionOfQtFilter(WStringView entry);
// The patterns of the filter's pairs, in order ({"*.msm"}, {"*"}).
std::vector<std::vector<WString>> FilterPatterns(WStringView filter);
// The name with ".ext" appended when it has no extension.
WString WithDefaultExtension(WStringView path, WStringView ext);

// Answers from lists and records every request.
class ScriptedFileDialogs final : public IFileDialogs {
 public:
  std::vector<WString> Open(QWidget* parent, const FileDialogRequest& r) override;
  std::optional<WString> Save(QWidget* parent, const FileDialogRequest& r) override;
  std::optional<WString> Folder(QWidget* parent, const FileDialogRequest& r) override;
  std::deque<std::vector<WString>> openAnswers;
  std::deque<std::optional<WString>> saveAnswers, folderAnswers;
  std::vector<FileDialogRequest> requests;
};

class ScopedFileDialogs {
 public:
  ScopedFileDialogs() { SetFileDialogs(&dialogs); }
  ~ScopedFileDialogs() { SetFileDialogs(nullptr); }
  ScriptedFileDialogs dialogs;
};
