// Shapes by type number, and copies by their own class.
#pragma once

#include "hvshape.h"

class HvShapeFactory {
 public:
  // A new shape of the type's class; null outside 0-26. The caller owns it.
  static HvShape* createShape(int type);
  // A copy made by the shape's own class; null for a type outside 0-26.
  static HvShape* cloneShape(const HvShape* shape);
};
