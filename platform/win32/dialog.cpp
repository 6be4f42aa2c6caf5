// Modal dialogs from dialog resources: the dialog and its controls as windows, the control
// behaviour of combo boxes and buttons, and the modal loop.
#include "platform/host/window_registry.h"
#include "platform/win32/internal/dialog_model.h"
#include "platform/win32/internal/dialog_view.h"
#include "platform/win32/internal/modality.h"
#include "platform/win32/internal/window_table.h"
#include "platform/win32/win32_resources.h"

#include <SDL.h>

#include <cstring>

namespace win32
{
namespace
{

// The hook sits in a function-local static, built on first use and empty until SetDialogHook fills
// it. Nested dialogs share this one hook.
std::function<void(HWND)>& Hook()
{
    static std::function<void(HWND)> hook;
    return hook;
}

// Maps the kinds by name rather than by cast, so the two enums need not keep the same order. A
// value outside the enum becomes a label, which takes neither clicks nor picks.
detail::ControlKind KindOf(DialogControl::Kind kind)
{
    using From = DialogControl::Kind;
    using To = detail::ControlKind;
    switch (kind)
    {
    case From::GroupBox:
        return To::GroupBox;
    case From::Label:
        return To::Label;
    case From::DropDownList:
        return To::DropDownList;
    case From::RadioButton:
        return To::RadioButton;
    case From::PushButton:
        return To::PushButton;
    case From::DefaultPushButton:
        return To::DefaultPushButton;
    }
    return To::Label;
}

// ClickButton refuses whatever this rejects, so a new kind of button has to be added here before
// it can be clicked.
bool IsButton(const detail::Window& control)
{
    return control.controlKind == detail::ControlKind::RadioButton ||
           control.controlKind == detail::ControlKind::PushButton ||
           control.controlKind == detail::ControlKind::DefaultPushButton;
}

// The id goes in the low word and the code in the high word: control 5 with CBN_SELCHANGE, which
// is 1, gives 0x00010005. The send is synchronous and the parent's procedure may destroy the
// control, so callers leave the record alone afterwards.
LRESULT Notify(const detail::Window& control, WORD code)
{
    return SendMessageA(control.parent, WM_COMMAND,
                        MAKEWPARAM(static_cast<WORD>(control.controlId), code),
                        reinterpret_cast<LPARAM>(control.handle));
}

// Clears the other radio buttons of the button's group: the run of radio buttons around it.
void CheckInGroup(detail::Window& button)
{
    detail::Window* dialog = detail::FindWindowRecord(button.parent);
    if (!dialog) return;
    auto& children = dialog->children;
    auto at = std::find(children.begin(), children.end(), button.handle);
    if (at == children.end()) return;
    auto isRadio = [](HWND handle)
    {
        detail::Window* w = detail::FindWindowRecord(handle);
        return w && w->controlKind == detail::ControlKind::RadioButton;
    };
    // Groups are not stored; position alone defines them. With children label, R1, R2, R3, OK and
    // a click on R2, this steps back to R1 and the loop below runs on to R3. Two groups therefore
    // need some other control between them in the template.
    auto first = at;
    while (first != children.begin() && isRadio(*(first - 1)))
        --first;
    for (auto it = first; it != children.end() && isRadio(*it); ++it)
        detail::FindWindowRecord(*it)->checked = *it == button.handle;
}

// Children are searched in template order, so when several controls share an id only the first can
// be reached this way.
HWND ControlWithId(HWND dialog, int id)
{
    detail::Window* record = detail::FindWindowRecord(dialog);
    if (!record) return nullptr;
    for (HWND child : record->children)
        if (detail::Window* control = detail::FindWindowRecord(child);
            control && control->controlId == id)
            return child;
    return nullptr;
}

// The first default push button wins; a dialog without one answers Enter with IDOK.
int DefaultButtonId(HWND dialog)
{
    detail::Window* record = detail::FindWindowRecord(dialog);
    if (record)
        for (HWND child : record->children)
            if (detail::Window* control = detail::FindWindowRecord(child);
                control && control->controlKind == detail::ControlKind::DefaultPushButton)
                return control->controlId;
    return IDOK;
}

// Enter and Escape in a dialog are its OK and Cancel; true when the message was one of them.
bool IsDialogKey(HWND dialog, const MSG& msg)
{
    if (msg.message != WM_KEYDOWN) return false;
    // Keys count when they go to the dialog itself or to one of its direct children; those for
    // other windows pass through to normal dispatch.
    if (msg.hwnd != dialog)
    {
        detail::Window* target = detail::FindWindowRecord(msg.hwnd);
        if (!target || target->parent != dialog) return false;
    }
    if (msg.wParam != static_cast<WPARAM>(VK_RETURN) &&
        msg.wParam != static_cast<WPARAM>(VK_ESCAPE))
        return false;
    // The key is taken even when PressDialogKey does nothing because the button is disabled, so it
    // does not reach the control as an ordinary key.
    PressDialogKey(dialog, static_cast<int>(msg.wParam));
    return true;
}

} // namespace

// An empty function removes the hook. A dialog that is already open keeps the copy it took before
// its loop began.
void SetDialogHook(std::function<void(HWND dialog)> hook)
{
    Hook() = std::move(hook);
}

// Acts as the user's own choice: unlike CB_SETCURSEL it refuses a disabled control and notifies
// the dialog, even if the same item is picked again.
bool PickComboItem(HWND comboBox, int index)
{
    detail::Window* control = detail::FindWindowRecord(comboBox);
    if (!control || control->kind != detail::WindowKind::Control ||
        control->controlKind != detail::ControlKind::DropDownList || !control->enabled)
        return false;
    if (index < 0 || index >= static_cast<int>(control->items.size())) return false;
    // Stored before the notification, so a handler that asks for CB_GETCURSEL already gets the new
    // item.
    control->selection = index;
    Notify(*control, CBN_SELCHANGE);
    return true;
}

bool ClickButton(HWND button)
{
    detail::Window* control = detail::FindWindowRecord(button);
    if (!control || control->kind != detail::WindowKind::Control || !IsButton(*control) ||
        !control->enabled)
        return false;
    // The group is updated before BN_CLICKED goes out, so the handler reads the new choice through
    // IsDlgButtonChecked.
    if (control->controlKind == detail::ControlKind::RadioButton) CheckInGroup(*control);
    Notify(*control, BN_CLICKED);
    return true;
}

void PressDialogKey(HWND dialog, int virtualKey)
{
    int id = virtualKey == VK_RETURN ? DefaultButtonId(dialog) : IDCANCEL;
    if (virtualKey != VK_RETURN && virtualKey != VK_ESCAPE) return;
    // The button may be missing. The command is then still sent with a null handle, so Escape
    // works in a dialog without a Cancel button; only a button that exists and is disabled blocks
    // the key.
    HWND button = ControlWithId(dialog, id);
    if (detail::Window* control = detail::FindWindowRecord(button); control && !control->enabled)
        return;
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
}

namespace detail
{

LRESULT DialogProcedure(Window& dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Handle and procedure are copied first because the call may destroy the dialog; the record is
    // not read after it.
    HWND handle = dialog.handle;
    DLGPROC procedure = dialog.dialogProcedure;
    INT_PTR result = procedure ? procedure(handle, message, wParam, lParam) : FALSE;
    // A nonzero result suppresses the defaults below. Otherwise WM_CLOSE turns into an IDCANCEL
    // command, and the dialog closes only if the procedure answers that with EndDialog.
    if (result) return result;
    // the default dialog behaviour for what the procedure left alone
    if (message == WM_CLOSE) PressDialogKey(handle, VK_ESCAPE);
    if (message == WM_SETCURSOR)
    {
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        return TRUE;
    }
    return result;
}

LRESULT ControlProcedure(Window& control, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto& items = control.items;
    int count = static_cast<int>(items.size());
    // Read as signed so that a wParam of -1 stays -1, which CB_INSERTSTRING takes as append and
    // CB_SETCURSEL as no selection.
    int index = static_cast<int>(static_cast<LPARAM>(wParam));
    bool inRange = index >= 0 && index < count;
    switch (message)
    {
    case CB_ADDSTRING:
        if (!lParam) return CB_ERR;
        items.push_back(ComboItem{reinterpret_cast<LPCSTR>(lParam), 0});
        // The count was taken before the insertion, so it is the new item's index: the fourth
        // string returns 3.
        return count;
    case CB_INSERTSTRING:
        if (!lParam || index > count) return CB_ERR;
        if (index < 0) index = count;
        items.insert(items.begin() + index, ComboItem{reinterpret_cast<LPCSTR>(lParam), 0});
        // Keeps the same item selected when one is inserted at or before it: with item 1 selected,
        // an insertion at 0 moves the selection to 2.
        if (control.selection >= index) ++control.selection;
        return index;
    case CB_DELETESTRING:
        if (!inRange) return CB_ERR;
        items.erase(items.begin() + index);
        // Deleting the selected item leaves none selected; deleting an earlier one moves the
        // selection down, from 2 to 1 when item 0 goes.
        if (control.selection == index)
            control.selection = -1;
        else if (control.selection > index)
            --control.selection;
        return count - 1;
    case CB_GETCOUNT:
        return count;
    case CB_GETCURSEL:
        return control.selection >= 0 ? control.selection : CB_ERR;
    case CB_SETCURSEL:
        // selects without notifying; out of range clears the selection
        control.selection = inRange ? index : -1;
        return inRange ? index : CB_ERR;
    case CB_RESETCONTENT:
        items.clear();
        control.selection = -1;
        return CB_OKAY;
    case CB_GETITEMDATA:
        return inRange ? items[static_cast<std::size_t>(index)].data : CB_ERR;
    case CB_SETITEMDATA:
        if (!inRange) return CB_ERR;
        items[static_cast<std::size_t>(index)].data = lParam;
        return TRUE;
    case CB_GETLBTEXTLEN:
        return inRange ? static_cast<LRESULT>(items[static_cast<std::size_t>(index)].text.size())
                       : CB_ERR;
    case CB_GETLBTEXT:
    {
        if (!inRange || !lParam) return CB_ERR;
        const std::string& text = items[static_cast<std::size_t>(index)].text;
        // No buffer size is passed, so the caller must provide CB_GETLBTEXTLEN plus one bytes for
        // the terminator.
        std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
        return static_cast<LRESULT>(text.size());
    }
    case BM_GETCHECK:
        return control.checked ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
        // Sets this button alone: the rest of its group keeps its state and the dialog is not
        // notified, unlike BM_CLICK.
        control.checked = wParam == BST_CHECKED;
        return 0;
    case BM_CLICK:
        ClickButton(control.handle);
        return 0;
    case WM_SETTEXT:
        control.text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
        return TRUE;
    default:
        return 0;
    }
}

} // namespace detail
} // namespace win32

