// The central tab widget of views: every way of closing a tab asks about unsaved content, lets the view save
// itself and deletes it; keeps the "*" mark of the current tab's title.
#pragma once

#include <QTabWidget>

#include <functional>

class HvView;

class HvTabWidget : public QTabWidget {
  Q_OBJECT
 public:
  explicit HvTabWidget(QWidget* parent = nullptr);

  // Closes every tab but the one at `except` (-1 keeps none); false when the user cancelled.
  bool closeAll(int except);
  void setToSave(const bool& modified);
  HvView* viewAt(int index) const;

  // Asks a question; returns the pressed button code (64 when closed). A message box unless replaced.
  std::function<unsigned int(const QString& text, unsigned int buttons, unsigned int defaultButton)> ask;

 public slots:
  void closeWidgetAt(int index);
  void onCloseAct();
  void onCloseOtherAct();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void closeView(int index, bool save);
};
