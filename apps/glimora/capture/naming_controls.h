// The naming controls the capture pages share (base folder 1039, "Sub:" 1501, "Name Format:" 1143, prefix
// 1012, file type 1015, sequence check 1059 and start 1041, sample 1068): their template rows, filling,
// sample and reading back.
#pragma once

#include <optional>
#include <vector>

#include "platform/wstr.h"

class CDialog;
class DialogBuilder;

namespace naming_id {
constexpr int kFolder = 1039, kSub = 1501, kNameFormat = 1143, kPrefix = 1012, kFileType = 1015, kSeqOn = 1059,
              kSeqStart = 1041, kSample = 1068;
}

// A row of a check box (or radio) with its edit.
void CheckedEditRow(DialogBuilder& b, int check, WStringView text, int edit, bool radio = false);
// The timed capture's rows: every frame (1197) or a time slot (1207) with its interval (1027), and the total
// (check 1030, edit 1034).
void BuildIntervalFields(DialogBuilder& b);

// The rows of a naming page; withSequence adds the sequence start row.
void BuildNamingFields(DialogBuilder& b, bool withSequence);

struct NamingState {
  WString folder, prefix, fileType;
  int nameFormat = 4, scheme = 0;
  bool astronomy = false;
  WString target;
  std::vector<WString> fileTypes;
};
// Fills the controls; the file type selected is the last whose text begins with fileType (the first when
// none does), and its text is returned.
WString FillNamingControls(CDialog& d, const NamingState& s);
// The sample path shown in 1068; false (prefix flagged with "ids_filenr") when the prefix holds a forbidden
// character. extension: empty takes the selected type's; nothing is shown without one.
bool UpdateNamingSample(CDialog& d, bool astronomy, const WString& target, const WString& extension = {});
// The selections as they stand.
int SelectedNameFormat(const CDialog& d);
int SelectedScheme(const CDialog& d);
WString SelectedFileTypeText(const CDialog& d);
// Enables the sequence controls for the numbered format only.
void EnableSequenceControls(CDialog& d, bool on);