using namespace win32;
using namespace win32::detail;

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC procedure,
                        LPARAM parameter)
{
    // Templates are found by integer id only, so a template given by name fails with -1.
    if (!IS_INTRESOURCE(templateName) || !procedure) return -1;
    const DialogTemplate* dialogTemplate =
        detail::FindDialogResource(static_cast<int>(reinterpret_cast<ULONG_PTR>(templateName)));
    if (!dialogTemplate) return -1;

    // the dialog's own window; without a display the dialog still runs, undrawn
    int width = static_cast<int>(dialogTemplate->width * kDialogUnitX);
    int height = static_cast<int>(dialogTemplate->height * kDialogUnitY);
    SDL_Window* sdl = nullptr;
    if (host::EnsureVideo())
        sdl = SDL_CreateWindow(dialogTemplate->caption, SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    auto record = std::make_unique<Window>();
    record->kind = WindowKind::Dialog;
    record->className = "#32770";
    record->dialogProcedure = procedure;
    // WS_VISIBLE is left out here and added only once the dialog is shown.
    record->style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    record->text = dialogTemplate->caption;
    record->parent = owner;
    record->sdl = sdl;
    record->width = dialogTemplate->width;
    record->height = dialogTemplate->height;
    HWND dialog = AddWindow(std::move(record)).handle;

    HWND firstControl = nullptr;
    for (const DialogControl& source : dialogTemplate->controls)
    {
        auto control = std::make_unique<Window>();
        control->kind = WindowKind::Control;
        control->controlKind = KindOf(source.kind);
        control->controlId = source.id;
        control->text = source.text;
        control->parent = dialog;
        control->style = WS_CHILD | WS_VISIBLE;
        control->x = source.x;
        control->y = source.y;
        control->width = source.width;
        control->height = source.height;
        HWND handle = AddWindow(std::move(control)).handle;
        // Template order is kept, because the radio groups and the searches by id depend on it.
        FindWindowRecord(dialog)->children.push_back(handle);
        // The first control with a positive id is handed to WM_INITDIALOG; those with id 0 or -1
        // are passed over.
        if (!firstControl && source.id > 0) firstControl = handle;
    }

    // the owner waits while the dialog is open
    ModalScope modal(owner, sdl);

    // Sent while the window is still hidden, so the procedure can fill the controls before the
    // user sees them. It may also destroy the dialog, hence the fresh lookup below.
    SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstControl), parameter);
    if (Window* shown = FindWindowRecord(dialog); shown && shown->sdl)
    {
        shown->style |= WS_VISIBLE;
        modal.Show();
    }
    auto view = MakeDialogView(dialog);

    // A missing record counts as ended, so the loop also stops when the dialog was destroyed
    // without EndDialog.
    auto ended = [dialog]
    {
        Window* current = FindWindowRecord(dialog);
        return !current || current->dialogEnded;
    };
    ModalLoop loop;
    loop.done = ended;
    loop.takesMessage = [dialog](const MSG& msg) { return IsDialogKey(dialog, msg); };
    if (auto hook = Hook())
        loop.pass = [hook, dialog, ended]
        {
            if (!ended()) hook(dialog);
        };
    // The view is captured by reference and so has to outlive the loop; it is released only after
    // RunModalLoop returns.
    if (view) loop.draw = [&view] { view->Draw(); };
    RunModalLoop(loop);

    // Stands when the dialog vanished without giving a result.
    INT_PTR result = IDCANCEL;
    if (Window* record = FindWindowRecord(dialog); record && record->dialogEnded)
        result = record->dialogResult;
    // The view draws in the dialog's window, so it goes before DestroyWindow.
    view.reset();
    modal.End();
    DestroyWindow(dialog);
    return result;
}

