// The image view's place in the application: its frame menus (130 image, 184 compare), the calibration
// window's templates, the opener of new image windows, the main frame's Open, Paste and Compare commands,
// message 1125 (a file to open), files and pictures dropped on the main frame, and the profile callback.
#pragma once

#include <QSize>

#include "view/thumbnail_entry.h"

#include <vector>

#include "platform/win32.h"
#include "platform/wstr.h"
#include "view/view_ids.h"

class CScopeApp;
class CScopeFrame;
class CScopeView;
class CCompareFrame;
class QMimeData;
class QWidget;



// Once, before the application starts.
void RegisterImageViews(CScopeApp& app);
// A new image window of the kind, through the main frame (null without one).
CScopeFrame* NewScopeFrame(int kind);
// Opens an image file, FITS or SER video in a new image window; null with the error message shown.
CScopeView* OpenFileInNewFrame(WStringView path);
// The open-file dialog (57601): every file chosen opens in its own window; the count opened.
int OpenFilesFromDialog(QWidget* parent);
// Compares the views (2 or 4, all of one image size) in a compare window; null when they do not fit.
CCompareFrame* CompareViews(const std::vector<CScopeView*>& views);
// A compare window over the entries (shared, 2 or 4) of the size; live when any entry is live.
CCompareFrame* CompareEntries(ThumbnailList entries, QSize size);
// What a drop on the main frame brings: files (each opened) or a picture (a new image); the count opened.
int OpenDroppedData(const QMimeData* data);
// The files named on the command line (arguments not starting with "-"), each opened; the count opened.
int OpenCommandLineFiles(const std::vector<WString>& args);
