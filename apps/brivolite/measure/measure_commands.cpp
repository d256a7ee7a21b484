/*
 * Holds the undo commands for measurement shapes: adding, removing and changing one property. They
 * do no work of their own but call the manager's underscore methods, in redo to apply the change
 * and in undo to take it back. An undo stack runs redo as soon as a command is pushed, so creating
 * and pushing a command is what makes the change. Each command holds its shapes in the manager
 * from construction to destruction, and the manager must therefore outlive its commands.
 */
#include "measure_commands.h"

#include "hvshape.h"
#include "measure_manager.h"

HvCommand::HvCommand(HvMeasureManager* manager, HvShape* shape, QUndoCommand* parent)
    : QUndoCommand(parent), m_pManager(manager), m_pShape(shape) {
  // A null shape is allowed and is simply not held; the destructor makes the same test.
  if (shape) m_pManager->holdShapes({shape});
}

HvCommand::HvCommand(HvMeasureManager* manager, QList<HvShape*> shapes, QUndoCommand* parent)
    : QUndoCommand(parent), m_pManager(manager), m_shapeList(shapes) {
  m_pManager->holdShapes(shapes);
}

// Matches the holds taken in the constructors, so each holdShapes call gets its release.
HvCommand::~HvCommand() {
  if (m_pShape) m_pManager->releaseShapes({m_pShape});
  m_pManager->releaseShapes(m_shapeList);
}

void AddShapeCommand::redo() { m_pManager->_addShape(m_pShape, -1); }
void AddShapeCommand::undo() { m_pManager->_rmShape(m_pShape); }

// Works by position, not by pointer. The indexes fit because an undo stack replays commands in
// order, so the list is again as it was before the first redo.
void RemoveShapeCommand::redo() { m_pManager->_rmShape(m_indexes); }
void RemoveShapeCommand::undo() {
  // The two lists run side by side: shape i goes back with index i, and the shorter list ends the
  // loop.
  for (int i = 0; i < m_shapeList.size() && i < m_indexes.size(); ++i)
    m_pManager->_addShape(m_shapeList[i], m_indexes[i]);
}

void RemoveAllShapesCommand::redo() { m_pManager->_rmAllShapes(); }
void RemoveAllShapesCommand::undo() { m_pManager->_addAllShapes(m_shapeList); }

namespace {
// Maps a property number to its getter and setter. The general template has no body, so a property
// without its own version below fails to compile. get also takes the manager because the label
// offset is read from there.
template <int Kind>
struct Field;
template <>
struct Field<kCmdVisible> {
  static bool get(HvMeasureManager*, HvShape* s) { return s->visible(); }
  static void set(HvMeasureManager* m, HvShape* s, bool v) { m->_setVisible(s, v); }
};
template <>
struct Field<kCmdLock> {
  static bool get(HvMeasureManager*, HvShape* s) { return s->locked(); }
  static void set(HvMeasureManager* m, HvShape* s, bool v) { m->_setLock(s, v); }
};
template <>
struct Field<kCmdName> {
  static QString get(HvMeasureManager*, HvShape* s) { return s->name(); }
  static void set(HvMeasureManager* m, HvShape* s, const QString& v) { m->_setName(s, v); }
};
template <>
struct Field<kCmdColor> {
  static QColor get(HvMeasureManager*, HvShape* s) { return s->color(); }
  static void set(HvMeasureManager* m, HvShape* s, const QColor& v) { m->_setColor(s, v); }
};
template <>
struct Field<kCmdWidth> {
  static int get(HvMeasureManager*, HvShape* s) { return s->width(); }
  static void set(HvMeasureManager* m, HvShape* s, int v) { m->_setWidth(s, v); }
};
template <>
struct Field<kCmdStyle> {
  static int get(HvMeasureManager*, HvShape* s) { return s->style(); }
  static void set(HvMeasureManager* m, HvShape* s, int v) { m->_setStyle(s, v); }
};
template <>
struct Field<kCmdText> {
  static QString get(HvMeasureManager*, HvShape* s) { return s->getText(); }
  static void set(HvMeasureManager* m, HvShape* s, const QString& v) { m->_setText(s, v); }
};
template <>
struct Field<kCmdPts> {
  // The points the shape backed up before the change.
  static QList<QPointF> get(HvMeasureManager*, HvShape* s) { return s->backupList(); }
  static void set(HvMeasureManager* m, HvShape* s, const QList<QPointF>& v) { m->_setPts(s, v); }
};
template <>
struct Field<kCmdLabelDiff> {
  // The offset when the label drag began.
  static QPointF get(HvMeasureManager* m, HvShape*) { return m->oldLabelDiff(); }
  static void set(HvMeasureManager* m, HvShape* s, const QPointF& v) { m->_setLabelDiff(s, v); }
};
}  // namespace

template <typename T, int Kind>
SetValueCommand<T, Kind>::SetValueCommand(HvMeasureManager* m, HvShape* shape, T value)
    : HvCommand(m, shape, nullptr), m_old(Field<Kind>::get(m, shape)), m_new(value) {}

template <typename T, int Kind>
void SetValueCommand<T, Kind>::redo() {
  Field<Kind>::set(m_pManager, m_pShape, m_new);
}

template <typename T, int Kind>
void SetValueCommand<T, Kind>::undo() {
  Field<Kind>::set(m_pManager, m_pShape, m_old);
}

// The template bodies live in this source file, so other files can link only to the pairs listed
// here. A new property needs both a Field version and a line in this list.
template class SetValueCommand<bool, kCmdVisible>;
template class SetValueCommand<bool, kCmdLock>;
template class SetValueCommand<QString, kCmdName>;
template class SetValueCommand<QColor, kCmdColor>;
template class SetValueCommand<int, kCmdWidth>;
template class SetValueCommand<int, kCmdStyle>;
template class SetValueCommand<QString, kCmdText>;
template class SetValueCommand<QList<QPointF>, kCmdPts>;
template class SetValueCommand<QPointF, kCmdLabelDiff>;
