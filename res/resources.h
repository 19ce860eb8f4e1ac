// The program's compiled resources (pelmo.rc). The program calls RegisterResources()
// once at start-up, before the first FindResource, LoadIcon or dialog.
#pragma once

#include "res/resource.h"

namespace pelmo::res {

void RegisterResources();

}  // namespace pelmo::res
