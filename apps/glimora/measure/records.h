// Object records, layer blocks, combined-object records and the measurement clipboard block.
//
// Every size and count read from outside data is checked against the bytes that remain: an object whose
// record would reach past its own size or past the data is a damaged object (null from the factory), never
// read past.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "measure/record.h"
#include "platform/message.h"

class Shape;
class CLayer;
struct CombinedObject;

// The registered clipboard format of measurement objects.
constexpr char kMeasureClipboardFormat[] = "{B939DD61-0BE0-45aa-8801-4B731FD1F92C}";
// The version every writer produces and the clipboard is read as.
constexpr int kCurrentRecordVersion = 18;

// Header length of a record of a format version: 60, 197, 198 or 206 bytes.
uint32_t RecordHeaderLength(int version);

// Reads one object record and returns the new object (owner set to the layer, not yet in its list), or null
// for a short record, an unknown kind (skipped by its size), a missing layer or a refused body.
Shape* CreateShapeFromRecord(RecordReader& r, int version, CLayer* layer);
// Object classes of other parts register the record kinds they read.
using ShapeMaker = std::function<Shape*(uint32_t kind, const RecordReader& record)>;
void RegisterShapeKind(uint32_t kind, ShapeMaker make);

bool ReadCombinedObject(RecordReader& r, CombinedObject& out, const std::vector<Shape*>& list, int version);
void WriteCombinedObject(RecordWriter& w, const CombinedObject& c, const std::vector<Shape*>& list);
uint32_t CombinedObjectRecordSize(const CombinedObject& c);

// The clipboard block of objects (and of the combined objects whose first member is among them).
std::vector<uint8_t> MakeClipboardBlock(const std::vector<Shape*>& list);
void CopyShapesToClipboard(const std::vector<Shape*>& list, HWND owner);

// "ids_errorfile" and "ids_errordata" boxes; both return 0.
int ShowFileError();
int ShowDataError();
