// The undo history of each image view: a list of states, each a copy of the image (a packed DIB block) and
// its text; the first state starts without an image. The view registers a restore function that takes an
// image copy back; the undo pane shows the history of the active view.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/message.h"
#include "platform/wstr.h"

class UndoHistory {
 public:
  struct State {
    WString text;
    std::vector<uint8_t> image;  // empty: no image
    int kind = 0;
  };
  // Takes an image copy (a packed DIB block and its size) back into the view; false when it could not.
  using RestoreFn = std::function<bool(const uint8_t* dib, size_t size)>;

  static UndoHistory& Instance();

  // A view's history starts with one state without an image.
  void Register(HWND view, RestoreFn restore, WStringView firstText = {});
  void Forget(HWND view);
  // Names the first state of a history that holds nothing else yet (a window opened for a command's result).
  bool SetFirstText(HWND view, WStringView text);
  bool Has(HWND view) const;

  // UrPushState: drops the states after the current one, records a copy of the DIB and the text, and makes
  // it current. False without a history or a DIB.
  bool Push(HWND view, WStringView text, const void* dib, int kind = 0);
  // Gives the history's only state a copy of the image when it has none yet (before a view's first edit).
  bool FillBase(HWND view, const void* dib);
  // UrRestoreState: hands the current state's image to the view; 1 when it took it, 0 otherwise.
  int Restore(HWND view);
  // UndoDropCallback: with two or more states drops the last; when that was current, the one before becomes
  // current and goes to the view.
  void Drop(HWND view);
  // Moves to a state and hands its image to the view; false when there is none there or it has no image.
  bool GoTo(HWND view, int index);
  bool Undo(HWND view) { return GoTo(view, Current(view) - 1); }
  bool Redo(HWND view) { return GoTo(view, Current(view) + 1); }
  bool CanUndo(HWND view) const;
  bool CanRedo(HWND view) const;

  const std::vector<State>* States(HWND view) const;
  int Current(HWND view) const;

  // Told after every change of a history (the undo pane updates its items and selection).
  std::function<void(HWND)> onChanged;

 private:
  struct History {
    std::vector<State> states;
    int current = 0;
    RestoreFn restore;
  };
  void changed(HWND view);
  std::map<HWND, History> histories_;  // user-interface thread only
};

// The undo-pane side of the shell: the view whose history the pane shows.
void SetUndoPaneView(HWND view);
HWND UndoPaneView();
