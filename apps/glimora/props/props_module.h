// The property pane's place in the application: made with the measurement panes, docked beside them.
#pragma once

class CScopeApp;

namespace props {

// Once, after the measurement table registered its panes.
void RegisterPropertyPane(CScopeApp& app);

}  // namespace props
