#include "report/surface_state.h"

#include <gtest/gtest.h>

using namespace surface;

namespace {

PackedDib GreyImage(int w, int h, int level) {
  PackedDib dib = PackedDib::Create(w, h, 24);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w * 3; ++x) dib.bits()[size_t(r) * dib.stride() + x] = uint8_t(level);
  return dib;
}

}  // namespace

TEST(SurfaceState, FirstPaintAndResetGiveTheStartingView) {
  PackedDib dib = GreyImage(1000, 800, 200);
  SurfaceImage img(dib);
  SurfaceState s(img);
  Viewport v = s.BeginPaint(600, 400);
  EXPECT_EQ(v.width, 8192);
  EXPECT_DOUBLE_EQ(v.height, 6553.6);
  EXPECT_EQ(v.x, -3796);
  EXPECT_EQ(v.y, -3076);  // −3076.8 truncated
  EXPECT_EQ(s.current.turn, 10);
  EXPECT_EQ(s.current.tilt, -44);
  s.BeginPaint(600, 400);  // later paints leave the angles
  EXPECT_EQ(s.current.turn, 10);

  s.Rotate(0, 0, 30, -5);
  s.current.axes = true;
  s.SetLighting(true);
  s.current.light = {1, 2, 3};
  s.Pan(0, 0, 7, 9);
  s.Reset();
  EXPECT_EQ(s.current.turn, 0);
  EXPECT_TRUE(s.current.initialise);
  EXPECT_FALSE(s.current.axes);
  EXPECT_FALSE(s.current.lighting);
  EXPECT_EQ(s.current.panX, 0);
  EXPECT_EQ(s.current.light.x, 500);
  EXPECT_EQ(s.current.light.y, 200);  // the image's maximum luminance
  EXPECT_EQ(s.current.light.z, 400);
  s.BeginPaint(600, 400);
  EXPECT_EQ(s.current.turn, 10);
  EXPECT_EQ(s.current.tilt, -44);
}

TEST(SurfaceState, DragsStopAtTheirLimits) {
  PackedDib dib = GreyImage(20, 20, 50);
  SurfaceImage img(dib);
  struct {
    int dx, dy;
    double turn, tilt;
  } drags[] = {{-5, 4, 15, -48}, {-500, 0, 90, -44}, {500, 0, -90, -44}, {0, 500, 10, -90}, {0, -500, 10, -10}};
  for (auto d : drags) {
    SurfaceState s(img);
    s.BeginPaint(100, 100);
    s.Rotate(50, 50, 50 + d.dx, 50 + d.dy);
    EXPECT_EQ(s.current.turn, d.turn) << d.dx << "," << d.dy;
    EXPECT_EQ(s.current.tilt, d.tilt) << d.dx << "," << d.dy;
  }
}

TEST(SurfaceState, WheelZoomSlowsDownAndStaysInBounds) {
  PackedDib dib = GreyImage(1000, 800, 50);
  SurfaceImage img(dib);
  SurfaceState s(img);
  s.BeginPaint(600, 400);
  s.Wheel(120, 600);  // in by the full step
  EXPECT_DOUBLE_EQ(s.current.scale, 0.2);
  // Out: the step halves each notch down to 3.
  const double outs[] = {0.15, 0.125, 0.1, 0.075, 0.05};
  for (double want : outs) {
    s.Wheel(-120, 600);
    EXPECT_NEAR(s.current.scale, want, 1e-12);
  }
  EXPECT_EQ(s.current.zoomCounter, 5);
  EXPECT_EQ(s.current.wheelStep, 3);
  s.Wheel(-120, 600);
  EXPECT_DOUBLE_EQ(s.current.scale, 600 / (2 * 8192.0));  // not smaller than half the client over the viewport
  s.Wheel(0, 600);
  EXPECT_DOUBLE_EQ(s.current.scale, 600 / (2 * 8192.0));

  s.current.scale = 1.95;
  s.Wheel(120, 600);
  EXPECT_EQ(s.current.scale, 1.95);  // 2.05 would be past 2
}

