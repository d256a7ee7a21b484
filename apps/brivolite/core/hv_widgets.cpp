/*
 * Implements the status-bar label, the coded message box, the icon-only menu style and the decimal
 * field. The message box builds its buttons from a bit set, and a click stores that button's code
 * before closing the dialog, which display() then returns. In the menu style the item size, the
 * icon size and the drawing depend on each other, so a change to one has to be checked against the
 * others.
 */
#include "hv_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <QVBoxLayout>

#include "identity.h"
#include "map_loader.h"
#include "measure_host.h"

HvStatusBarItem::HvStatusBarItem(const QString& text, QWidget* parent) : QLabel(parent) {
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);
  setContent(text);
}

// Showing follows the text, so a caller never hides the item itself. An item without a parent
// opens as a window of its own once it has text.
void HvStatusBarItem::setContent(const QString& text) {
  setText(text);
  setVisible(!text.isEmpty());
}

void HvStatusBarItem::mouseDoubleClickEvent(QMouseEvent* event) {
  QLabel::mouseDoubleClickEvent(event);
  emit itemDoubleClicked();
}

HvMessageButton::HvMessageButton(unsigned int code, QWidget* parent) : QPushButton(parent), buttonCode(code) {
  setMinimumWidth(80);
}

HvMessageBox::HvMessageBox(QWidget* parent, const QString& text, unsigned int buttonSet, unsigned int defaultButton)
    : QDialog(parent), defaultCode(defaultButton) {
  setWindowTitle(QString::fromLatin1(get__APP_NAME()));
  setWindowFlags((windowFlags() | Qt::WindowTitleHint) & ~Qt::WindowContextHelpButtonHint &
                 ~Qt::WindowMaximizeButtonHint);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(10, 10, 10, 4);
  outer->setSpacing(4);
  auto* label = new QLabel(text, this);
  label->setMinimumWidth(300);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignJustify | Qt::AlignVCenter);
  label->setContentsMargins(4, 0, 4, 4);
  label->setIndent(2);
  outer->addWidget(label);
  outer->addStretch();
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setContentsMargins(4, 4, 4, 4);
  outer->addWidget(line);
  buttonRow = new QHBoxLayout;
  buttonRow->setContentsMargins(0, 0, 0, 0);
  // The stretch comes before the buttons and pushes them to the right edge.
  buttonRow->addStretch();
  outer->addLayout(buttonRow);
  // The row follows this table, not the numeric order of the codes: 67 is 64 + 2 + 1 and gives
  // Yes, No, Cancel. Bits without an entry add no button.
  static const struct {
    unsigned int code;
    const char* key;
  } order[] = {{kMsgYes, "ids_yes"},
               {kMsgNo, "ids_no"},
               {kMsgYesAll, "IDD_PROMTSAVE.yes"},
               {kMsgNoAll, "IDD_PROMTSAVE.no"},
               {kMsgContinue, "IDD_SFT.con"},
               {kMsgCancel, "ids_cancel"},
               {kMsgOk, "ids_ok"},
               {kMsgChooseAgain, "IDD_SFT.res"}};
  for (const auto& b : order)
    if (buttonSet & b.code) addHandleBtns(b.code, tr_key(b.key));
  // Has to come after the buttons are added, since the size hint counts them and the size cannot
  // change afterwards.
  setFixedSize(sizeHint());
}

void HvMessageBox::addHandleBtns(unsigned int code, const QString& text) {
  auto* button = new HvMessageButton(code, this);
  button->setText(text);
  // Qt makes push buttons in a dialog auto-default, so it is switched off for the others;
  // otherwise Enter would press whichever had the focus. If the default code is not in the set,
  // Enter presses none.
  button->setAutoDefault(code == defaultCode);
  button->setDefault(code == defaultCode);
  connect(button, &QPushButton::clicked, this, &HvMessageBox::messageBtnClicked);
  buttonRow->addWidget(button);
}

QList<HvMessageButton*> HvMessageBox::buttons() const { return findChildren<HvMessageButton*>(); }

void HvMessageBox::messageBtnClicked() {
  // sender() is only valid while the slot runs from a signal. The code is stored before accept()
  // ends the loop display() waits in.
  if (auto* b = qobject_cast<HvMessageButton*>(sender())) result = b->code();
  accept();
}

unsigned int HvMessageBox::display() {
  if (exec() == QDialog::Accepted) return result;
  // Escape or closing the window ends here, even without a Cancel button. Overwriting result also
  // drops the code of an earlier run of the same box.
  result = kMsgCancel;
  return result;
}

int IconProxyStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  if (metric == PM_SmallIconSize) return 24;
  return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize IconProxyStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                       const QWidget* widget) const {
  QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
  // The width comes from the height alone, 30 giving 45, because drawMenuItem paints no text that
  // would need room.
  if (type == CT_MenuItem) s.setWidth(static_cast<int>(s.height() * 1.5));
  return s;
}

void IconProxyStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
  if (element == CE_MenuItem) {
    drawMenuItem(option, painter, widget);
    return;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

void IconProxyStyle::drawMenuItem(const QStyleOption* option, QPainter* painter, const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (!item) return;
  painter->save();
  const QRect r = item->rect;
  // Selection wins over the checked mark, so a checked item under the pointer shows only the
  // selection colour.
  if (item->state & State_Selected)
    painter->fillRect(r, QColor(0, 150, 250, 170));
  else if (item->checked)
    painter->fillRect(r, QColor(170, 170, 170, 170));
  if (!item->icon.isNull()) {
    const int extent = proxy()->pixelMetric(PM_SmallIconSize, option, widget);
    const QPixmap pm = item->icon.pixmap(extent, QIcon::Active);
    // Centres a square two pixels smaller than the item's height: for 45 x 30 the offset is (45 -
    // 30 + 2) / 2 = 8, and the top is one pixel down.
    painter->drawPixmap(r.left() + (r.width() - r.height() + 2) / 2, r.top() + 1, pm);
  }
  painter->restore();
}

HvDecimalSpinBox::HvDecimalSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
  QLocale point = QLocale::c();
  // Without this the C locale could take a comma as a thousands separator.
  point.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
  setLocale(point);
}

// Checks a copy, so the comma the user typed stays in the field. One character replaces one, so
// pos remains right.
QValidator::State HvDecimalSpinBox::validate(QString& text, int& pos) const {
  QString asPoint = text;
  asPoint.replace(',', '.');
  return QDoubleSpinBox::validate(asPoint, pos);
}

// Receives the text with its prefix and suffix, which must go before parsing: with the suffix "
// mm", "1,5 mm" becomes "1,5".
double HvDecimalSpinBox::valueFromText(const QString& text) const {
  QString number = text;
  if (!prefix().isEmpty() && number.startsWith(prefix())) number.remove(0, prefix().size());
  if (!suffix().isEmpty() && number.endsWith(suffix())) number.chop(suffix().size());
  return parseDecimal(number);
}
