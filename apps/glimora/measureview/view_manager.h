// The measurement manager of an image view: the view's measurement hook (IMeasureManager) over the
// measurement objects' CMeasureManager, and the services the objects ask of the windows they are drawn in
// (invalidation, client rectangle, keys, capture, the text and scale-bar dialogs, the application callback).
#pragma once

#include <memory>

#include "measure/manager.h"
#include "measure/view_input.h"
#include "view/measure_hook.h"

class CScopeView;
class CWnd;
class QWidget;

class ViewMeasureManager final : public IMeasureManager {
 public:
  ViewMeasureManager(CScopeView& view, MeasureModifiedCallback modified);
  // A manager of another window (the live video): its objects are drawn on `surface`.
  ViewMeasureManager(CWnd& window, QWidget& surface, MeasureModifiedCallback modified);
  ~ViewMeasureManager() override;

  CMeasureManager& Manager() { return manager_; }

  bool HasLayers() const override;
  bool HasCurrentLayer() const override;
  void EnsureCurrentLayer() override;
  bool HasObjects() const override;
  bool HasCurrentObject() const override;
  void OnInput(UINT message, UINT flags, POINT imagePoint) override;
  void DrawD2D(RenderTarget& rt, const MeasureDrawState& s) override;
  void DrawGdi(CDC& dc, const MeasureDrawState& s, bool output, int fontSize, int fontWeight) override;
  bool NeedsRedraw() const override;
  void LayoutLabels(const MeasureDrawState& s) override;
  void SetDrawState(const MeasureDrawState& s) override;
  void OffsetAll(POINT delta) override;
  void SetImageRect(const RECT& r) override;
  void SetImage(const void* dib) override;
  void SetResolution(double pixelsPerMetre) override;
  bool LoadData(const uint8_t* data, size_t size) override;
  std::vector<uint8_t> Save() const override;
  void CancelAll() override;
  void DeleteAllLayers() override;
  void OnMeasureEvent(int event, const void* info) override;
  void DeleteSelection(bool cut) override;
  void CopyShapes() override;
  bool Paste() override;
  void NewLayer() override;
  void SelectAll() override;
  void InsertScaleBar(POINT centre) override;
  bool CanOrderSelection() const override;
  bool ExportMeasurements(QWidget* parent) override;
  bool ImportMeasurements(QWidget* parent) override;
  void OrderSelection(int how) override;
  bool CanRunLayerCommand(UINT id) const override;
  void RunLayerCommand(UINT id, QWidget* parent) override;
  std::vector<TypeMenuItem> UserTypeMenu(bool checks) const override;
  bool ChooseUserType(int index) override;
  std::vector<QPointF> ProfilePath() const override;

 private:
  void RouteMouse(UINT message, UINT flags, POINT imagePoint);
  QWidget& surface_;
  CMeasureManager manager_;
  MeasureViewInput input_;
  POINT lastClient_{0, 0};
};

class CScopeApp;
// Installs the measurement area into the application: every image view gets a ViewMeasureManager, the
// objects' services answer from the Qt windows, and (outside the astronomy edition) the main frame gets the
// layer pane. Called once, before the application starts.
void RegisterMeasureArea(CScopeApp* app = nullptr);