TEST(SurfaceState, OptionPagesKeepLightingAndTrueColourTogether) {
  PackedDib dib = GreyImage(10, 10, 200);
  SurfaceImage img(dib);
  SurfaceState s(img);
  s.SetTrueColour(false);
  s.SetLighting(true);
  EXPECT_TRUE(s.current.trueColour);
  s.SetTrueColour(false);
  EXPECT_FALSE(s.current.lighting);

  s.ChooseMode(RenderMode::Lines, true);
  EXPECT_FALSE(s.current.polygonFill);
  s.ChooseMode(RenderMode::Quads, true);
  EXPECT_TRUE(s.current.polygonFill);
  s.ChooseMode(RenderMode::Triangles, false);
  EXPECT_FALSE(s.current.polygonFill);
  EXPECT_EQ(s.Mesh().mode, RenderMode::Triangles);

  EXPECT_DOUBLE_EQ(SliderValue(37, 100), 0.37);  // ambient
  EXPECT_DOUBLE_EQ(SliderValue(37, 50), 0.74);   // specular
  EXPECT_EQ(SliderPosition(0.8, 50), 40);
  EXPECT_EQ(SliderPosition(1.0, 100), 100);
  SliderRange y = LightSliderY(img);
  EXPECT_EQ(y.max, 400);
  EXPECT_EQ(y.tick, 40);
  EXPECT_EQ(s.current.light.y, 200);
  EXPECT_EQ(LightSliderX(img).max, 10);
  EXPECT_EQ(LightSliderZ(img).tick, 1);
}

// Seen as the plot starts (turned 10°, tilted −44°), a picture with a bright block top left and a grey block top
// right lies as on a table seen from its bottom edge: the blocks stand at the back, higher on the screen and
// farther than the bottom rows, the bright one on the left, both rising upwards.
TEST(SurfaceState, ThePicturesTopLiesAtTheBackWithLeftOnTheLeft) {
  const int w = 60, h = 40;
  PackedDib dib = GreyImage(w, h, 20);
  auto fill = [&](int x0, int x1, int y0, int y1, uint8_t level) {  // y counted from the picture's top
    for (int y = y0; y < y1; ++y)
      for (int x = 3 * x0; x < 3 * x1; ++x) dib.bits()[size_t(h - 1 - y) * dib.stride() + x] = level;
  };
  fill(0, 20, 0, 10, 250);
  fill(40, 60, 0, 10, 120);
  SurfaceImage img(dib);
  SurfaceState s(img);
  s.BeginPaint(600, 400);
  const QMatrix4x4 m = ModelTransform(s.current, img);
  // The grid vertex of column x and picture row y, as the mesh places it, transformed; depth grows away from
  // the viewer (the depth test keeps the smallest).
  const SurfaceMesh mesh = BuildMesh(img, s.Mesh());
  const int columns = (w + 9) / 10;
  auto at = [&](int x, int y) {
    const MeshVertex& v = mesh.vertices[size_t(y / 10) * columns + size_t(x / 10)];
    return m.map(QVector3D(v.x, v.y, v.z));
  };
  const QVector3D bright = at(10, 0), grey = at(50, 0), bottomLeft = at(10, 30), bottomRight = at(50, 30);
  EXPECT_GT(bright.y(), bottomLeft.y());
  EXPECT_GT(grey.y(), bottomRight.y());
  EXPECT_GT(bright.z(), bottomLeft.z());
  EXPECT_GT(grey.z(), bottomRight.z());
  EXPECT_LT(bright.x(), grey.x());
  EXPECT_LT(bottomLeft.x(), bottomRight.x());
  // The blocks rise above the dark ground of their row.
  EXPECT_GT(bright.y(), at(30, 0).y());
}
