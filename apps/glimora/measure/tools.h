// The mouse tools: the image view hands the input of measurement mode to the tool of the current MeaType,
// which places new objects or (the select tool) selects, moves and reshapes existing ones. Tools are static
// objects that live for the whole process; their only state is the object each is constructing and a few
// flags.
#pragma once

#include <functional>

#include "measure/draw.h"
#include "platform/message.h"
#include "platform/win32.h"

class Shape;
class CMeasureManager;

class CTool {
 public:
  virtual ~CTool() = default;
  virtual void OnLButtonDown(HWND view, UINT flags, POINT p);
  virtual void OnLButtonUp(HWND view, UINT flags, POINT p);
  virtual void OnMouseMove(HWND view, UINT flags, POINT p);
  virtual void OnRButtonDown(HWND view, UINT flags, POINT p);
  virtual void OnRButtonUp(HWND view, UINT flags, POINT p);
  virtual bool OnKeyDown(HWND view, UINT vk, UINT repeat, UINT flags);
  virtual void DrawD2D(D2DTarget& rt);
  virtual void DrawGdi(GdiDC& dc);

  // The object this tool is constructing, or null.
  Shape* object = nullptr;

  // The tool of the current MeaType.
  static CTool& FindTool();
  static CTool& ToolFor(int meaType);
  static int& CurrentMeaType();
  // The view in which an object is being constructed, or null.
  static HWND& ConstructionWindow();
  // Every tool that constructs the object forgets it; called by every object's destructor.
  static void ForgetShape(const Shape* s);
  // Removes the unfinished objects of the manager's current layer and resets the select tool.
  static void CancelAll(CMeasureManager* m);
  static bool IsPointInImage(POINT client, HWND view);

 protected:
  // The common start of a placing tool's press: false (after a beep when outside the image) when the press
  // does nothing; else the image point.
  bool BeginPress(HWND view, POINT client, CMeasureManager*& m, POINT& image);
  // Appends a new object to the current layer and selects it alone.
  void Adopt(CMeasureManager* m, Shape* s, HWND view, bool constructing);
  void Finish();
  void Drop(CMeasureManager* m);
};

// Makes the object of a MeaType at its first point (the classes register theirs).
using ToolObjectMaker = std::function<Shape*(int meaType, POINT at)>;
void RegisterToolObject(int meaType, ToolObjectMaker make);
Shape* MakeToolObject(int meaType, POINT at);

// Whether a client point lies in the view's client rectangle.
bool IsPointInClient(HWND view, POINT p);

// The select tool's drag states.
enum SelectDragState : int { DragIdle = 0, DragBand = 1, DragMove = 2, DragHandle = 3, DragPart = 4, DragLabel = 5 };
struct SelectDrag {
  int state = DragIdle;
  uint32_t handle = 0;
  int label = 0;
  POINT bandAnchor, bandEnd;
  POINT lastImage;
  UINT pressFlags = 0;
};
// The process-wide drag record and the select tool's flags.
SelectDrag& SelectToolDrag();
bool SelectToolButtonDown();
bool SelectToolBandShown();
