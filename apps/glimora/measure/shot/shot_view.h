// A small image view for the measurement screenshot programs: mouse and keys go to the tool of the
// current type, painting goes through the chosen renderer.
#pragma once

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <memory>

#include "measure/manager.h"
#include "measure/tools.h"
#include "measure/view_input.h"

namespace glimora_shot {

QImage Backdrop(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(40 + x * 60 / w, 45 + y * 50 / h, 60 + (x + y) * 40 / (w + h)));
  return img;
}

// The image view's part in measurement input: mouse and keys to the tool of the current type, painting
// through the chosen renderer.
class MeasureView final : public QWidget, public IMeasureHost {
 public:
  // editText: what the text dialog answers with; null keeps the text it was given.
  MeasureView(QSize size, bool d2d, const char16_t* editText = nullptr)
      : d2d_(d2d), editText_(editText), image_(Backdrop(size.width(), size.height())) {
    setFixedSize(image_.size());
    manager_ = std::make_unique<CMeasureManager>(Hwnd(), nullptr);
    manager_->SetImageRect(RECT{0, 0, image_.width() - 1, image_.height() - 1});
    manager_->NewLayer(nullptr);
    manager_->EnableSelection();
    input_ = std::make_unique<MeasureViewInput>(*manager_);
    SetMeasureHost(this);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
  }
  ~MeasureView() override { SetMeasureHost(nullptr); }
  HWND Hwnd() const { return reinterpret_cast<HWND>(const_cast<MeasureView*>(this)); }
  CMeasureManager& manager() { return *manager_; }

  // IMeasureHost
  void Invalidate(HWND) override { update(); }
  bool GetClientRect(HWND, RECT& out) override {
    out = RECT{0, 0, width(), height()};
    return true;
  }
  void SetCursor(int) override {}
  void SetCapture(HWND v) override { capture_ = v; }
  void ReleaseCapture() override { capture_ = nullptr; }
  HWND GetCapture() override { return capture_; }
  bool IsKeyDown(int vk) override {
    const auto m = QApplication::keyboardModifiers();
    return (vk == VK_SHIFT && (m & Qt::ShiftModifier)) || (vk == VK_CONTROL && (m & Qt::ControlModifier));
  }
  bool EditText(HWND, WString& text) override {
    if (editText_) text = editText_;
    return !text.empty();
  }
  bool PaintsOverlays(HWND) override { return true; }
  void DrawFocusRectOnWindow(HWND, const RECT&) override {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, image_);
    ShapeDrawing list;
    input_->Paint(list, d2d_);
    RenderDisplayList(list, p);
  }
  static UINT Flags(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? MK_SHIFT : 0) | (m & Qt::ControlModifier ? MK_CONTROL : 0);
  }
  void mousePressEvent(QMouseEvent* e) override {
    const POINT p{e->pos().x(), e->pos().y()};
    if (e->button() == Qt::LeftButton) input_->LButtonDown(Flags(e->modifiers()), p);
    if (e->button() == Qt::RightButton) input_->RButtonDown(Flags(e->modifiers()), p);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const POINT p{e->pos().x(), e->pos().y()};
    if (e->button() == Qt::LeftButton) input_->LButtonUp(Flags(e->modifiers()), p);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    input_->MouseMove(Flags(e->modifiers()), POINT{e->pos().x(), e->pos().y()});
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->matches(QKeySequence::Copy)) input_->Command(kViewCmdCopy);
    else if (e->matches(QKeySequence::Paste)) input_->Command(kViewCmdPaste);
    else if (e->key() == Qt::Key_Delete) input_->KeyDown(VK_DELETE, 1, 0, POINT{});
    else if (e->key() == Qt::Key_Right) input_->KeyDown(VK_RIGHT, 1, 0, POINT{});
  }

 private:
  bool d2d_;
  const char16_t* editText_;
  QImage image_;
  std::unique_ptr<CMeasureManager> manager_;
  std::unique_ptr<MeasureViewInput> input_;
  HWND capture_ = nullptr;
};

// A mouse move delivered at once. QTest::mouseMove moves the X pointer instead, whose motion event can
// arrive after the clicks that follow it when the machine is busy, and places a point at a stale position.
void MoveMouse(QWidget& w, QPoint p, Qt::MouseButtons held = Qt::NoButton) {
  QMouseEvent move(QEvent::MouseMove, p, w.mapToGlobal(p), Qt::NoButton, held, Qt::NoModifier);
  QApplication::sendEvent(&w, &move);
}

}  // namespace glimora_shot
