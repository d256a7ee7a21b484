// Undo commands of the measure manager. A command never deletes a shape; the manager keeps shapes that
// only commands still hold and deletes them when the stack lets them go (see HvMeasureManager).
#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QUndoCommand>

#include "measure_types.h"

class HvMeasureManager;
class HvShape;

// Adding and value commands pass one shape, removal commands pass a list. undo() and redo() stay
// pure here, so each concrete command has to define both.
class HvCommand : public QUndoCommand {
 public:
  HvCommand(HvMeasureManager* manager, HvShape* shape, QUndoCommand* parent);
  HvCommand(HvMeasureManager* manager, QList<HvShape*> shapes, QUndoCommand* parent);
  ~HvCommand() override;
  void undo() override = 0;
  void redo() override = 0;
  HvShape* shape() const { return m_pShape; }
  const QList<HvShape*>& shapes() const { return m_shapeList; }

 protected:
  HvMeasureManager* m_pManager;
  // Starts as null, so code that calls shape() on a command built from a list has to reckon with
  // null.
  HvShape* m_pShape = nullptr;
  QList<HvShape*> m_shapeList;
};

// QUndoStack calls redo() as soon as a command is pushed, so redo() also runs for the first
// adding, before any undo().
class AddShapeCommand : public HvCommand {
 public:
  AddShapeCommand(HvMeasureManager* m, HvShape* shape) : HvCommand(m, shape, nullptr) {}
  void redo() override;
  void undo() override;
};

class RemoveShapeCommand : public HvCommand {
 public:
  RemoveShapeCommand(HvMeasureManager* m, QList<HvShape*> shapes, QList<int> indexes)
      : HvCommand(m, shapes, nullptr), m_indexes(indexes) {}
  void redo() override;
  void undo() override;

 private:
  // Positions handed over together with the shapes and held in the command, so they don't change
  // when the manager's list does.
  QList<int> m_indexes;
};

class RemoveAllShapesCommand : public HvCommand {
 public:
  RemoveAllShapesCommand(HvMeasureManager* m, QList<HvShape*> shapes) : HvCommand(m, shapes, nullptr) {}
  void redo() override;
  void undo() override;
};

// One-value commands: old value read from the shape at construction, new value given.
template <typename T, int Kind>
class SetValueCommand : public HvCommand {
 public:
  SetValueCommand(HvMeasureManager* m, HvShape* shape, T value);
  void redo() override;
  void undo() override;

 private:
  T m_old;
  T m_new;
};

// The number keeps apart commands whose T is the same. Name and text both hold a QString; without
// Kind, SetNameCommand and SetTextCommand would be one class with one redo(). A new command
// therefore needs its own enumerator.
enum { kCmdVisible, kCmdLock, kCmdName, kCmdColor, kCmdWidth, kCmdStyle, kCmdText, kCmdPts, kCmdLabelDiff };
using SetVisibleCommand = SetValueCommand<bool, kCmdVisible>;
using SetLockCommand = SetValueCommand<bool, kCmdLock>;
using SetNameCommand = SetValueCommand<QString, kCmdName>;
using SetColorCommand = SetValueCommand<QColor, kCmdColor>;
using SetWidthCommand = SetValueCommand<int, kCmdWidth>;
using SetStyleCommand = SetValueCommand<int, kCmdStyle>;
using SetTextCommand = SetValueCommand<QString, kCmdText>;
using SetPtsCommand = SetValueCommand<QList<QPointF>, kCmdPts>;
using SetLabelDiffCommand = SetValueCommand<QPointF, kCmdLabelDiff>;
