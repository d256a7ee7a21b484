// The image window: a child frame (resource 130) holding an image view under two rulers. The rulers tick in
// image pixels or, with a resolution and a length unit, in the unit; they follow the view's zoom and scroll
// (message 1226) and mark the cursor (message 1224). The frame asks the view to save before it closes;
// message 1147 closes it without the question.
#pragma once

#include <QWidget>

#include <functional>

#include "platform/gdi.h"
#include "view/scope_view.h"
#include "widgets/mdi.h"

class CScopeFrame;

// One ruler along the top (horizontal) or the left of the view.
class CRulerBar : public QWidget {
 public:
  CRulerBar(CScopeFrame& frame, bool horizontal);
  bool horizontal() const { return horizontal_; }
  // The cursor mark along the ruler, in ruler pixels (-1: none).
  void SetMark(int position);
  int mark() const { return mark_; }
  // The ticks and labels of the ruler (what paintEvent renders), for the given size.
  void Draw(CDC& dc, int length, int thickness) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  CScopeFrame& frame_;
  bool horizontal_;
  int mark_ = -1;
};

class CScopeFrame : public CMDIChildWnd {
  GL_DECLARE_MESSAGE_MAP(CScopeFrame)
 public:
  // The frame makes its view of the kind (image, SER, stitching, focus stacking).
  explicit CScopeFrame(int viewKind = CScopeView::kImage, QWidget* parent = nullptr);
  // A frame of another menu resource around a view of a derived class (the live focus-stacking and stitching
  // windows); `makeView` makes it with the frame as parent.
  using ViewMaker = std::function<CScopeView*(QWidget* parent)>;
  CScopeFrame(int resourceId, const ViewMaker& makeView, QWidget* parent = nullptr);
  CScopeView* View() const { return view_; }
  int FrameKind() const override { return view_->kind; }
  UINT ActivationMessage() const override;
  bool QueryClose() override;

  // The ruler thickness: MulDiv(20, vertical dpi, 96).
  static int RulerThickness();
  bool RulersShown() const { return rulersShown_; }
  // Shows or hides both rulers; kept as "Settings"/"Ruler".
  void ShowRulers(bool show);
  CRulerBar* HorizontalRuler() const { return hRuler_; }
  CRulerBar* VerticalRuler() const { return vRuler_; }

 private:
  // Activation: the main frame is told (the base's), and the undo pane shows this view's history.
  LRESULT OnActivate(WPARAM activated, LPARAM l);
  LRESULT OnRulerPosition(WPARAM x, LPARAM y);
  LRESULT OnRulersFollow(WPARAM, LPARAM);
  LRESULT OnCloseWithoutQuestion(WPARAM, LPARAM);
  void OnRulers() { ShowRulers(!rulersShown_); }
  void OnUpdateRulers(CCmdUI* ui);

  CScopeView* view_;
  CRulerBar* hRuler_;
  CRulerBar* vRuler_;
  QWidget* corner_;
  bool rulersShown_ = true;
};
