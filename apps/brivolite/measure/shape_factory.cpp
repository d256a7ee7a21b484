/*
 * Maps a type number to its shape class, for new shapes and for copies alike. Both public methods
 * go through the one switch in build, where a null source means default construction and any other
 * source is copied. A new type needs its case there, or it yields null.
 */
#include "shape_factory.h"

#include "shapes.h"

namespace {
// The downcast is needed because HvText and HvScaleBar copy from their own type. It is valid only
// when T is the source's real class.
template <typename T>
HvShape* make(const HvShape* copyOf) {
  if (copyOf) return new T(static_cast<const T*>(copyOf));
  return new T();
}

HvShape* build(int type, const HvShape* o) {
  switch (type) {
    case eRect:
      return make<HvRect>(o);
    case eEllipse:
      return make<HvEllipse>(o);
    case ePolygon:
      return make<HvPolygon>(o);
    case eHLine:
      return make<HvHLine>(o);
    case eVLine:
      return make<HvVLine>(o);
    case eArbLine:
      return make<HvArbLine>(o);
    case eArrow:
      return make<HvArrow>(o);
    case ePoint:
      return make<HvPoint>(o);
    case eAngle:
      return make<HvAngle>(o);
    case e4PtAngle:
      return make<Hv4PtAngle>(o);
    case eParallel:
      return make<HvParallel>(o);
    case eTwoParallels:
      return make<HvTwoParallels>(o);
    case eVertical:
      return make<HvVertical>(o);
    case e4PtVertical:
      return make<Hv4PtVertical>(o);
    case eCircle:
      return make<HvCircle>(o);
    case e2PtCircle:
      return make<Hv2PtCircle>(o);
    case e3PtCircle:
      return make<Hv3PtCircle>(o);
    case eCurve:
      return make<HvCurve>(o);
    case eAnnulus:
      return make<HvAnnulus>(o);
    case eTwoCircles:
      return make<HvTwoCircles>(o);
    case e3PtTwoCircles:
      return make<Hv3PtTwoCircles>(o);
    case eArc:
      return make<HvArc>(o);
    case eText:
      return make<HvText>(o);
    case eScaleBar:
      return make<HvScaleBar>(o);
    case eCalibration:
      return make<HvCalibrationShape>(o);
    case eCrossHLine:
      return make<HvCrossHLine>(o);
    case eCrossVLine:
      return make<HvCrossVLine>(o);
    default:
      return nullptr;
  }
}
}  // namespace

HvShape* HvShapeFactory::createShape(int type) { return build(type, nullptr); }

// The shape's own type() picks the case, so it must agree with the object's class; a null shape
// gives null.
HvShape* HvShapeFactory::cloneShape(const HvShape* shape) { return shape ? build(shape->type(), shape) : nullptr; }
