// The suite's windows find the program's menus, dialogs and icon, as the program's do.
#include "resources/resources.h"

namespace
{
const bool installed = (resources::InstallResources(), true);
} // namespace
