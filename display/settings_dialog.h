// The modal "Direct3D Settings" dialog: edits a copy of the display settings through a cascade
// of combo boxes filled from the enumeration tree, so that every choice the user can reach is
// one the device supports.
#pragma once

#include "display/display_enumeration.h"
#include "display/display_settings.h"
#include "platform/win32/win32.h"

class DisplaySettingsDialog
{
public:
    DisplaySettingsDialog() = default;
    DisplaySettingsDialog(const DisplaySettingsDialog&) = delete;
    DisplaySettingsDialog& operator=(const DisplaySettingsDialog&) = delete;
    virtual ~DisplaySettingsDialog() = default;

    // Copies the settings and runs dialog 103 until OK or Cancel; returns IDOK or IDCANCEL (or
    // -1 when the dialog cannot be made). After IDOK `settings` holds the choice.
    INT_PTR Show(DisplayEnumeration* enumeration, const DisplaySettings& settings, HWND owner);

    // WM_INITDIALOG and WM_COMMAND return 1, every other message 0.
    virtual INT_PTR HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    DisplayEnumeration* enumeration = nullptr; // not owned
    HWND dialogWindow = nullptr;               // while the dialog is open
    DisplaySettings settings = {};             // the copy being edited

private:
    void InitDialog(HWND window);
    void AdapterChosen();
    void DeviceTypeChosen();
    void WindowedOrFullscreenChosen();
    void AdapterFormatChosen();
    void ResolutionChosen();
    void RefreshRateChosen();
    void BackBufferFormatChosen();
    void MultisampleTypeChosen();

    const AdapterInfo* SelectedAdapter();
    const DeviceInfo* SelectedDevice();
    // The device's combination with the copy's windowed flag and the two formats, or none.
    const DeviceCombo* FindCombo(const DeviceInfo& device, D3DFORMAT adapterFormat,
                                 D3DFORMAT backBufferFormat) const;
    DeviceSettings& Current() { return CurrentDeviceSettings(settings); }

    // Combo-box helpers over the dialog's controls.
    HWND Box(int id);
    void ClearBox(int id);
    // Adds an entry; selects it (and notifies) when `matches`. With `unique`, an entry whose
    // text is already listed is not added again.
    void AddEntry(int id, const char* text, LPARAM value, bool matches, bool unique = false);
    // Refills a box with one list of a combination, selecting the entry equal to `current`,
    // else the first.
    template <typename T>
    void RefillList(int id, const std::vector<T>& values, const char* (*name)(T), T current);
    // Selects the entry and posts the box's CBN_SELCHANGE to the dialog.
    void SelectAndNotify(int id, int index);
    // Selects entry 0 when nothing is selected and the box is not empty.
    void SelectFirst(int id);
    // The selected entry's value, or 0 when nothing is selected.
    LPARAM SelectedValue(int id);
};

// The dialog procedure: keeps the dialog object in the window's user data from WM_INITDIALOG on
// and forwards every message to it.
INT_PTR CALLBACK SettingsDialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
