// Message boxes and the warning beep behind an interface that tests answer.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "platform/wstr.h"

class QWidget;

class IMessageBoxes {
 public:
  virtual ~IMessageBoxes() = default;
  // type: MB_OK / MB_YESNO / ... with an icon and MB_DEFBUTTON2; returns IDOK, IDYES, IDNO, IDCANCEL, ...
  virtual int Show(QWidget* parent, WStringView text, WStringView caption, UINT type) = 0;
  virtual void Beep(UINT type) = 0;
};

IMessageBoxes& MessageBoxes();
void SetMessageBoxes(IMessageBoxes* boxes);  // null: the real ones again

// Shows a box over the active window with the program's name as caption.
int AfxMessageBox(WStringView text, UINT type = MB_OK);
void MessageBeep(UINT type);
// The caption of the program's boxes ("Glimora" until the application sets it).
void SetMessageBoxCaption(WStringView caption);

// Answers boxes from a list (or with the default answer of each type when the list is empty) and records
// every box shown and every beep.
class ScriptedMessageBoxes final : public IMessageBoxes {
 public:
  int Show(QWidget* parent, WStringView text, WStringView caption, UINT type) override;
  void Beep(UINT type) override { beeps.push_back(type); }
  struct Shown {
    WString text, caption;
    UINT type;
  };
  std::vector<Shown> shown;
  std::vector<UINT> beeps;
  std::deque<int> answers;
};

// Installs scripted boxes for the life of the object.
class ScopedMessageBoxes {
 public:
  ScopedMessageBoxes() { SetMessageBoxes(&boxes); }
  ~ScopedMessageBoxes() { SetMessageBoxes(nullptr); }
  ScriptedMessageBoxes boxes;
};
