// The measurement document of one image view: its layers of objects, the current layer, the image
// rectangle, the resolution, the view state (zoom mapping and selection) and the modified callback. Every
// manager is in one process-wide list in construction order, through which a window's manager is found.
#pragma once

#include <cstdio>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "measure/draw.h"
#include "measure/record.h"
#include "measure/services.h"
#include "platform/message.h"

class QIODevice;
class Shape;
class CLayer;
class CMeasureManager;
struct ShapeGeometry;

// A group of objects of one layer that the measurement list shows as one row and that is selected as a whole.
struct CombinedObject {
  const MeasurementType* type = nullptr;
  uint8_t complete = 1;  // 0 while the user-defined object tool still adds parts (the open group)
  uint8_t listed = 1;
  std::vector<Shape*> members;
  WString name;
  std::map<std::string, WString> valueCache;
};

// The zoom mapping of a view and its selection.
struct MeasureViewState {
  HWND view = nullptr;
  CMeasureManager* manager = nullptr;
  int32_t numerator = 1;
  int32_t denominator = 1;
  int32_t originX = 0;
  int32_t originY = 0;
  uint32_t selectionEnabled = 0;
  std::vector<Shape*> selection;
  int32_t currentSelected = -1;
  int32_t activePart = -1;

  void Select(Shape* s, bool notify, bool add, bool withGroup);
  void SelectList(const std::vector<Shape*>& list);
  void ClearSelection();
  void Deselect(Shape* s);
  bool IsSelected(const Shape* s) const;
  // Client to image and back, with MulDiv's rounding.
  POINT ClientToImage(POINT p) const;
  POINT ImageToClient(POINT p) const;
  void Invalidate() const;
};

class CLayer {
 public:
  CLayer(CMeasureManager* manager, const char16_t* name);
  virtual ~CLayer();
  CLayer(const CLayer&) = delete;
  CLayer& operator=(const CLayer&) = delete;

  WString defaultName;
  std::vector<std::unique_ptr<Shape>> objects;
  std::vector<std::unique_ptr<CombinedObject>> combined;
  char16_t name[64] = {};
  uint32_t visible = 1;
  CMeasureManager* manager;

  WString Name() const;
  void SetName(WStringView n);
  void Clear();
  void AddShape(Shape* s);
  void RemoveShape(Shape* s);
  void DeleteShape(Shape* s);
  void Invalidate();
  int IndexOf(const Shape* s) const;
  Shape* At(size_t i) const { return i < objects.size() ? objects[i].get() : nullptr; }
  // The first combined object that holds the object, or null.
  CombinedObject* GroupOf(const Shape* s) const;
  void DropGroupValues(const Shape* s);
  // The user-defined object tool's group in the making: the last combined object while it is not complete.
  CombinedObject* OpenGroup() const;
  // Appends the object to the open group, first appending a new one of that type when there is none.
  void AddToOpenGroup(Shape* s, const MeasurementType* type);
  // Destroys the open group with its members (event 11 with their former positions); false without one.
  bool DiscardOpenGroup();

  // Selection and deletion commands.
  void SelectRow(int row);
  void SelectAll();
  void SelectInRect(RECT clientRect, bool add);
  void DeleteSelection(bool cut);
  bool DeleteRows(const std::vector<int>& rows);
  // Measurement-list rows: the listed objects (kinds 7, 15 and 18 are not listed) and the listed groups.
  Shape* GetRowObject(int row, CombinedObject** group) const;
  int GetRowCount() const;

  // The ordering commands on the manager's selected object (GetSelectedObject), moving its combined object
  // as one block: to the end of the list (drawn last, on top), to its start, past the next object (or that
  // object's group), before the previous one (or its group).
  void BringToTop();
  void SendToBottom();
  void MoveUp();
  void MoveDown();

