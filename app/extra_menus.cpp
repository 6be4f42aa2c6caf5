// The View and Animation menus and File's additions (Save Picture, the recent files), added to
// the menu bar at start-up; their commands and keys.
#include "app/viewer_app.h"

#include "resources/resource_ids.h"

#include <iterator>

namespace
{

// Builds the added menus and carries out their commands, whether they come from the menu or from a
// key. HandleShortcut looks a key up in kShortcuts and passes its command id to
// HandleExtraCommand, so both ways end in the same code. Sets, speeds and recent files use ranges
// of ids in which the offset from the first id is the index into the matching list. The check
// marks mirror the viewer's and the scene's flags, read when a menu is built and updated as a
// command changes them.
struct Shortcut
{
    int virtualKey;
    UINT command;
    bool repeats; // held down, the command comes again
};
// VK_OEM_4 and VK_OEM_6 are the [ and ] keys on a US keyboard. Stepping alone repeats, so holding
// the period key runs a paused animation frame by frame.
constexpr Shortcut kShortcuts[] = {
    {'F', ID_VIEW_FRAMEMODEL, false},       {VK_HOME, ID_VIEW_RESETCAMERA, false},
    {'B', ID_VIEW_SKELETON, false},         {'I', ID_VIEW_STATISTICS, false},
    {VK_F1, ID_VIEW_HELP, false},           {VK_F12, ID_FILE_SAVEPICTURE, false},
    {VK_SPACE, ID_ANIMATION_PAUSE, false},  {VK_OEM_PERIOD, ID_ANIMATION_STEP, true},
    {VK_OEM_4, ID_ANIMATION_SLOWER, false}, {VK_OEM_6, ID_ANIMATION_FASTER, false},
};

// These labels run parallel to kSpeeds in animation_commands.cpp: the same count in the same
// order, since the index of a label is used as the speed index. The & marks the letter or digit
// that picks the item from the keyboard.
constexpr const char* kSpeedNames[] = {"x&1/4", "x1/&2", "x&1", "x&2", "x&4"};

} // namespace

void ViewerApp::BuildExtraMenus()
{
    if (!menu) return;

    // File: Save Picture and Recent Files before Exit, the designed items keeping their places
    HMENU file = GetSubMenu(menu, 0);
    recentMenu = CreatePopupMenu();
    // Inserting by command puts an item just before Exit, so the three calls in this order give
    // Save Picture, Recent Files, a separator, then Exit.
    InsertMenuA(file, ID_FILE_EXIT, MF_BYCOMMAND | MF_STRING, ID_FILE_SAVEPICTURE,
                "Save &Picture\tF12");
    InsertMenuA(file, ID_FILE_EXIT, MF_BYCOMMAND | MF_POPUP, reinterpret_cast<UINT_PTR>(recentMenu),
                "&Recent Files");
    InsertMenuA(file, ID_FILE_EXIT, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
    // Needs recentMenu to exist, so it comes after the popup has been made.
    RebuildRecentFilesMenu();

    viewMenu = CreatePopupMenu();
    AppendMenuA(viewMenu, MF_STRING, ID_VIEW_FRAMEMODEL, "&Frame Model\tF");
    AppendMenuA(viewMenu, MF_STRING, ID_VIEW_RESETCAMERA, "&Reset Camera\tHome");
    AppendMenuA(viewMenu, MF_STRING | (frameOnOpen ? MF_CHECKED : 0), ID_VIEW_FRAMEONOPEN,
                "Frame on &Open");
    AppendMenuA(viewMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(viewMenu, MF_STRING | (scene->drawSkeletons ? MF_CHECKED : 0), ID_VIEW_SKELETON,
                "&Skeleton\tB");
    AppendMenuA(viewMenu, MF_STRING, ID_VIEW_STATISTICS, "S&tatistics\tI");
    AppendMenuA(viewMenu, MF_STRING, ID_VIEW_HELP, "&Help\tF1");
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(viewMenu), "&View");

    animationMenu = CreatePopupMenu();
    // The popup is attached while still empty; RebuildAnimationMenu fills it through the same
    // handle, now and whenever the list of sets changes.
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(animationMenu), "&Animation");
    RebuildAnimationMenu();
}

