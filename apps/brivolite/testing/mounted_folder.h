// The full and read-only folders of the tests, shared with the other areas' tests.
#pragma once

#include "../../../sdk/testing/mounted_folder.h"
