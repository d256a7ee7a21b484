// The desktop shell's "open" (a file with its program, or a program with a file), "explore" (a folder in
// the file manager) and "properties" (the file manager's properties of a file), behind an interface that
// tests answer.
#pragma once

#include <string>
#include <vector>

#include "platform/wstr.h"

class IShellOps {
 public:
  virtual ~IShellOps() = default;
  // Opens the file with the program the desktop gives its type; false when that fails.
  virtual bool Open(WStringView path) = 0;
  // Starts the program with the arguments; false when it cannot be started.
  virtual bool Run(WStringView program, const std::vector<WString>& args) = 0;
  // Shows the folder in the file manager.
  virtual bool Explore(WStringView folder) = 0;
  // Shows the file manager's properties of the file; false when no file manager offers them.
  virtual bool Properties(WStringView path) = 0;
};

IShellOps& ShellOps();
void SetShellOps(IShellOps* ops);  // null: the desktop's again

// Records what was asked, for tests.
class RecordingShellOps final : public IShellOps {
 public:
  bool Open(WStringView path) override;
  bool Run(WStringView program, const std::vector<WString>& args) override;
  bool Explore(WStringView folder) override;
  bool Properties(WStringView path) override;
  std::vector<std::string> calls;  // "open PATH", "run PROGRAM ARG...", "explore FOLDER", "properties PATH"
  bool answer = true;
};
