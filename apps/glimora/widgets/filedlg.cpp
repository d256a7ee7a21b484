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
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) break;  // the closing "||"
    Pair p;
    p.description = parts[i];
    for (WString pat : split(parts[i + 1], u';')) {
      pat = Trim(pat);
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
    const QString f =
        QFileDialog::getSaveFileName(parent, WToQt(r.title), WToQt(r.initialPath), WToQt(QtFilterOf(r.filter)), nullptr, o);
    if (f.isEmpty()) return std::nullopt;
    return WithDefaultExtension(QtToW(f), r.defaultExt);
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
void SetFileDialogs(IFileDialogs* d) { g_dialogs = d ? d : &g_qt; }

WString QtFilterOf(WStringView filter) {
  WString out;
  for (const Pair& p : pairsOf(filter)) {
    if (!out.empty()) out += u";;";
    WString pats;
    for (const WString& pat : p.patterns) pats += (pats.empty() ? u"" : u" ") + pat;
    // A description that already shows its patterns in brackets keeps them; Qt reads the last brackets.
    out += p.description + u" (" + pats + u")";
  }
  return out;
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
  return a ? std::optional<WString>(WithDefaultExtension(*a, r.defaultExt)) : std::nullopt;
}
std::optional<WString> ScriptedFileDialogs::Folder(QWidget*, const FileDialogRequest& r) {
  requests.push_back(r);
  if (folderAnswers.empty()) return std::nullopt;
  auto a = folderAnswers.front();
  folderAnswers.pop_front();
  return a;
}
