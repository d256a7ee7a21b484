// Small widgets of the main window's frame: status-bar labels, the application's message box with coded
// buttons, the style of icon-only pop-up menus, and the decimal field.
#pragma once

#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>

class QHBoxLayout;

class HvStatusBarItem : public QLabel {
  Q_OBJECT
 public:
  explicit HvStatusBarItem(const QString& text, QWidget* parent = nullptr);
  // Shows the text; the label hides while it is empty.
  void setContent(const QString& text);

 signals:
  void itemDoubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class HvMessageButton : public QPushButton {
  Q_OBJECT
 public:
  HvMessageButton(unsigned int code, QWidget* parent = nullptr);
  unsigned int code() const { return buttonCode; }

 private:
  unsigned int buttonCode;
};

// Button codes, bits of one set, in the order the buttons stand.
enum : unsigned int {
  kMsgYes = 2,
  kMsgNo = 1,
  kMsgYesAll = 8,
  kMsgNoAll = 4,
  kMsgContinue = 16,
  kMsgCancel = 64,
  kMsgOk = 128,
  kMsgChooseAgain = 32,
};

class HvMessageBox : public QDialog {
  Q_OBJECT
 public:
  HvMessageBox(QWidget* parent, const QString& text, unsigned int buttons, unsigned int defaultButton);
  // Runs the box; the pressed button's code, or 64 when it was closed otherwise.
  unsigned int display();
  QList<HvMessageButton*> buttons() const;

 private slots:
  void messageBtnClicked();

 private:
  void addHandleBtns(unsigned int code, const QString& text);

  QHBoxLayout* buttonRow;
  unsigned int result = kMsgCancel;
  unsigned int defaultCode;
};

class IconProxyStyle : public QProxyStyle {
  Q_OBJECT
 public:
  using QProxyStyle::QProxyStyle;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  void drawMenuItem(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
};

// A decimal field that shows its number with a point, as the program shows every number, and takes a point or a
// comma before the fraction under every locale (parseDecimal); no grouping.
class HvDecimalSpinBox : public QDoubleSpinBox {
 public:
  explicit HvDecimalSpinBox(QWidget* parent = nullptr);
  QValidator::State validate(QString& text, int& pos) const override;
  double valueFromText(const QString& text) const override;
};
