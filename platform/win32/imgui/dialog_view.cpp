// A dialog drawn with Dear ImGui in its own window, laid out from its dialog units.
#include "platform/win32/internal/dialog_view.h"
#include "platform/win32/internal/dialog_layout.h"
#include "platform/win32/internal/dialog_model.h"
#include "platform/win32/internal/imgui_surface.h"
#include "platform/win32/internal/window_table.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>

namespace win32
{
namespace
{

// Something the user did to a control while a frame was being drawn, kept until the frame has
// ended. The index is the chosen item of a Pick; a Click carries 0 there.
struct Action
{
    enum class Kind
    {
        Click,
        Pick
    } kind;
    HWND control;
    int index;
};

// Draws the controls of a dialog afresh in each frame from their window records and keeps no copy
// of their state. Clicks and picks are queued during the frame and handed to ClickButton and
// PickComboItem afterwards, so the next frame shows what the handlers changed.
class ImGuiDialogView final : public DialogView
{
public:
    ImGuiDialogView(HWND dialogHandle, std::unique_ptr<imgui::Surface> drawing, unsigned windowId)
        : dialog(dialogHandle), surface(std::move(drawing)), sdlWindowId(windowId)
    {
        // The observer captures this object, so the view must stay at one address while
        // registered. ImGui sees each event first, whatever is returned to the caller.
        detail::SetEventObserver(sdlWindowId,
                                 [this](const SDL_Event& event)
                                 {
                                     surface->ProcessEvent(event);
                                     bool input = event.type == SDL_KEYDOWN ||
                                                  event.type == SDL_KEYUP ||
                                                  event.type == SDL_MOUSEBUTTONDOWN ||
                                                  event.type == SDL_MOUSEBUTTONUP;
                                     // an open drop-down list keeps its keys and clicks
                                     return input && popupOpen;
                                 });
    }
    // Runs before the members are destroyed, so no event can reach a surface that is already gone.
    ~ImGuiDialogView() override { detail::RemoveEventObserver(sdlWindowId); }

