/*
 * Sends message boxes and beeps through one replaceable object, Qt's unless SetMessageBoxes
 * installs another. AfxMessageBox and MessageBeep look up g_boxes on each call, so a replacement
 * takes effect with the next box. The pointer and the caption are shared by the whole program, and
 * the installed object stays owned by the caller.
 */
#include "widgets/msgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

class QtMessageBoxes final : public IMessageBoxes {
 public:
  int Show(QWidget* parent, WStringView text, WStringView caption, UINT type) override {
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setWindowTitle(WToQt(caption));
    box.setText(WToQt(text));
    switch (type & MB_ICONMASK) {
      case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
      case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
      case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
      case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    struct B {
      QMessageBox::StandardButton button;
      int id;
    };
    std::vector<B> buttons;
    switch (type & MB_TYPEMASK) {
      case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
      case MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
      case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
      case MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
      default: buttons = {{QMessageBox::Ok, IDOK}}; break;
    }
    QMessageBox::StandardButtons set;
    for (const B& b : buttons) set |= b.button;
    box.setStandardButtons(set);
    // An index into buttons: MB_YESNO with MB_DEFBUTTON2 gives 1, the No button. A lone OK stays
    // the default whatever the flag says.
    const size_t def = (type & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
    box.setDefaultButton(buttons[def].button);
    const int r = box.exec();
    for (const B& b : buttons)
      if (r == b.button) return b.id;
    // A result matching no button counts as No in a Yes/No box, whose last entry is IDNO, and as
    // cancel in the others, even the one with a lone OK.
    return buttons.back().id == IDNO ? IDNO : IDCANCEL;
  }
  void Beep(UINT) override { QApplication::beep(); }
};

QtMessageBoxes g_qt;
IMessageBoxes* g_boxes = &g_qt;
WString g_caption = u"Glimora";

}  // namespace

IMessageBoxes& MessageBoxes() { return *g_boxes; }
void SetMessageBoxes(IMessageBoxes* boxes) { g_boxes = boxes ? boxes : &g_qt; }
void SetMessageBoxCaption(WStringView caption) { g_caption = WString(caption); }

int AfxMessageBox(WStringView text, UINT type) { return MessageBoxes().Show(nullptr, text, g_caption, type); }
void MessageBeep(UINT type) { MessageBoxes().Beep(type); }

int ScriptedMessageBoxes::Show(QWidget*, WStringView text, WStringView caption, UINT type) {
  // Recorded before the answer is chosen, so shown keeps the order of the calls.
  shown.push_back({WString(text), WString(caption), type});
  if (!answers.empty()) {
    // Handed back as queued, without a check that a box of this type has such a button.
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
  switch (type & MB_TYPEMASK) {
    case MB_YESNO: return (type & MB_DEFBUTTON2) ? IDNO : IDYES;
    case MB_YESNOCANCEL: return (type & MB_DEFBUTTON2) ? IDNO : IDYES;
    case MB_OKCANCEL: return (type & MB_DEFBUTTON2) ? IDCANCEL : IDOK;
    default: return IDOK;
  }
}
