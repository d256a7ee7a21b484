// The main window's side of measurement: tool-bar actions and keys to the current view's manager, the
// table kept in step with the shapes both ways, scale bar, delete all, calibration, CSV export, and the
// resolution and unit that every label uses.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>

#include "measure_host.h"
#include "measure_types.h"

class HvCalibrationDlg;
class HvMeasureBar;
class HvMeasureInfo;
class HvMeasureManager;
class QKeyEvent;
class QWidget;

// What the controller needs of a view tab.
class MeasureView {
 public:
  virtual ~MeasureView() = default;
  virtual HvMeasureManager* manager() = 0;
  virtual int viewType() const = 0;  // 0 live, 1 image, 2 processing
  virtual double scale() const { return 1.0; }
  virtual double widthToImage() const { return 0; }
  virtual QPointF centerToImage() const { return {}; }
  virtual bool supportMeasure() const { return true; }
  virtual QWidget* widget() { return nullptr; }
};

class MeasureController : public QObject, public MeasureHost {
  Q_OBJECT
 public:
  MeasureController(HvMeasureBar* bar, HvMeasureInfo* table, QWidget* window);
  ~MeasureController() override;

  void setCurrentView(MeasureView* view);
  MeasureView* currentView() const { return m_view; }
  void setCalibrations(const QList<Calibration>& list);
  QList<Calibration> calibrations() const { return m_calibrations; }
  QString workDir() const { return m_workDir; }
  void setWorkDir(const QString& d) { m_workDir = d; }

  // MeasureHost: what shapes ask.
  bool hasView() const override { return m_view != nullptr; }
  double viewScale() const override { return m_view ? m_view->scale() : 1.0; }
  double viewWidthToImage() const override { return m_view ? m_view->widthToImage() : 0; }
  QPointF viewCenterToImage() const override { return m_view ? m_view->centerToImage() : QPointF(); }
  double resolution() const override { return getResolution(); }
  int unit() const override { return getUnit(); }
  QWidget* dialogParent() const override { return m_window; }
  // Texts and default pens come from the host that was in force before this one.
  QString text(const QString& key) const override;
  tagShapeProperty defaultProperty(int type) const override;
  bool askText(QString& text) override;
  bool editShapeItem(tagShapeItem& row) override;
  // Messages too are the application's.
  int message(const QString& text, int buttons) override { return m_texts->message(text, buttons); }

  double getResolution() const;
  int getUnit() const;
  Calibration getCurCalibration() const;
  void addCalibration(const Calibration& c);
  void addMMInfoItem(int index);
  void updateMMInfoItem(bool all);
  void removeMMInfoItem(int index);
  void resetMeasureStatus();
  // True when the key was one of the measurement keys.
  bool handleKeyEvent(int key);
  void keyPressEvent(QKeyEvent* e);
  void keyReleaseEvent(QKeyEvent* e);

  // Modal questions; tests answer them. The export dialog's file type.
  std::function<QString(const QString& dir)> askSaveFile;
  static constexpr const char* kCsvFilter = "CSV (*.csv)";
  std::function<bool(bool calibrated, int unit, float& length, int& chosenUnit)> askScaleBar;
  std::function<bool(const QList<Calibration>&, double current, double& chosen)> askResolution;
  std::function<void(HvCalibrationDlg*)> showCalibration;
  // The open camera's current and largest frame size, when a camera is open and knows its largest.
  std::function<bool(QSize& current, QSize& largest)> cameraFrameSizes;

 signals:
  void statusChanged();
  // A calibration was made with the tool: the list that the options show and the settings keep.
  void calibrationsChanged(const QList<Calibration>& list);

 public slots:
  void onShapeClicked(int tool);
  void onScaleBarClicked();
  void onDeleteAllClicked();
  void onCalibrationClicked();
  void onCalibrationComplete(Calibration c);
  void onCalibrationApply(double resolution);
  void onUnitIndexChanged(int index);
  void onMagnifyIndexChanged(int index);
  void onResLabelDoubleClicked();
  void onExportClicked();
  void onRecvTableMsg(int kind, int value);
  void onRecvCustomMsg(int kind, int value);

 private:
  HvMeasureManager* manager() const;
  void enableBar();

  HvMeasureBar* m_bar;
  HvMeasureInfo* m_table;
  QWidget* m_window;
  MeasureView* m_view = nullptr;
  QList<Calibration> m_calibrations;
  QString m_workDir;
  QPointer<HvCalibrationDlg> m_calibrationDlg;
  // The manager whose messages reach the table; it may go with its view before the next view is set.
  QPointer<HvMeasureManager> m_connected;
  MeasureHost* m_texts;
};

// The measure mode of a tool-bar tool 0-23; 0 for other values.
int modeOfTool(int tool);
