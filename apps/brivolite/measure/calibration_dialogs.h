// Magnification calibration: the dialog over the calibration line, the list page of the settings dialog,
// the editor of one record, the choice of a view's resolution, and the scale-bar length.
#pragma once

#include <QDialog>
#include <QList>
#include <QMetaType>
#include <QWidget>

#include "measure_types.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// Modeless calibration dialog: the owner feeds it the line's pixel length and listens for its
// signals.
class HvCalibrationDlg : public QDialog {
  Q_OBJECT
 public:
  HvCalibrationDlg(const QList<Calibration>& list, bool withApply, QWidget* parent = nullptr);
  // Needs a pixel length already shown; the argument is the real length in the selected unit.
  void updateRes(double length);
  QComboBox* magnificationBox() const { return m_magnification; }
  QLineEdit* lengthEdit() const { return m_length; }
  QComboBox* unitBox() const { return m_unit; }
  QLineEdit* pixelEdit() const { return m_pixels; }
  QLineEdit* resolutionEdit() const { return m_res; }
  QPushButton* okButton() const { return m_ok; }
  QPushButton* applyButton() const { return m_apply; }
  double resolution() const { return m_resolution; }
 signals:
  // Carries a default Calibration when the dialog was not accepted.
  void calibrationComplete(Calibration calibration);
  // May be sent several times while the dialog stays open.
  void calibrationApply(const double& resolution);
 public slots:
  // Entry point for the calibration line, called as its length changes.
  void onLengthChanged(double length);
  void onActualLengthEditTextChanged(const QString& text);
  void onCurUnitIndexChanged(int index);
  void onMagnificationEditChanged(const QString& text);
  void onOk(bool check);
  void onApply();
  void onFinished(int result);

 private:
  // Takes the name as an argument because the stored one may lag behind the edit.
  void updateOk(const QString& magnification);

  // Existing records, used only to refuse a duplicate name.
  QList<Calibration> m_list;
  QString m_magnificationText;
  // Last length text handled; empty means there is no current result.
  QString m_lengthText;
  // Last pixel length accepted, kept unrounded for comparing with the next one.
  double m_pixelLength = 0;
  // Pixels per metre; 0 until the first calculation.
  double m_resolution = 0;
  QComboBox* m_magnification;
  QLineEdit* m_length;
  QComboBox* m_unit;
  QLineEdit* m_pixels;
  QLineEdit* m_res;
  QPushButton* m_ok;
  // Stays null when the dialog is built without an apply button, so applyButton() can return null.
  QPushButton* m_apply = nullptr;
};

// Edits a copy of one record; the caller fetches the result and stores it.
class HvCalibEditDlg : public QDialog {
  Q_OBJECT
 public:
  HvCalibEditDlg(Calibration record, const QList<Calibration>& list, QWidget* parent = nullptr);
  Calibration getCalibration() const;
  QComboBox* magnificationBox() const { return m_magnification; }
  QLineEdit* resolutionEdit() const { return m_res; }
  QComboBox* unitBox() const { return m_unit; }
 public slots:
  void onAccept();

 private:
  // The record as it was opened, needed to recognise its unchanged name.
  Calibration m_record;
  QStringList m_names;
  QComboBox* m_magnification;
  QLineEdit* m_res;
  QComboBox* m_unit;
};

class HvCalibManagerPanel : public QWidget {
  Q_OBJECT
 public:
  explicit HvCalibManagerPanel(QWidget* parent = nullptr);
  void setCalibrations(const QList<Calibration>& list);
  // The working list, in row order. Change it through setCalibrations, since a direct write does
  // not update the table.
  QList<Calibration> calibrations;
  QTableWidget* table() const { return m_table; }
  QPushButton* editButton() const { return m_edit; }
  QPushButton* deleteButton() const { return m_delete; }
  QPushButton* clearButton() const { return m_clear; }
  // The editor's run; tests answer it.
  std::function<int(HvCalibEditDlg*)> runEditor;
  // Edits the current row; the button and the double click both end here.
  void editCalibration();
 public slots:
  void onItemClicked(QTableWidgetItem* item);
  void onItemDoubleClicked(QTableWidgetItem* item);
  void onEditBtnClicked();
  void onDeleteBtnClicked();
  void onClearBtnClicked();

 private:
  void addRow(const Calibration& c);
  QTableWidget* m_table;
  QPushButton* m_edit;
  QPushButton* m_delete;
  QPushButton* m_clear;
};

class HvReadCalibDlg : public QDialog {
  Q_OBJECT
 public:
  HvReadCalibDlg(QList<Calibration> list, double resolution, QWidget* parent = nullptr);
  QList<double> resolutions() const { return m_resolutions; }
  // The resolution chosen, valid after acceptance.
  double chosenResolution() const;
  QComboBox* choiceBox() const { return m_choice; }
  QLineEdit* resolutionEdit() const { return m_res; }
 public slots:
  void onMagnificationIndexChanged(int index);
  void onAccept();

 private:
  // One value per entry of m_choice, with the custom value first.
  QList<double> m_resolutions;
  QComboBox* m_choice;
  QLineEdit* m_res;
};

class HvScaleBarDlg : public QDialog {
  Q_OBJECT
 public:
  HvScaleBarDlg(bool calibrated, int unit, QWidget* parent = nullptr);
  float getLength() const;
  // 0 for pixels, otherwise 1 for nm up to 6 for inch.
  int getUnit() const;
  QLineEdit* lengthEdit() const { return m_length; }
  QComboBox* unitBox() const { return m_unit; }
 public slots:
  void onAccept();

 private:
  bool m_calibrated;
  QLineEdit* m_length;
  // Null when uncalibrated, so unitBox() must be checked before use.
  QComboBox* m_unit = nullptr;
};

// Must stand at global scope, after Calibration is complete; qRegisterMetaType depends on it.
Q_DECLARE_METATYPE(Calibration)
