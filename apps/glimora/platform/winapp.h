// The application object's base: its start and end, the filter every input message passes, the idle pass,
// and the application profile (sections under "Software\<company>\<program>" of the profile store).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/cmdtarget.h"
#include "platform/profile.h"

class CWinApp : public CCmdTarget {
  GL_DECLARE_MESSAGE_MAP(CWinApp)
 public:
  CWinApp();
  ~CWinApp() override;

  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return 0; }
  // Sees every input message before its window; true swallows it.
  virtual BOOL PreTranslateMessage(MSG* msg);
  // Called when the queue has run dry; true asks for more idle calls.
  virtual BOOL OnIdle(LONG count);

  CWnd* m_pMainWnd = nullptr;

  // The profile's company level ("Software\<company>\<program>"); the program level is the profile name.
  void SetRegistryKey(WStringView company);
  void SetProfileName(WStringView program);
  const WString& RegistryKey() const { return company_; }
  const WString& ProfileName() const { return program_; }
  // "HKEY_CURRENT_USER\Software\<company>\<program>[\<section>]".
  WString ProfileKeyPath(WStringView section = {}) const;

  // Integer entries are REG_DWORD; a value of another type or size reads as the default.
  int GetProfileInt(WStringView section, WStringView entry, int fallback) const;
  BOOL WriteProfileInt(WStringView section, WStringView entry, int value);
  WString GetProfileString(WStringView section, WStringView entry, WStringView fallback = {}) const;
  BOOL WriteProfileString(WStringView section, WStringView entry, WStringView value);
  // Binary entries: nothing when the entry is missing or not binary.
  std::optional<std::vector<uint8_t>> GetProfileBinary(WStringView section, WStringView entry) const;
  BOOL WriteProfileBinary(WStringView section, WStringView entry, const void* data, size_t size);
  std::optional<uint64_t> GetProfileQword(WStringView section, WStringView entry) const;
  BOOL WriteProfileQword(WStringView section, WStringView entry, uint64_t value);

 private:
  WString company_;
  WString program_ = u"Glimora";
};

// The application object (null before it is made) and its main window.
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