    void Draw() override
    {
        // The record is looked up again in each frame because the dialog may have been destroyed
        // since the last one; then nothing is drawn.
        detail::Window* record = detail::FindWindowRecord(dialog);
        if (!record) return;
        actions.clear();
        surface->BeginFrame();
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport->Pos);
        ImGui::SetNextWindowSize(viewport->Size);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("##dialog", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
        // Children without a record are left out here, before the layout, so that controls and
        // boxes have the same length and one index serves both.
        std::vector<const detail::Window*> controls;
        for (HWND child : record->children)
            if (const detail::Window* control = detail::FindWindowRecord(child))
                controls.push_back(control);
        std::vector<ControlBox> boxes = Layout(controls, *record);
        for (std::size_t i = 0; i < controls.size(); ++i)
            DrawControl(*controls[i], boxes[i]);
        // Asked inside the frame, after the combos have been drawn, and kept for the events that
        // arrive before the next Draw. The empty name with these two flags means any popup at any
        // level.
        popupOpen =
            ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
        ImGui::End();
        ImGui::PopStyleVar();
        surface->EndFrame();

        // the user's actions run after the frame: their handlers refill the controls
        for (const Action& action : actions)
        {
            if (action.kind == Action::Kind::Click)
                ClickButton(action.control);
            else
                PickComboItem(action.control, action.index);
        }
    }

private:
    // The controls' places in pixels, each as wide as its text needs; the window grows to hold
    // them (and never shrinks, so that the dialog does not jump as the boxes are refilled).
    std::vector<ControlBox> Layout(const std::vector<const detail::Window*>& controls,
                                   const detail::Window& dialog)
    {
        // The style and font measurements below belong to the current ImGui context, so Layout has
        // to run between BeginFrame and EndFrame. Its dialog parameter is the window record and
        // hides the member of the same name, which is the handle.
        const ImGuiStyle& style = ImGui::GetStyle();
        const float frame = ImGui::GetFrameHeight();
        std::vector<ControlBox> boxes;
        for (const detail::Window* control : controls)
        {
            ControlBox box;
            box.x = control->x * kDialogUnitX;
            box.y = control->y * kDialogUnitY;
            box.width = control->width * kDialogUnitX;
            box.height = control->height * kDialogUnitY;
            // Measured without the mnemonic mark, just as DrawControl prints it, so the width
            // matches what is seen.
            const float text = ImGui::CalcTextSize(detail::StripMnemonic(control->text).c_str()).x;
            switch (control->controlKind)
            {
            case detail::ControlKind::GroupBox:
                box.groupBox = true;
                break;
            case detail::ControlKind::Label:
                box.contentWidth = text;
                break;
            case detail::ControlKind::RadioButton:
                // ImGui draws the round mark in a square as high as a frame, then a gap, then the
                // label.
                box.contentWidth = frame + style.ItemInnerSpacing.x + text;
                break;
            case detail::ControlKind::DropDownList:
                // The widest item decides, not the selected one, so the box need not change width
                // when the selection does. The frame height added below is the room for the arrow
                // button.
                for (const detail::ComboItem& item : control->items)
                    box.contentWidth =
                        std::max(box.contentWidth, ImGui::CalcTextSize(item.text.c_str()).x);
                box.contentWidth += style.FramePadding.x * 2 + frame;
                break;
            case detail::ControlKind::PushButton:
            case detail::ControlKind::DefaultPushButton:
                box.contentWidth = text + style.FramePadding.x * 2;
                break;
            }
            // Each control gets a box, even one whose kind sets no content width, because Draw
            // pairs them by index.
            boxes.push_back(box);
        }
        const float templateWidth = static_cast<float>(dialog.width) * kDialogUnitX;
        const float extra = FitToContents(boxes, templateWidth);
        // Only growth beyond what was already added counts, and half a pixel is ignored to avoid
        // resizing over rounding. With an extra of 37.3 and nothing grown yet, growth is 38: the
        // window widens by 38 and moves 19 to the left, so it stays centred. A later extra of 38.4
        // changes nothing.
        if (extra > grownBy + 0.5f)
        {
            const int growth = static_cast<int>(extra - grownBy + 0.99f);
            int x = 0, y = 0, width = 0, height = 0;
            SDL_GetWindowPosition(dialog.sdl, &x, &y);
            SDL_GetWindowSize(dialog.sdl, &width, &height);
            SDL_SetWindowSize(dialog.sdl, width + growth, height);
            SDL_SetWindowPosition(dialog.sdl, x - growth / 2, y);
            grownBy += static_cast<float>(growth);
        }
        return boxes;
    }