// Empties the popup and fills it again from animationSetNames, paused and speedIndex, so pause and
// speed keep their marks when the sets change.
void ViewerApp::RebuildAnimationMenu()
{
    if (!animationMenu) return;
    // DeleteMenu also destroys a submenu that an item opens, so the Speed popup of the last build
    // goes with its item. The rest move up after each deletion, which is why position 0 is taken
    // every time.
    while (GetMenuItemCount(animationMenu) > 0)
        DeleteMenu(animationMenu, 0, MF_BYPOSITION);

    // the sets by name, the one playing marked
    UINT playing = 0;
    for (std::size_t i = 0; i < animationSetNames.size(); ++i)
    {
        const std::string& name = animationSetNames[i];
        AppendMenuA(animationMenu, MF_STRING, ID_ANIMATION_SET_FIRST + UINT(i),
                    name.empty() ? "(unnamed)" : name.c_str());
        // The third name gets ID_ANIMATION_SET_FIRST + 2, and HandleExtraCommand subtracts the
        // same base to get index 2 back. When no name matches, playing stays 0 and no item is
        // marked.
        if (name == animationSetName) playing = ID_ANIMATION_SET_FIRST + UINT(i);
    }
    // The placeholder borrows the first set's id; being grayed, it cannot be chosen from the menu.
    if (animationSetNames.empty())
        AppendMenuA(animationMenu, MF_STRING | MF_GRAYED, ID_ANIMATION_SET_FIRST,
                    "(no animation sets)");
    else if (playing)
        CheckMenuRadioItem(animationMenu, ID_ANIMATION_SET_FIRST, ID_ANIMATION_SET_LAST, playing,
                           MF_BYCOMMAND);
    AppendMenuA(animationMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(animationMenu, MF_STRING | (paused ? MF_CHECKED : 0), ID_ANIMATION_PAUSE,
                "&Pause\tSpace");
    AppendMenuA(animationMenu, MF_STRING | (paused ? 0 : MF_GRAYED), ID_ANIMATION_STEP,
                "S&tep One Frame\t.");
    AppendMenuA(animationMenu, MF_STRING, ID_ANIMATION_RESTART, "&Restart");
    HMENU speeds = CreatePopupMenu();
    for (std::size_t i = 0; i < std::size(kSpeedNames); ++i)
        AppendMenuA(speeds, MF_STRING, ID_ANIMATION_SPEED_FIRST + UINT(i), kSpeedNames[i]);
    CheckMenuRadioItem(speeds, ID_ANIMATION_SPEED_FIRST, ID_ANIMATION_SPEED_LAST,
                       ID_ANIMATION_SPEED_FIRST + UINT(speedIndex), MF_BYCOMMAND);
    AppendMenuA(animationMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(speeds), "&Speed\t[ ]");
}

// Returns true when the id is one of those handled here, even if there was nothing to do, and
// false to leave it to the caller.
bool ViewerApp::HandleExtraCommand(UINT command)
{
    if (command >= ID_FILE_RECENT_FIRST && command <= ID_FILE_RECENT_LAST)
    {
        const std::size_t index = command - ID_FILE_RECENT_FIRST;
        if (index < recentFiles.size())
        {
            // A copy, so that the path stays valid if opening the file changes recentFiles.
            const std::string path = recentFiles[index];
            OpenPath(path.c_str());
        }
        return true;
    }
    if (command >= ID_ANIMATION_SET_FIRST && command <= ID_ANIMATION_SET_LAST)
    {
        PlayAnimationSet(command - ID_ANIMATION_SET_FIRST);
        return true;
    }
    if (command >= ID_ANIMATION_SPEED_FIRST && command <= ID_ANIMATION_SPEED_LAST)
    {
        SetAnimationSpeed(int(command - ID_ANIMATION_SPEED_FIRST));
        return true;
    }
    switch (command)
    {
    case ID_FILE_SAVEPICTURE:
        // Just a request: no picture is taken while the command is being handled.
        pictureRequested = true;
        return true;
    case ID_VIEW_FRAMEMODEL:
        FrameModel();
        return true;
    case ID_VIEW_RESETCAMERA:
        ResetCamera();
        return true;
    case ID_VIEW_FRAMEONOPEN:
        frameOnOpen = !frameOnOpen;
        CheckMenuItem(menu, ID_VIEW_FRAMEONOPEN, frameOnOpen ? MF_CHECKED : MF_UNCHECKED);
        return true;
    case ID_VIEW_SKELETON:
        scene->drawSkeletons = !scene->drawSkeletons;
        CheckMenuItem(menu, ID_VIEW_SKELETON, scene->drawSkeletons ? MF_CHECKED : MF_UNCHECKED);
        return true;
    case ID_VIEW_STATISTICS:
        showStatistics = !showStatistics;
        CheckMenuItem(menu, ID_VIEW_STATISTICS, showStatistics ? MF_CHECKED : MF_UNCHECKED);
        UpdateOverlayDrawing();
        return true;
    case ID_VIEW_HELP:
        showHelp = !showHelp;
        CheckMenuItem(menu, ID_VIEW_HELP, showHelp ? MF_CHECKED : MF_UNCHECKED);
        UpdateOverlayDrawing();
        return true;
    case ID_ANIMATION_PAUSE:
        SetPaused(!paused);
        return true;
    case ID_ANIMATION_STEP:
        StepAnimation();
        return true;
    case ID_ANIMATION_RESTART:
        RestartAnimation();
        return true;
    case ID_ANIMATION_SLOWER:
        // At either end of the speeds the key is taken but changes nothing: index 0 gets no
        // slower, and index 4 of the five gets no faster.
        if (speedIndex > 0) SetAnimationSpeed(speedIndex - 1);
        return true;
    case ID_ANIMATION_FASTER:
        if (speedIndex + 1 < int(std::size(kSpeedNames))) SetAnimationSpeed(speedIndex + 1);
        return true;
    default:
        return false;
    }
}

bool ViewerApp::HandleShortcut(WPARAM key, LPARAM flags)
{
    // Bit 30 of a key-down message's flags tells that the key was already down, which marks an
    // automatic repeat.
    const bool repeated = (flags & (LPARAM(1) << 30)) != 0;
    // keys with Ctrl held are left to others
    if ((GetKeyState(VK_CONTROL) & 0x8000) != 0) return false;
    for (const Shortcut& shortcut : kShortcuts)
        if (WPARAM(shortcut.virtualKey) == key)
        {
            // The repeat is swallowed rather than passed on; otherwise holding Space would switch
            // pause on and off for as long as it was down.
            if (repeated && !shortcut.repeats) return true;
            HandleExtraCommand(shortcut.command);
            return true;
        }
    return false;
}
