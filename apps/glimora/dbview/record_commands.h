// The commands on records of the database frame: deleting the selected records with their stored images,
// opening a record's images in image windows, and a file column's stored file (open with the desktop's
// program, save as, delete, replace). Each runs on the record list's current page and database.
#pragma once

#include <vector>

#include "dbview/record_list.h"

class QString;
class QWidget;

// Asks, then deletes the records of the rows and their stored images in one transaction. True when deleted
// (the frame then shows its current page again).
bool DeleteSelectedRecords(DbRecordList& list, const std::vector<int>& rows);
// Whether the row's record has stored images.
bool RecordHasImages(const DbRecordList& list, int row);
// Opens each stored image of the row's record in an image window; the count opened (an image that cannot be
// read is reported and the others still open).
int OpenRecordImages(DbRecordList& list, int row);
// The bytes of a stored image file in a new image window titled by its file name.
bool OpenStoredImage(const DbImageBlob& blob);

// Whether the cell is in a file column, and whether it holds a stored file.
bool IsFileCell(const DbRecordList& list, int row, int listColumn);
bool CellHasStoredFile(const DbRecordList& list, int row, int listColumn);
// The file types the desktop's program may be asked to open: images and documents.
bool IsOpenableFileName(WStringView name);
// Writes the stored file into a new private folder and, after the user confirms, opens it with the desktop's
// program; a type that is not known is refused with a message.
bool OpenStoredFile(DbRecordList& list, int row, int listColumn);
// Where those folders are: <cache>/dbfiles, one "<process id>-<uuid>" folder for each file opened.
QString StoredFilesFolder();
// The folders of the files this process opened, removed (the database frame closes, the program ends).
void RemoveOpenedStoredFiles();
// At start: the folders of processes that no longer run.
void RemoveLeftoverStoredFiles();
// The stored file saved where the user chooses.
bool SaveStoredFileAs(DbRecordList& list, int row, int listColumn, QWidget* parent);
// After a question: the stored file deleted and the cell emptied.
bool DeleteStoredFileOfCell(DbRecordList& list, int row, int listColumn);
// A file the user chooses replaces the stored one (or fills an empty cell).
bool ReplaceStoredFileOfCell(DbRecordList& list, int row, int listColumn, QWidget* parent);
