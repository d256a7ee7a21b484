// The preferences page of the report templates: the templates of the user's template folder, the one F10 uses
// (profile Settings/Report, written by Apply), and what the user does to them: open one to edit it with the
// desktop's program, clone one under a new name, delete one, and reset the shipped ones to how they came.
// There is no Word or Excel here, so no AutoRecover folder is purged before an edit or a reset.
#pragma once

#include <vector>

#include "platform/wstr.h"
#include "widgets/propsheet.h"

class CScopeApp;
class QListWidget;

namespace report {

constexpr int kDlgReports = 1721;
constexpr int kTemplateList = 1722, kSetDefault = 1724, kEdit = 1725, kClone = 1726, kDelete = 1727, kReset = 1728;
void RegisterReportPageTemplate();

class CReportPage : public CPropertyPage {
  GL_DECLARE_MESSAGE_MAP(CReportPage)
 public:
  explicit CReportPage(CScopeApp& app);
  BOOL OnInitDialog() override;
  BOOL OnApply() override;

  void SetDefault();
  void Edit();
  void Clone();
  void Delete();
  void Reset();

  QListWidget* List() const;
  // The templates as listed, and the one that is the default.
  const std::vector<WString>& Templates() const { return templates_; }
  const WString& Default() const { return default_; }

 private:
  void Refill(WStringView select);
  void UpdateButtons();
  WString Selected() const;
  WString PathOf(WStringView name) const;

  CScopeApp& app_;
  WString folder_, default_, program_;
  std::vector<WString> templates_;
};

}  // namespace report