  // Records and the clipboard.
  bool ReadLayer(RecordReader& r, int version);
  // False when an object cannot be written.
  bool WriteLayer(RecordWriter& w) const;
  void Paste();
};

class CMeasureManager {
 public:
  using ModifiedCallback = std::function<void(HWND)>;
  CMeasureManager(HWND owner, ModifiedCallback modified);
  ~CMeasureManager();
  CMeasureManager(const CMeasureManager&) = delete;
  CMeasureManager& operator=(const CMeasureManager&) = delete;

  HWND ownerWindow;
  const void* image = nullptr;  // the view's packed DIB, not owned
  ModifiedCallback modifiedCallback;
  std::vector<std::unique_ptr<CLayer>> layers;
  CLayer* currentLayer = nullptr;
  int32_t currentIndex = -1;
  RECT imageRect;
  double resolution = 0;
  int32_t headerValue = 0;
  std::optional<LOGFONTW> outputLabelFont;
  MeasureViewState view;
  bool redrawPending = true;
  bool modified = false;

  void Reset();
  void Clear();
  CLayer* NewLayer(const char16_t* name);
  bool DeleteLayer(int index, bool ask);
  void SetCurrentLayer(int index);
  void ToggleLayerVisible(int index);
  void SetResolution(double r);
  void SetImageRect(const RECT& r);
  // The image (a packed DIB, not owned); every object's statistics are dropped.
  void SetImage(const void* dib);
  int GetShapeCount() const;
  void AddShapeToCurrentLayer(Shape* s);
  void Draw(GdiDC& dc, bool output, int fontSize = 9, int fontWeight = 0);
  // The Direct2D paint of the view: objects, then the handles of the selected ones.
  void DrawD2D(D2DTarget& rt);
  // The labels of the current layer laid out for hit tests, when the redraw flag asks for it.
  void LayoutLabels(bool d2d);
  int LayerIndexOf(const CLayer* l) const;
  void CallModified();
  void Invalidate();

  // The manager's wrappers of the selection for its current layer.
  Shape* HitShape(POINT imagePoint) const;
  Shape* HitLabel(POINT clientPoint, int& label) const;
  Shape* IsSelected(const Shape* s) const;
  void SelectShape(Shape* s, bool add, bool withGroup);
  void ClearSelection();
  void EnableSelection();
  bool MoveSelection(POINT offset, UINT flags);
  void CommitSelectionEdit();
  int GetCurrentGeometry(ShapeGeometry& g) const;
  // The one object the selection stands for: the only selected object, or the first when the others are
  // members of its combined object (or it has none); else null.
  Shape* GetSelectedObject() const;
  // Every object of every layer through its Offset (its points less (dx, dy)); event 24 unless both are 0.
  void OffsetAll(LONG dx, LONG dy);
  // Image coordinates to the view's, with the zoom and the scroll offset.
  void ImageToViewRect(RECT& r) const;
  // The handles redraw: every layer's view invalidated while something is selected.
  void RefreshSelection();

  // The measurement image (msm.h): its size, written into a buffer of at least that size, and read back from
  // memory, a device or a stream (each from its current position). A failed load leaves no layers.
  uint32_t GetDataSize() const;
  bool Save(uint8_t* buffer) const;
  std::vector<uint8_t> SaveImage() const;
  bool LoadData(const uint8_t* data, size_t size);
  bool LoadFile(QIODevice& file);
  bool LoadStream(FILE* stream);
  // Removes every layer (telling the panes), shows "ids_errordata"; false.
  bool FailLoad();
  // An empty layer of this manager with the default name, not yet in its list.
  CLayer* NewLayerObject();
};

// A size in points as screen pixels (the label font).
int PointsToPixels(int points);

// The manager of a window, or null.
CMeasureManager* FindMeasureManager(HWND view);
const std::list<CMeasureManager*>& MeasureManagers();
// The translated "ids_layerbackground", looked up once.
const WString& GetBackgroundLayerText();
