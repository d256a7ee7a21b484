// Small editors of one shape property inside a table cell or a form row, behind one uniform HvMeasureItem.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>

#include "measure_types.h"
#include "vocabulary.h"

class QBoxLayout;
class QLineEdit;
class QTextEdit;

// The dialogs' common frame: a translated title without maximise or help button, and the row of a stretch,
// Cancel (never the default, rejects on release) and OK, which is returned for its owner to connect.
void plainDialog(QDialog* dialog, const char* titleKey);
QPushButton* addOkCancelRow(QDialog* dialog, QBoxLayout* into, bool okDefault);

// Two-state button that keeps its own flag instead of using Qt's checkable state; the derived
// classes add the pictures.
class CButtonItem : public QPushButton {
  Q_OBJECT
 public:
  explicit CButtonItem(QWidget* parent = nullptr);
  // Sets the state without emitting buttonStateDidChange, so loading a value doesn't look like a
  // click. Overrides have to store m_selected themselves, since selected() reads it.
  virtual void setSelected(const bool& on) { m_selected = on; }
  bool selected() const { return m_selected; }
 signals:
  void buttonStateDidChange();
 public slots:
  void onClicked();

 protected:
  bool m_selected = false;
};

class VisibleItem : public CButtonItem {
  Q_OBJECT
 public:
  explicit VisibleItem(QWidget* parent = nullptr);
  void setSelected(const bool& on) override;
};

class LockItem : public CButtonItem {
  Q_OBJECT
 public:
  explicit LockItem(QWidget* parent = nullptr);
  void setSelected(const bool& on) override;
};

class PenWidthItem : public QSpinBox {
  Q_OBJECT
 public:
  explicit PenWidthItem(QWidget* parent = nullptr);
 signals:
  void penWidthDidChange();
};

// Colour choice with a fixed palette and at most one extra entry behind it.
class PenColorItem : public QComboBox {
  Q_OBJECT
 public:
  explicit PenColorItem(QWidget* parent = nullptr);
  static const QStringList& colourNames();
  // Index of the palette entry with the colour's red, green and blue; -1 when it has none.
  static int getColorFromQColor(const QColor& c);
  void setPenColor(const QColor& c);
  QColor penColor() const;
 signals:
  void penColorDidChange();

 private:
  // Number of fixed entries, and so also the index of the extra one.
  int m_paletteSize = 0;
};

class PenStyleItem : public QComboBox {
  Q_OBJECT
 public:
  explicit PenStyleItem(QWidget* parent = nullptr);
 signals:
  void penStyleDidChange();
};

// Entry 0 is "None", entry 1 stands for all supported labels, and the single labels follow from
// index 2.
class LabelItem : public QComboBox {
  Q_OBJECT
 public:
  explicit LabelItem(QWidget* parent = nullptr);
  // Rebuilds the entries from the supported bits; call it before setShowLabel, which looks its
  // index up among them.
  void setShapeLabel(const tagShapeLabel& supported);
  void setShowLabel(const tagShapeLabel& shown);
  // Returns the bits last set or chosen, even if no entry matches them.
  tagShapeLabel showLabel() const { return m_show; }
  tagShapeLabel shapeLabel() const { return m_supported; }
 signals:
  void labelStatesDidChange();
 public slots:
  void onCurrentIndexChanged(int i);

 private:
  QList<quint32> m_entryBits;  // bit of each entry from index 2
  tagShapeLabel m_supported;
  tagShapeLabel m_show;
  // True while code rather than the user changes the combo; onCurrentIndexChanged then does
  // nothing.
  bool m_filling = false;
};

// A label showing one text or number, with a line edit on top of it while it is being edited. The
// kind decides whether typed text is parsed as a number, stored as text or entered in a dialog.
class InfoBaseItem : public QLabel {
  Q_OBJECT
 public:
  InfoBaseItem(int kind, QWidget* parent = nullptr);
  void setString(const QString& s);
  void setNumber(const double& v);
  QString string() const { return m_text; }
  double number() const { return m_number; }
  // True opens the editor; false closes it, stores the typed value and emits contentDidChange if
  // the text differs.
  void setEditState(bool on);
  // Changes just the flag, not the displayed text; HvMeasureItem::setEditable sets the content
  // again for that reason.
  void setEditable(bool e) { m_editable = e; }
  void setLocked(bool l) { m_locked = l; }
  bool isEditing() const;
  QLineEdit* lineEdit() const { return m_edit; }
 signals:
  void contentDidChange();
 public slots:
  void onEditingFinish();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  int m_kind;
  bool m_editable = false;
  bool m_locked = false;
  QString m_text;
  // A negative number means that there is no value.
  double m_number = -1.0;
  QLineEdit* m_edit;
};

// Shows a point as two number cells that can be edited separately but are reported together.
// Exactly (0, 0) stands for "no point".
class InfoPointItem : public QWidget {
  Q_OBJECT
 public:
  explicit InfoPointItem(QWidget* parent = nullptr);
  void setPoint(const QPointF& p);
  QPointF point() const { return m_point; }
  InfoBaseItem* xItem() const { return m_x; }
  InfoBaseItem* yItem() const { return m_y; }
 signals:
  void pointChannged();
 public slots:
  void onBaseContentChanged();

 private:
  QPointF m_point;
  InfoBaseItem* m_x;
  InfoBaseItem* m_y;
  QLabel* m_open;
  QLabel* m_comma;
  QLabel* m_close;
};

// Gives each property editor the same interface, so a table or form can handle them by kind alone.
// The kind is set once, in the constructor.
class HvMeasureItem : public QWidget {
  Q_OBJECT
 public:
  HvMeasureItem(int kind, QWidget* parent = nullptr);
  int kind() const { return m_kind; }
  QWidget* inner() const { return m_inner; }

  // Each overload works for the kinds that hold its type and is ignored by the others.
  void setContent(const bool& v);
  void getContent(bool* v) const;
  void setContent(const int& v);
  void getContent(int* v) const;
  void setContent(const QColor& v);
  void getContent(QColor* v) const;
  void setContent(const ePenStyle& v);
  void getContent(ePenStyle* v) const;
  void setContent(const QString& v);
  void getContent(QString* v) const;
  void setContent(const double& v);
  void getContent(double* v) const;
  void setContent(const QPointF& v);
  void getContent(QPointF* v) const;
  // Sets which labels can be chosen, whereas setContent with the same type sets which ones are
  // shown.
  void setLabelContent(const tagShapeLabel& supported);
  void setContent(const tagShapeLabel& shown);
  void getContent(tagShapeLabel* v) const;
  void setLock(const bool& on);
  void setEditable(const bool& on);
  void beginEdit(QPoint pos);
 signals:
  void contentChanged();

 private:
  int m_kind;
  // Its concrete class follows from m_kind; it is a child widget, so Qt deletes it with this item.
  QWidget* m_inner = nullptr;
  bool m_lock = false;
  bool m_editable = false;
};

// Modal entry of several lines of text; it can be accepted only with text that isn't empty.
class TextEditDialog : public QDialog {
  Q_OBJECT
 public:
  TextEditDialog(QString text, QWidget* parent = nullptr);
  QString getTextString() const;
  QTextEdit* editor() const { return m_edit; }
  QPushButton* okButton() const { return m_ok; }
 public slots:
  void onAccept();

 private:
  QTextEdit* m_edit;
  QPushButton* m_ok;
};
