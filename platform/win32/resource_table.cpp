// The resource table a program installs: the window layer's one way to its menus, dialogs and
// icons.
#include "platform/win32/win32_resources.h"

namespace win32
{
namespace
{

ResourceTable& Installed()
{
    static ResourceTable table{};
    return table;
}

} // namespace

void SetResourceTable(const ResourceTable& table)
{
    Installed() = table;
}

namespace detail
{

std::span<const MenuEntry> FindMenuResource(int id)
{
    return Installed().findMenu ? Installed().findMenu(id) : std::span<const MenuEntry>();
}

const DialogTemplate* FindDialogResource(int id)
{
    return Installed().findDialog ? Installed().findDialog(id) : nullptr;
}

const IconImage* FindIconResource(int id)
{
    return Installed().findIcon ? Installed().findIcon(id) : nullptr;
}

} // namespace detail
} // namespace win32
