// The command numbers of the measurement area.
#pragma once

namespace measure_ids {

// The pop-up of user-defined measurement types: the first, and the last of the named ones (the image view
// handles the range by the same numbers).
constexpr unsigned kCmdMeaobjFirst = 32000, kCmdMeaobjLast = 32029;

}  // namespace measure_ids
