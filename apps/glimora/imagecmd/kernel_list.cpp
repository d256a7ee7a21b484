/*
 * Keeps the two kernel lists in memory, fills them from their files or from the built-in tables,
 * writes them back, and converts kernels to and from the editor's cells. KernelNameLess is the one
 * order and the one test of equal names: sorting, Find and Insert all go through it. Insert relies
 * on its list being in that order already. KernelCells and KernelOfCells mirror each other, with
 * dx counted to the right of the anchor and dy upwards.
 */
#include "imagecmd/kernel_list.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>

#include "imagecmd/settings.h"
#include "safefile/safefile.h"
#include "shell/app.h"

namespace imagecmd {

namespace {

// The first-use kernels, in the list boxes' order.
constexpr const char16_t* kMorphologicalSet[] = {u"Circle 5x5", u"Circle 7x7", u"Colomn 1x3", u"Cross 3x3", u"Ring 3x3",
                                                 u"Ring 5x5",   u"Ring 7x7",   u"Row 3x1",    u"Square 2x2"};
constexpr const char16_t* kConvolutionSet[] = {
    u"higauss 5x5", u"higauss 7x7",  u"higauss 9x9",  u"hipass 3x3",   u"hipass 5x5",   u"hipass 7x7",  u"horzedge 3x3",
    u"horzedge 5x5", u"horzedge 7x7", u"laplace 3x3", u"laplace 5x5",  u"laplace 7x7",  u"sculpt ",     u"tophat 3x3",
    u"tophat 5x5",  u"tophat 7x7",   u"unsharp 3x3",  u"unsharp 5x5",  u"unsharp 7x7",  u"vertedge 3x3", u"vertedge 5x5",
    u"vertedge 7x7", u"well 3x3",    u"well 5x5",     u"well 7x7"};

// The file's bytes; false when it cannot be opened. Files are a few kilobytes; a huge one is not ours.
bool ReadAll(const WString& path, std::vector<uint8_t>& out) {
  QFile f(WToQt(path));
  if (!f.open(QIODevice::ReadOnly)) return false;
  constexpr qint64 kLargest = 16 << 20;
  if (f.size() > kLargest) return false;
  const QByteArray b = f.readAll();
  out.assign(reinterpret_cast<const uint8_t*>(b.constData()), reinterpret_cast<const uint8_t*>(b.constData()) + b.size());
  return true;
}

// Only A to Z are folded, independent of the locale; other letters compare by their code unit, so
// an accented capital and its small form are different names.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

}  // namespace

// A name that is the start of another comes first. Two names are equal when neither is less, so
// "Ring 3x3" and "ring 3x3" are the same.
bool KernelNameLess(const WString& a, const WString& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char16_t x, char16_t y) { return Fold(x) < Fold(y); });
}

WString KernelFolder() {
  const CScopeApp* app = theApp();
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) base = QCoreApplication::applicationDirPath();
  if (app) base += "/" + WToQt(app->AppCompanyName) + "/" + WToQt(app->AppProgramName);
  return QtToW(base);
}

KernelLists::KernelLists(WString folder) : folder_(std::move(folder)) {}

WString KernelLists::FilePath(int kind) const { return folder_ + u"/" + FileName(kind); }

// Appends without clearing or sorting; a name with no built-in kernel is skipped.
void KernelLists::addBuiltins() {
  for (const char16_t* n : kMorphologicalSet)
    if (const KERNAL* k = BuiltinKernelNamed(n)) lists_[1].push_back(*k);
  for (const char16_t* n : kConvolutionSet)
    if (const KERNAL* k = BuiltinKernelNamed(n)) lists_[0].push_back(*k);
}

void KernelLists::sort(int kind) {
  std::stable_sort(List(kind).begin(), List(kind).end(), [](const KERNAL& a, const KERNAL& b) { return KernelNameLess(a.name, b.name); });
}

bool KernelLists::Load() {
  lists_[0].clear();
  lists_[1].clear();
  // The first opening does not sort, because the tables are written in KernelNameLess order. A
  // name added to them must keep that order for Insert's search.
  if (ReadSetting(u"Share_Data", u"FirstOpen", 1) != 0) {
    addBuiltins();
    return true;
  }
  std::vector<uint8_t> bytes;
  // The morphological file is read first, and if that fails the convolution file is not tried. If
  // only the second fails, 12 morphological kernels already read stay and up to nine built-in ones
  // join them.
  bool whole = ReadAll(FilePath(kMorphological), bytes);
  if (whole) {
    lists_[1] = ReadKernelFile(bytes.data(), bytes.size());
    whole = ReadAll(FilePath(kConvolution), bytes);
    if (whole) lists_[0] = ReadKernelFile(bytes.data(), bytes.size());
  }
  if (!whole) {
    addBuiltins();
    // What the file held and the built-in set after it, in the one order the list box shows.
    sort(kConvolution);
    // The sort is stable, so of two equal names the one from the file stays ahead of the built-in
    // one, and Find returns it.
    sort(kMorphological);
  }
  return false;
}

