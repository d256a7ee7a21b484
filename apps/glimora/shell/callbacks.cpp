/*
 * Holds the program's single callback table, constructed on the first call.
 */
#include "shell/callbacks.h"

AppCallbackTable& AppCallbacks() {
  static AppCallbackTable t;
  return t;
}
