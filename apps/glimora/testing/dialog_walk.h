// The dialog part of glimora-walk: opens a picture, saves it where it cannot be written (the error box's OK
// clicked), saves again and types a name into the file dialog; then runs every command of the
// image frame's menus and of the main frame's, and opens every registered dialog, answering each window that
// comes up by typing into it and pressing Escape, and types into the image view after each. A crash or a
// window that does not close fails the walk; PREFIX-save-error.png and PREFIX-end.png picture the box and the end.
#pragma once

#include <QString>
#include <functional>

class CScopeApp;

void StartDialogWalk(CScopeApp& app, const QString& prefix, std::function<void(bool)> done);
