// The Open dialog drawn with Dear ImGui: the folder, its listing, the name box, the filters,
// Open and Cancel. It only reads the chooser and calls its operations after each frame.
#include "platform/win32/internal/dialog_view.h"
#include "platform/win32/internal/file_chooser.h"
#include "platform/win32/internal/imgui_surface.h"
#include "platform/win32/internal/window_table.h"

#include <SDL.h>
#include <imgui.h>

#include <cstring>

namespace win32
{
namespace
{

// Shows a FileChooser and feeds the user's input back to it. The chooser is held by reference and
// must outlive the view. What the view itself keeps is small: the text of the name box, the
// highlighted entry and whether the window was closed. Folder, listing, filter and problem are
// read from the chooser in each frame.
class FileDialogView final : public DialogView
{
public:
    FileDialogView(FileChooser& model, std::unique_ptr<imgui::Surface> drawing, unsigned windowId)
        : chooser(model), surface(std::move(drawing)), sdlWindowId(windowId)
    {
        detail::SetEventObserver(sdlWindowId,
                                 [this](const SDL_Event& event)
                                 {
                                     surface->ProcessEvent(event);
                                     // Only noted here, since events arrive outside Draw; the next
                                     // Draw turns it into a Cancel. The flag is not cleared, so a
                                     // control used in that same frame merely delays the cancel.
                                     if (event.type == SDL_WINDOWEVENT &&
                                         event.window.event == SDL_WINDOWEVENT_CLOSE)
                                         cancelled = true;
                                     // the chooser's window has no window procedure: all its input
                                     // is the view's
                                     return event.type != SDL_WINDOWEVENT;
                                 });
    }
    // The observer holds this object's address, so it is removed before the surface is destroyed.
    ~FileDialogView() override { detail::RemoveEventObserver(sdlWindowId); }

    // The parts only fill in the action, and Perform applies it once the frame is complete.
    // Changing the chooser earlier would rebuild the listing while DrawListing still walks it by
    // reference. The order of the calls is also the order on screen and decides which action wins.
    void Draw() override
    {
        Action action;
        if (cancelled) action.kind = Act::Cancel;
        surface->BeginFrame();
        BeginWholeWindow();
        DrawFolderBar(action);
        DrawListing(action);
        DrawNameBox(action);
        DrawFilterAndButtons(action);
        ImGui::End();
        surface->EndFrame();
        Perform(action);
    }

private:
    enum class Act
    {
        None,
        Up,
        Enter,
        Submit,
        Filter,
        ShowHidden,
        HideHidden,
        Cancel
    };
    // What the user did in a frame; the last control acted on wins.
    struct Action
    {
        // The argument belongs to Enter and Submit, and the filter number to Filter; the other
        // kinds use neither.
        Act kind = Act::None;
        std::string argument;
        DWORD filter = 0;
    };

    // One window covering the dialog's SDL window.
    static void BeginWholeWindow()
    {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport->Pos);
        ImGui::SetNextWindowSize(viewport->Size);
        ImGui::Begin("##open", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings);
    }

    // Up, the hidden-files switch and the folder shown.
    void DrawFolderBar(Action& action)
    {
        if (ImGui::Button("Up")) action.kind = Act::Up;
        ImGui::SameLine();
        bool hidden = chooser.ShowsHidden();
        // The checkbox flips a local copy, so the chooser changes only when the action is
        // performed.
        if (ImGui::Checkbox("Hidden files", &hidden))
            action.kind = hidden ? Act::ShowHidden : Act::HideHidden;
        ImGui::SameLine();
        ImGui::TextUnformatted(chooser.Folder().c_str());
    }