// Only marks the dialog as ended. DialogBoxParamA destroys it after its loop stops, so the
// procedure can still read the controls after this call, and a second call before then replaces
// the result.
BOOL EndDialog(HWND dialog, INT_PTR result)
{
    Window* record = FindWindowRecord(dialog);
    if (!record || record->kind != WindowKind::Dialog) return FALSE;
    record->dialogEnded = true;
    record->dialogResult = result;
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id)
{
    return ControlWithId(dialog, id);
}

int GetDlgCtrlID(HWND control)
{
    Window* record = FindWindowRecord(control);
    return record ? record->controlId : 0;
}

// A missing control reads as unchecked.
UINT IsDlgButtonChecked(HWND dialog, int id)
{
    Window* control = FindWindowRecord(ControlWithId(dialog, id));
    return control && control->checked ? BST_CHECKED : BST_UNCHECKED;
}

// Works by id range, not by position as a click does: with first 10, last 12 and check 11,
// controls 10 and 12 are cleared. A check outside the range clears them all.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check)
{
    Window* record = FindWindowRecord(dialog);
    if (!record) return FALSE;
    for (HWND child : record->children)
        if (Window* control = FindWindowRecord(child);
            control && control->controlId >= first && control->controlId <= last)
            control->checked = control->controlId == check;
    return TRUE;
}
