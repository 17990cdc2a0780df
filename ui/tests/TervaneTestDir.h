#pragma once
#include "TempDir.h"

namespace tervane::testing {
// The working directory of the window tests, where config.xml is read and written.
const TempDir& TestDirectory();
}  // namespace tervane::testing
