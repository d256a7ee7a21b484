// The kernel page's two kernel lists (convolution and morphological), each kept in the order its list box
// shows (names without regard to case), with the kernel files they are kept in: "conkernel.dat" and
// "morkernel.dat" in the kernel folder. Every index is checked: an empty list or a stale selection chooses
// no kernel.
#pragma once

#include <array>
#include <vector>

#include "imageops/kernel.h"

namespace imagecmd {

enum KernelKind { kConvolution = 0, kMorphological = 1 };

class KernelLists {
 public:
  // The folder the two files live in (made when missing on save).
  explicit KernelLists(WString folder);

  // Both lists: from the files once they exist ("Share_Data"/"FirstOpen" 0), else the built-in set. A file
  // that cannot be read gives the built-in kernels of both kinds after what was read. True when this was the
  // first opening (the caller saves and marks it done).
  bool Load();
  // Writes both files (each through a temporary file, the old one intact on failure); the names of the
  // files that could not be written, empty when both were.
  std::vector<WString> Save() const;
  // Marks the kernel files as made.
  static void MarkMade();

  std::vector<KERNAL>& List(int kind) { return lists_[Index(kind)]; }
  const std::vector<KERNAL>& List(int kind) const { return lists_[Index(kind)]; }
  // The selected entry of a kind (-1 none).
  int selected(int kind) const { return selected_[Index(kind)]; }
  void Select(int kind, int index) { selected_[Index(kind)] = index; }
  // The selected kernel when the selection lies inside the list; null otherwise.
  const KERNAL* Chosen(int kind) const;

  // The entry of that name (without regard to case), or -1.
  int Find(int kind, WStringView name) const;
  // Puts the kernel at its sorted place, selects it and gives its index.
  int Insert(int kind, KERNAL k);
  // Removes the entry (false outside the list); the selection becomes the first entry (-1 when empty).
  bool Remove(int kind, int index);

  WString FilePath(int kind) const;
  static const char16_t* FileName(int kind) { return kind == kMorphological ? u"morkernel.dat" : u"conkernel.dat"; }

 private:
  static size_t Index(int kind) { return kind == kMorphological ? 1 : 0; }
  void addBuiltins();
  void sort(int kind);
  WString folder_;
  std::array<std::vector<KERNAL>, 2> lists_;
  std::array<int, 2> selected_{0, 0};
};

// The list box's order: names compared without regard to case.
bool KernelNameLess(const WString& a, const WString& b);

// The folder the kernel files live in: the user's application-data folder with the company and program.
WString KernelFolder();

// ---- the kernel editor's grid ----

// The editor's cell values of a kernel, row by row from the top-left: its weights at its elements (a stored
// weight of 0 shows as 1, as the built-in shapes store), 0 elsewhere. Elements outside the grid are left out.
std::vector<int> KernelCells(const KERNAL& k);
// The kernel of the editor's grid: one element for each non-zero cell, in row order, its weight the cell's
// value. The offsets are kept inside the grid.
KERNAL KernelOfCells(WStringView name, int width, int height, int xOffset, int yOffset, int boost, const std::vector<int>& cells);

}  // namespace imagecmd
