/*
 * Translates filter strings of the form description|patterns|...|| into Qt's file dialog filters,
 * and shows the open, save and folder dialogs through a replaceable IFileDialogs. pairsOf parses
 * the string; qtEntry writes one entry, and QtFilterOf and QtFilterFor share it so that a
 * preselected filter matches its text in the list exactly. Callers go through FileDialogs(), which
 * returns the Qt dialogs unless SetFileDialogs put in another object; ScriptedFileDialogs answers
 * from queues instead of showing windows.
 */
#include "widgets/filedlg.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

std::vector<WString> split(WStringView s, char16_t sep) {
  std::vector<WString> out;
  size_t at = 0;
  for (;;) {
    const size_t next = s.find(sep, at);
    out.emplace_back(s.substr(at, next == WStringView::npos ? WStringView::npos : next - at));
    if (next == WStringView::npos) break;
    at = next + 1;
  }
  return out;
}

struct Pair {
  WString description;
  std::vector<WString> patterns;
};

std::vector<Pair> pairsOf(WStringView filter) {
  std::vector<WString> parts = split(filter, u'|');
  std::vector<Pair> out;
  // For "TIFF|*.tif;*.tiff|All|*.*||" the six parts give two pairs, and the empty part at index 4
  // ends the loop. A last description without patterns is dropped by the i + 1 test.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) break;  // the closing "||"
    Pair p;
    p.description = parts[i];
    for (WString pat : split(parts[i + 1], u';')) {
      pat = Trim(pat);
      // Taken as a wildcard, *.* asks for a dot in the name; * also matches names without one.
      if (pat == u"*.*") pat.assign(1, u'*');
      if (!pat.empty()) p.patterns.push_back(pat);
    }
    out.push_back(std::move(p));
  }
  return out;
}

class QtFileDialogs final : public IFileDialogs {
 public:
  std::vector<WString> Open(QWidget* parent, const FileDialogRequest& r) override {
    std::vector<WString> out;
    const QString filter = WToQt(QtFilterOf(r.filter));
    if (r.multiple) {
      for (const QString& f : QFileDialog::getOpenFileNames(parent, WToQt(r.title), WToQt(r.initialPath), filter))
        out.push_back(QtToW(f));
    } else {
      const QString f = QFileDialog::getOpenFileName(parent, WToQt(r.title), WToQt(r.initialPath), filter);
      if (!f.isEmpty()) out.push_back(QtToW(f));
    }
    return out;
  }
  std::optional<WString> Save(QWidget* parent, const FileDialogRequest& r) override {
    QFileDialog::Options o;
    if (!r.overwritePrompt) o |= QFileDialog::DontConfirmOverwrite;
    // The filter of the proposed name's type is the chosen one; a name typed without a type takes the type
    // of the filter chosen when the dialog closes.
    const QString suffix = QFileInfo(WToQt(r.initialPath)).suffix();
    QString selected = WToQt(QtFilterFor(r.filter, suffix.isEmpty() ? r.defaultExt : QtToW(suffix)));
    const QString f =
        QFileDialog::getSaveFileName(parent, WToQt(r.title), WToQt(r.initialPath), WToQt(QtFilterOf(r.filter)), &selected, o);
    if (f.isEmpty()) return std::nullopt;
    const WString chosen = ExtensionOfQtFilter(QtToW(selected));
    return WithDefaultExtension(QtToW(f), chosen.empty() ? r.defaultExt : chosen);
  }
  std::optional<WString> Folder(QWidget* parent, const FileDialogRequest& r) override {
    const QString f = QFileDialog::getExistingDirectory(parent, WToQt(r.title), WToQt(r.initialPath));
    if (f.isEmpty()) return std::nullopt;
    return QtToW(f);
  }
};

QtFileDialogs g_qt;
IFileDialogs* g_dialogs = &g_qt;

}  // namespace

IFileDialogs& FileDialogs() { return *g_dialogs; }
// The pointer is not owned: an object set here has to live until it is replaced, and null brings
// back the Qt dialogs.
void SetFileDialogs(IFileDialogs* d) { g_dialogs = d ? d : &g_qt; }