    void DrawControl(const detail::Window& control, const ControlBox& box)
    {
        ImVec2 origin = ImGui::GetWindowPos();
        float x = box.x;
        float y = box.y;
        float width = box.width;
        float height = box.height;
        std::string label = detail::StripMnemonic(control.text);
        // The handle sets apart controls with equal labels, and the drop-down lists, which share
        // the name "##combo". Without it ImGui would take them for one item.
        ImGui::PushID(static_cast<int>(reinterpret_cast<std::uintptr_t>(control.handle)));
        // The record is not changed until the frame has ended, so the same test below closes
        // exactly what was opened here.
        if (!control.enabled) ImGui::BeginDisabled();
        switch (control.controlKind)
        {
        case detail::ControlKind::GroupBox:
        {
            // Painted straight into the draw list, so the group box is no ImGui item and cannot
            // take clicks meant for the buttons inside it.
            ImDrawList* draw = ImGui::GetWindowDrawList();
            float textHeight = ImGui::GetTextLineHeight();
            ImU32 colour = ImGui::GetColorU32(ImGuiCol_Border);
            // The top edge runs through the middle of the caption's height. The filled rectangle
            // below then wipes out the line behind the text, with two pixels to spare on either
            // side, since the text starts at 8 and the fill at 6.
            draw->AddRect(ImVec2(origin.x + x, origin.y + y + textHeight / 2),
                          ImVec2(origin.x + x + width, origin.y + y + height), colour);
            ImVec2 textSize = ImGui::CalcTextSize(label.c_str());
            draw->AddRectFilled(ImVec2(origin.x + x + 6, origin.y + y),
                                ImVec2(origin.x + x + 10 + textSize.x, origin.y + y + textHeight),
                                ImGui::GetColorU32(ImGuiCol_WindowBg));
            draw->AddText(ImVec2(origin.x + x + 8, origin.y + y), ImGui::GetColorU32(ImGuiCol_Text),
                          label.c_str());
            break;
        }
        case detail::ControlKind::Label:
            ImGui::SetCursorPos(ImVec2(x, y));
            ImGui::TextUnformatted(label.c_str());
            break;
        case detail::ControlKind::DropDownList:
        {
            ImGui::SetCursorPos(ImVec2(x, y - 3));
            ImGui::SetNextItemWidth(width);
            // A selection of -1, or one past the end of the list, shows an empty box.
            const char* preview =
                control.selection >= 0 && control.selection < static_cast<int>(control.items.size())
                    ? control.items[static_cast<std::size_t>(control.selection)].text.c_str()
                    : "";
            if (ImGui::BeginCombo("##combo", preview))
            {
                for (std::size_t i = 0; i < control.items.size(); ++i)
                {
                    // Items may have the same text, so the position is what identifies them.
                    ImGui::PushID(static_cast<int>(i));
                    bool selected = static_cast<int>(i) == control.selection;
                    if (ImGui::Selectable(control.items[i].text.c_str(), selected))
                        actions.push_back(
                            {Action::Kind::Pick, control.handle, static_cast<int>(i)});
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
            break;
        }
        case detail::ControlKind::RadioButton:
            ImGui::SetCursorPos(ImVec2(x, y - 3));
            // This form of RadioButton only reports the press. The checked state changes when the
            // click's handler updates the record, so a button group's rules stay out of the view.
            if (ImGui::RadioButton(label.c_str(), control.checked))
                actions.push_back({Action::Kind::Click, control.handle, 0});
            break;
        case detail::ControlKind::PushButton:
        case detail::ControlKind::DefaultPushButton:
        {
            ImGui::SetCursorPos(ImVec2(x, y));
            bool isDefault = control.controlKind == detail::ControlKind::DefaultPushButton;
            // The heavier border marks the button as the default one. The style variable has to be
            // popped after the button, or later controls would get the border too.
            if (isDefault) ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 2.0f);
            if (ImGui::Button(label.c_str(), ImVec2(width, height)))
                actions.push_back({Action::Kind::Click, control.handle, 0});
            if (isDefault) ImGui::PopStyleVar();
            break;
        }
        }
        if (!control.enabled) ImGui::EndDisabled();
        ImGui::PopID();
    }

    HWND dialog;
    std::unique_ptr<imgui::Surface> surface;
    unsigned sdlWindowId;
    std::vector<Action> actions;
    // Starts false and is refreshed by each completed Draw.
    bool popupOpen = false;
    float grownBy = 0; // pixels the window was widened by beyond its template
};

} // namespace

// Gives null when the dialog has no record, no SDL window or no drawing surface, so a caller must
// be ready to go on without a view.
std::unique_ptr<DialogView> MakeDialogView(HWND dialog)
{
    detail::Window* record = detail::FindWindowRecord(dialog);
    if (!record || !record->sdl) return nullptr;
    auto surface = imgui::Surface::WithOwnContext(record->sdl);
    if (!surface) return nullptr;
    return std::make_unique<ImGuiDialogView>(dialog, std::move(surface),
                                             SDL_GetWindowID(record->sdl));
}

} // namespace win32
