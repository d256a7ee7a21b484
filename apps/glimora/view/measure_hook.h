// Where the image view meets the measurement objects: each view owns one measurement manager, made by the
// factory the measurement area installs; the view routes its input, drawing and edit commands to it. Without a
// factory a view has no manager and does nothing of this.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QPointF>

class QWidget;

#include "platform/cmdtarget.h"
#include "platform/wstr.h"
#include "view/view_ids.h"

class CDC;
class CWnd;
class CScopeView;
class RenderTarget;

// How the manager's drawing lies on the view: image pixel (x, y) is at origin + (x, y) × numerator ÷ denominator.
struct MeasureDrawState {
  POINT origin{0, 0};
  int zoomNumerator = 1, zoomDenominator = 1;
};

// Measurement mouse flags beyond the system's MK_ flags.
constexpr UINT kMeasureSyntheticMove = 0x1000;  // a move the view makes when Shift or Ctrl is pressed
constexpr UINT kMeasureArrowMove = 0x2000;      // a move made by the arrow keys
constexpr UINT kMeasureCancelRelease = 0x4000;  // the release when unfinished objects are cancelled

class IMeasureManager {
 public:
  virtual ~IMeasureManager() = default;
  virtual bool HasLayers() const = 0;
  virtual bool HasCurrentLayer() const = 0;
  // Makes layer 0 current, or creates a layer when there is none.
  virtual void EnsureCurrentLayer() = 0;
  virtual bool HasObjects() const = 0;
  // An object is the current one (selected or under construction).
  virtual bool HasCurrentObject() const = 0;

  // Input of the current measurement type's tool: the message (WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_KEYDOWN, ...),
  // the flags (MK_ flags and the ones above) and the point in image pixels (keys: the virtual key in x).
  virtual void OnInput(UINT message, UINT flags, POINT imagePoint) = 0;
  virtual void DrawD2D(RenderTarget& rt, const MeasureDrawState& s) = 0;
  // output: burn-in and export (font size and weight of the export options).
  virtual void DrawGdi(CDC& dc, const MeasureDrawState& s, bool output, int fontSize, int fontWeight) = 0;
  virtual bool NeedsRedraw() const = 0;
  // Lays the labels out and clears the needs-redraw flag.
  virtual void LayoutLabels(const MeasureDrawState& s) = 0;

  virtual void SetDrawState(const MeasureDrawState& s) = 0;
  virtual void OffsetAll(POINT delta) = 0;
  virtual void SetImageRect(const RECT& r) = 0;
  virtual void SetImage(const void* dib) = 0;
  virtual void SetResolution(double pixelsPerMetre) = 0;
  // The measurement image attached to a file, and the one to attach.
  virtual bool LoadData(const uint8_t* data, size_t size) = 0;
  virtual std::vector<uint8_t> Save() const = 0;
  virtual void CancelAll() = 0;
  // Every layer deleted, the selection cleared and the manager reset (the live video changed its size).
  virtual void DeleteAllLayers() {}
  virtual void OnMeasureEvent(int event, const void* info) = 0;

  // The view's edit commands.
  virtual void DeleteSelection(bool cut) = 0;
  virtual void CopyShapes() = 0;  // the selection, or every object of the current layer
  virtual bool Paste() = 0;
  virtual void NewLayer() = 0;
  virtual void SelectAll() = 0;
  virtual void InsertScaleBar(POINT centre) = 0;
  // The ordering commands on the selected object of the current layer: 0 to the top, 1 to the bottom, 2 up,
  // 3 down; they are offered only when one object stands for the selection.
  virtual bool CanOrderSelection() const { return false; }
  virtual void OrderSelection(int) {}
  // The measurement file commands: a file chosen in a dialog over the parent, written or read.
  virtual bool ExportMeasurements(QWidget*) { return false; }
  virtual bool ImportMeasurements(QWidget*) { return false; }
  // The view's layer commands (new, rename, show/hide, remove, current): whether one acts, and running it.
  virtual bool CanRunLayerCommand(UINT) const { return false; }
  virtual void RunLayerCommand(UINT, QWidget*) {}
  // The pop-up of user-defined measurement types (commands 32000 on), and choosing the type at a position
  // (-1: none, another tool was chosen).
  struct TypeMenuItem {
    WString text;
    bool enabled = false;
    bool checked = false;
  };
  virtual std::vector<TypeMenuItem> UserTypeMenu(bool) const { return {}; }
  virtual bool ChooseUserType(int) { return false; }
  // The path of the current shape in image pixels for the intensity profile (empty: none).
  virtual std::vector<QPointF> ProfilePath() const = 0;
};

using MeasureModifiedCallback = std::function<void()>;
using MeasureManagerFactory = std::function<std::unique_ptr<IMeasureManager>(CScopeView& view, MeasureModifiedCallback modified)>;
void SetMeasureManagerFactory(MeasureManagerFactory f);
const MeasureManagerFactory& GetMeasureManagerFactory();
// The live video's view (in the capture area above this layer) gets the same manager: the window the
// objects belong to and the widget they are drawn on.
using LiveMeasureManagerFactory = std::function<std::unique_ptr<IMeasureManager>(CWnd& window, QWidget& surface, MeasureModifiedCallback modified)>;
void SetLiveMeasureManagerFactory(LiveMeasureManagerFactory f);
const LiveMeasureManagerFactory& GetLiveMeasureManagerFactory();
// The measurement image that carries only a resolution (for images saved without measurements).
void SetHeadOnlyMeasureData(std::function<std::vector<uint8_t>(double resolution)> f);
std::vector<uint8_t> HeadOnlyMeasureData(double resolution);

// The process-wide current measurement type (0 at start: the tool that does nothing; 1 the select tool).
int CurrentMeaType();
void SetCurrentMeaType(int type);
// Switches to the select tool (command 30864 of the measurement area).
using vids::kCmdSelectTool;
// The display name of a measurement type as the measurement area gives it (empty: it has none).
void SetMeaTypeNameProvider(std::function<WString(int type)> f);
WString ProvidedMeaTypeName(int type);

// The current length unit as the measurement table gives it (the pixel unit until it does).
struct LengthUnitInfo {
  double ratio = -1;  // units per metre; -1 for the pixel unit
  WString name = u"pixel";
  WString abbreviation = u"px";
};
void SetCurrentUnitProvider(std::function<LengthUnitInfo()> f);
LengthUnitInfo CurrentLengthUnit();

// An image view was activated (its window), or none is active any more (null): the measurement panes follow.
void SetMeasureViewActivation(std::function<void(HWND view)> f);
void MeasureViewActivated(HWND view);
