// The program's resources handed to the window layer.
#include "resources/resources.h"

namespace resources
{

void InstallResources()
{
    win32::SetResourceTable({FindMenu, FindDialog, FindIcon});
}

} // namespace resources
