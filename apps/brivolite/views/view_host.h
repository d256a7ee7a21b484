// What a view needs of the window around it: the measurement-layer setting and the work folder of its save
// dialog, the next quick-save name by the saving rules, and the parent of its messages. The main window gives
// every tab it adds its host; a view without one saves with layers, from no folder, and makes no quick save.
#pragma once

#include <QString>

class QWidget;

class ViewHost {
 public:
  virtual ~ViewHost() = default;
  virtual bool measureWithLayer() const = 0;
  virtual QString workFolder() const = 0;
  virtual void setWorkFolder(const QString& folder) = 0;
  // The next image file name by the saving rules; empty when none can be made.
  virtual QString quickSaveName() = 0;
  virtual QWidget* messageParent() = 0;
};