void KernelLists::MarkMade() { WriteSetting(u"Share_Data", u"FirstOpen", 0); }

// A failed file does not stop the loop, so the other list is still written.
std::vector<WString> KernelLists::Save() const {
  std::vector<WString> failed;
  QDir().mkpath(WToQt(folder_));
  for (int kind : {kMorphological, kConvolution}) {
    const std::vector<uint8_t> bytes = WriteKernelFile(List(kind));
    if (!safefile::WriteFile(WToUtf8(FilePath(kind)), bytes)) failed.push_back(FilePath(kind));
  }
  return failed;
}

// The pointer leads into the list's own storage and holds only until that list is next changed, by
// Insert, Remove or Load.
const KERNAL* KernelLists::Chosen(int kind) const {
  const int i = selected(kind);
  const auto& l = List(kind);
  return i >= 0 && static_cast<size_t>(i) < l.size() ? &l[static_cast<size_t>(i)] : nullptr;
}

int KernelLists::Find(int kind, WStringView name) const {
  const WString n(name);
  const auto& l = List(kind);
  for (size_t i = 0; i < l.size(); ++i)
    if (!KernelNameLess(l[i].name, n) && !KernelNameLess(n, l[i].name)) return static_cast<int>(i);
  return -1;
}

int KernelLists::Insert(int kind, KERNAL k) {
  auto& l = List(kind);
  // Goes after any entries of the same name. In the built-in morphological list "Ring 4x4" lands
  // at 5, between "Ring 3x3" and "Ring 5x5". The index is taken before the insert, which
  // invalidates the iterator.
  const auto at = std::upper_bound(l.begin(), l.end(), k.name, [](const WString& n, const KERNAL& e) { return KernelNameLess(n, e.name); });
  const int index = static_cast<int>(at - l.begin());
  l.insert(at, std::move(k));
  Select(kind, index);
  return index;
}

bool KernelLists::Remove(int kind, int index) {
  auto& l = List(kind);
  if (index < 0 || static_cast<size_t>(index) >= l.size()) return false;
  l.erase(l.begin() + index);
  Select(kind, l.empty() ? -1 : 0);
  return true;
}

std::vector<int> KernelCells(const KERNAL& k) {
  const int w = std::clamp(k.width, 1, 9), h = std::clamp(k.height, 1, 9);
  std::vector<int> cells(static_cast<size_t>(w * h), 0);
  // The smallest of the three bounds the loop, so a count larger than the stored points or
  // weights, or a negative one, reads nothing outside them.
  const size_t n = std::min({static_cast<size_t>(std::max(k.count, 0)), k.points.size(), k.weights.size()});
  for (size_t i = 0; i < n; ++i) {
    // Rows grow downwards and dy upwards, hence the subtraction: with anchor (1, 1), the element
    // dx -1, dy 1 is column 0, row 0.
    const int col = k.points[i].dx + k.xOffset, row = k.yOffset - k.points[i].dy;
    if (col < 0 || col >= w || row < 0 || row >= h) continue;
    cells[static_cast<size_t>(row * w + col)] = k.weights[i] == 0 ? 1 : k.weights[i];
  }
  return cells;
}

KERNAL KernelOfCells(WStringView name, int width, int height, int xOffset, int yOffset, int boost, const std::vector<int>& cells) {
  KERNAL k;
  k.name = WString(name);
  k.width = std::clamp(width, 1, 9);
  k.height = std::clamp(height, 1, 9);
  k.xOffset = std::clamp(xOffset, 0, k.width - 1);
  k.yOffset = std::clamp(yOffset, 0, k.height - 1);
  k.boost = boost;
  for (int j = 0; j < k.width * k.height && static_cast<size_t>(j) < cells.size(); ++j) {
    const int v = cells[static_cast<size_t>(j)];
    if (v == 0) continue;
    // For width 3 and anchor (1, 1), cell 5 gives dx = 2 - 1 = 1 and dy = 1 - 1 = 0, the right
    // neighbour of the anchor; KernelCells turns that back into cell 5.
    k.points.push_back({j % k.width - k.xOffset, k.yOffset - j / k.width});
    k.weights.push_back(v);
  }
  k.count = static_cast<int32_t>(k.points.size());
  return k;
}

}  // namespace imagecmd
