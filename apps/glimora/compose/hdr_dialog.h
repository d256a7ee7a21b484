// The HDR dialog (CHdrDlg): two or more open images of one size chosen from the available ones, which the
// image-processing library merges into one image that opens in a new window.
#pragma once

#include "compose/edf_sheet.h"

class CScopeApp;
class CScopeView;

namespace compose {

class CHdrDlg : public CDialog {
 public:
  explicit CHdrDlg(std::vector<ImageSourceRef> sources, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  ImageSelection selection;
  ImagePageLists lists;
};

void RegisterHdrResources();

// "&High Dynamic Range (HDR)..." over these views: those of the first one's depth are offered; after OK the
// merge opens with the scale of the first chosen image, or "ids_hdrfail" is shown.
void RunHdr(CScopeApp& app, const std::vector<CScopeView*>& views);
// The merge of these images, opened as a new window (the thumbnail view's HDR of its selection); false
// when the library could not merge them (told already).
bool MergeHdr(CScopeApp& app, const std::vector<const void*>& images, double scale);

}  // namespace compose