namespace {
// A pair as Qt's dialog shows and reads it: the description with its patterns in one pair of brackets (Qt
// takes the last brackets as the patterns, so a description that shows its own in the program's form has
// them replaced, not repeated).
WString qtEntry(const Pair& p) {
  WString label = Trim(p.description);
  if (!label.empty() && label.back() == u')') {
    // A trailing bracket is cut just when it holds a *: "TIFF (*.tif)" with two patterns becomes
    // "TIFF (*.tif *.tiff)", while "Camera (raw)" keeps its words.
    const size_t open = label.rfind(u'(');
    if (open != WString::npos && label.find(u'*', open) != WString::npos) label = Trim(label.substr(0, open));
  }
  WString pats;
  for (const WString& pat : p.patterns) pats += (pats.empty() ? u"" : u" ") + pat;
  return label + u" (" + pats + u")";
}
}  // namespace

WString QtFilterOf(WStringView filter) {
  WString out;
  for (const Pair& p : pairsOf(filter)) {
    if (!out.empty()) out += u";;";
    out += qtEntry(p);
  }
  return out;
}

WString QtFilterFor(WStringView filter, WStringView extension) {
  // The extension is expected without its dot: "TIF" becomes "*.tif" and matches regardless of
  // case. With no match the first entry is returned, and with no entries an empty string.
  const WString wanted = u"*." + ToLower(extension);
  const std::vector<Pair> pairs = pairsOf(filter);
  for (const Pair& p : pairs)
    for (const WString& pat : p.patterns)
      if (ToLower(pat) == wanted) return qtEntry(p);
  return pairs.empty() ? WString() : qtEntry(pairs.front());
}

WString ExtensionOfQtFilter(WStringView entry) {
  const size_t open = entry.rfind(u'(');
  if (open == WStringView::npos) return {};
  // Takes the first pattern in the last brackets: "TIFF (*.tif *.tiff)" gives "*.tif" and so tif.
  // A pattern such as * yields nothing, since it names no type to append, and Save then uses the
  // caller's default extension.
  const WStringView first = entry.substr(open + 1, entry.find_first_of(u" )", open + 1) - open - 1);
  if (first.size() < 3 || first.substr(0, 2) != u"*." || first.find_first_of(u"*?[", 2) != WStringView::npos) return {};
  return WString(first.substr(2));
}

std::vector<std::vector<WString>> FilterPatterns(WStringView filter) {
  std::vector<std::vector<WString>> out;
  for (const Pair& p : pairsOf(filter)) out.push_back(p.patterns);
  return out;
}

WString WithDefaultExtension(WStringView path, WStringView ext) {
  if (ext.empty()) return WString(path);
  const QFileInfo info(WToQt(path));
  if (!info.suffix().isEmpty()) return WString(path);
  WString e(ext);
  if (!e.empty() && e[0] == u'.') e.erase(0, 1);
  return WString(path) + u"." + e;
}

std::vector<WString> ScriptedFileDialogs::Open(QWidget*, const FileDialogRequest& r) {
  // The request is recorded before the queue is looked at, so it can be inspected even when an
  // empty queue makes the call act as cancelled.
  requests.push_back(r);
  if (openAnswers.empty()) return {};
  auto a = openAnswers.front();
  openAnswers.pop_front();
  return a;
}
std::optional<WString> ScriptedFileDialogs::Save(QWidget*, const FileDialogRequest& r) {
  requests.push_back(r);
  if (saveAnswers.empty()) return std::nullopt;
  auto a = saveAnswers.front();
  saveAnswers.pop_front();
  // A queued nullopt is a cancel. The request's default extension is added to a name without one,
  // whatever its filter says.
  return a ? std::optional<WString>(WithDefaultExtension(*a, r.defaultExt)) : std::nullopt;
}
std::optional<WString> ScriptedFileDialogs::Folder(QWidget*, const FileDialogRequest& r) {
  requests.push_back(r);
  if (folderAnswers.empty()) return std::nullopt;
  auto a = folderAnswers.front();
  folderAnswers.pop_front();
  return a;
}