    // The listing: folders, then the files of the filter.
    void DrawListing(Action& action)
    {
        // The room kept below the listing for the name box, the filter row and a problem line. A
        // negative child height means "up to this far from the bottom", so the listing takes up
        // what a resize adds.
        float footer =
            ImGui::GetFrameHeightWithSpacing() * 3 + ImGui::GetTextLineHeightWithSpacing();
        ImGui::BeginChild("##listing", ImVec2(0, -footer), true);
        const auto& entries = chooser.Entries();
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            const FileEntry& entry = entries[i];
            // The brackets are for show only; the selection and the action use the bare name.
            std::string label = entry.folder ? "[" + entry.name + "]" : entry.name;
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(label.c_str(), selected == entry.name,
                                  ImGuiSelectableFlags_AllowDoubleClick))
            {
                selected = entry.name;
                // A file's name goes into the box so that Open submits it. Clicking a folder
                // leaves the typed text alone, which helps when saving a named file elsewhere.
                if (!entry.folder) CopyName(entry.name);
                // The first click of the pair has already selected the entry; the flag above makes
                // Selectable report the second one as well.
                if (ImGui::IsMouseDoubleClicked(0))
                {
                    action.kind = entry.folder ? Act::Enter : Act::Submit;
                    action.argument = entry.name;
                }
            }
            ImGui::PopID();
        }
        ImGui::EndChild();
        // Enter outside the name box opens the selected entry, as a double click does
        const bool enter =
            ImGui::IsKeyPressed(SDL_SCANCODE_RETURN) || ImGui::IsKeyPressed(SDL_SCANCODE_KP_ENTER);
        // While the name box is being edited it is the active item, so its Enter is left to
        // DrawNameBox. Submit serves files and folders alike here, because the chooser enters a
        // folder when given its name.
        if (enter && !ImGui::IsAnyItemActive() && !selected.empty() && action.kind == Act::None)
        {
            action.kind = Act::Submit;
            action.argument = selected;
        }
    }

    // The name box; Enter in it submits the name.
    void DrawNameBox(Action& action)
    {
        ImGui::TextUnformatted("File name:");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-1);
        // Returns true only on Enter, not at each keystroke; the buffer is edited in place.
        if (ImGui::InputText("##name", name, sizeof name, ImGuiInputTextFlags_EnterReturnsTrue))
        {
            action.kind = Act::Submit;
            action.argument = name;
        }
    }

    // The filter list, Open, Cancel (or Escape) and the chooser's last problem.
    void DrawFilterAndButtons(Action& action)
    {
        ImGui::TextUnformatted("Files of type:");
        ImGui::SameLine();
        // Leaves 140 pixels at the right: two buttons of 60 and 20 for the gaps between them.
        ImGui::SetNextItemWidth(-140);
        const auto& filters = chooser.Filters();
        DWORD current = chooser.FilterIndex();
        // The chooser counts filters from 1, so filter 2 is element 1, and 0 shows an empty box.
        const char* preview = current >= 1 && current <= filters.size()
                                  ? filters[current - 1].description.c_str()
                                  : "";
        if (ImGui::BeginCombo("##filter", preview))
        {
            for (std::size_t i = 0; i < filters.size(); ++i)
                if (ImGui::Selectable(filters[i].description.c_str(), i + 1 == current))
                {
                    action.kind = Act::Filter;
                    action.filter = static_cast<DWORD>(i + 1);
                }
            ImGui::EndCombo();
        }
        ImGui::SameLine();
        if (ImGui::Button("Open", ImVec2(60, 0)))
        {
            // Open submits the text of the box, which may differ from the highlighted entry.
            action.kind = Act::Submit;
            action.argument = name;
        }
        ImGui::SameLine();
        // Drawn last of the controls, so a cancel overrides whatever else happened in the frame.
        if (ImGui::Button("Cancel", ImVec2(60, 0)) || ImGui::IsKeyPressed(SDL_SCANCODE_ESCAPE))
            action.kind = Act::Cancel;
        // The text contains a path, so it is passed as an argument: a '%' in a file name must not
        // act as a format.
        if (!chooser.Problem().empty())
            ImGui::TextColored(ImVec4(0.7f, 0.0f, 0.0f, 1.0f), "%s", chooser.Problem().c_str());
    }

    // Carries out the frame's action on the chooser, after the frame is drawn.
    void Perform(const Action& action)
    {
        switch (action.kind)
        {
        case Act::Up:
            chooser.Up();
            break;
        case Act::Enter:
            chooser.Enter(action.argument);
            break;
        case Act::Submit:
            // Having entered a folder, the box is emptied for a name inside it. After a refusal
            // the text stays, so the user can correct it.
            if (chooser.Submit(action.argument) == FileChooser::Outcome::EnteredFolder)
                CopyName("");
            break;
        case Act::Filter:
            chooser.SetFilter(action.filter);
            break;
        case Act::ShowHidden:
        case Act::HideHidden:
            chooser.SetShowHidden(action.kind == Act::ShowHidden);
            break;
        case Act::Cancel:
            chooser.Cancel();
            break;
        case Act::None:
            break;
        }
    }

    void CopyName(const std::string& text)
    {
        // Keeps one byte for the zero, so at most 259 bytes of a longer name are copied.
        std::size_t length = std::min(text.size(), sizeof name - 1);
        std::memcpy(name, text.data(), length);
        name[length] = '\0';
    }

    FileChooser& chooser;
    std::unique_ptr<imgui::Surface> surface;
    unsigned sdlWindowId;
    char name[260] = {};
    std::string selected;
    bool cancelled = false;
};

} // namespace

// Null when no drawing surface can be made for the window. Otherwise the caller must drop the view
// before the chooser and the window.
std::unique_ptr<DialogView> MakeFileDialogView(FileChooser& chooser, SDL_Window* window)
{
    auto surface = imgui::Surface::WithOwnContext(window);
    if (!surface) return nullptr;
    return std::make_unique<FileDialogView>(chooser, std::move(surface), SDL_GetWindowID(window));
}

} // namespace win32
