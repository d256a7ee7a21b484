// The batch jobs' commands: stitching, HDR, focus stacking and colour composite of the file browser's files and
// of the thumbnail view's images, the thumbnail view's Browse Containing Folder, and the main frame's ends of
// the file jobs (1156, 1159).
#pragma once

#include <string>
#include <vector>

#include "batch/jobs.h"

class CScopeApp;
class CBrowseView;
class CThumbnailView;
class CScopeView;

namespace batch {

void RegisterBatchArea(CScopeApp& app);

// Whether a job on the browser's files may run: two or more selected, or none selected and two or more listed.
bool BrowserJobEnabled(const CBrowseView& v);
// The colour composite of the browser's selected files: enabled while the composite is closed and every selected
// item is done, of one size and can be a channel; opens each file (an open window of it is used again) and
// hands the images in the order the user selected them to the composite.
bool BrowserCompositeEnabled(const CBrowseView& v);
void BrowserComposite(CScopeApp& app, const CBrowseView& v);
// Focus stacking of the browser's files: two or more selected (or none selected and two or more listed), each
// of them 24 bits (known once its thumbnails are done).
bool BrowserEdfEnabled(const CBrowseView& v);
// The thumbnail view's views for a combining command: the selected still entries with an image, or all when
// none is selected, those of the chosen depth (ChooseImages).
std::vector<CScopeView*> ThumbnailViews(const CThumbnailView& v);
// The thumbnail view's images for a combining command: the selected still entries with an image, or all when
// none is selected, chosen by depth (ChooseImages); `lastResolution` gets the last one's when none is selected.
std::vector<const void*> ThumbnailImages(const CThumbnailView& v, double* lastResolution = nullptr);

}  // namespace batch
