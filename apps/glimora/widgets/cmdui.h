// Command ids on menus and tool bars: update passes that enable, check and retitle their actions through the
// command route, and the input filter that shows every key and mouse message to the application first.
#pragma once

#include <functional>

#include "platform/accel.h"
#include "platform/cmdtarget.h"

class QAction;
class QMenu;
class QObject;
class QWidget;

// Asks the route for the state of one action's command (its "cmdId"); an action whose command nobody handles
// is disabled.
void UpdateActionFromRoute(QAction* action, CCmdTarget& route);
// Updates every action of the menu (and sub-menus) each time it is about to open.
void UpdateMenuOnShow(QMenu* menu, std::function<CCmdTarget*()> route);

// The filter over every input event of the program: it builds the message (WM_KEYDOWN, WM_LBUTTONDOWN, ...)
// for the window object under it, gives it to the application's PreTranslateMessage (which may swallow it),
// then, for key presses in the main window, to the accelerators.
class InputRouter {
 public:
  using PreTranslate = std::function<BOOL(MSG&)>;
  using Accelerate = std::function<bool(WORD vk, BYTE modifiers, QWidget* target)>;
  static void Install(PreTranslate pre, Accelerate accel);
  static void Uninstall();
  // The widget the input being filtered is for (null outside the filter).
  static QWidget* Target();
  // Called from PreTranslateMessage: the key goes to its window without the accelerators.
  static void SkipAccelerators();
};

// The virtual key of a Qt key (0 when it has none) and the modifier flags of a Qt modifier set.
WORD VirtualKeyOf(int qtKey);
BYTE AccelModifiersOf(unsigned qtModifiers);
// The MK_ flags of a mouse message from Qt's buttons and keyboard modifiers.
UINT MouseKeyFlagsOf(unsigned qtButtons, unsigned qtModifiers);
