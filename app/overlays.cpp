// View > Statistics and View > Help: Dear ImGui windows drawn over the frame, in the menu
// bar's frame. The statistics say what was loaded and how drawing goes; the help lists the keys
// and mouse actions.
#include "app/viewer_app.h"

#include "app/animation_info.h"
#include "platform/d3d9/d3d9_host.h"
#include "platform/win32/window_overlay.h"

#include <imgui.h>

namespace
{

constexpr const char* kHelpLines[][2] = {
    {"Left drag", "orbit: turn around the model; first person: turn and tilt"},
    {"Right drag", "orbit: move nearer or away; first person: tilt and roll"},
    {"Wheel", "orbit: move nearer or away"},
    {"Arrows, Page Up/Down", "first person: fly (Shift: faster)"},
    {"F", "frame the model"},
    {"Home", "reset the camera"},
    {"B", "skeleton on or off"},
    {"Space", "pause or play"},
    {".", "one frame on, while paused"},
    {"[  ]", "slower, faster"},
    {"I", "statistics"},
    {"F1", "this help"},
    {"F12", "save a picture"},
    {"Shift+Enter", "windowed or full screen"},
    {"Escape", "quit; while a file loads: cancel the load"},
};

} // namespace

void ViewerApp::DrawOverlays()
{
    constexpr ImGuiWindowFlags kFlags =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
        ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
        ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // below the menu bar, when there is one
    const float top = viewport->Pos.y + (GetMenu(window) ? 24.0f : 6.0f);

    if (showStatistics)
    {
        const SceneCounts& counts = sceneCounts;
        ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + 6.0f, top));
        ImGui::SetNextWindowBgAlpha(0.6f);
        ImGui::Begin("##statistics", nullptr, kFlags);
        // the name without its folder, whichever separator the path uses
        ImGui::Text("File: %s", shownFile.c_str());
        ImGui::Text("Vertices: %llu", counts.vertices);
        ImGui::Text("Triangles: %llu", counts.triangles);
        ImGui::Text("Draw calls: %llu", static_cast<unsigned long long>(drawCallsLastFrame));
        ImGui::Text("Bones: %llu", counts.bones);
        ImGui::Text("Animation sets: %zu%s%s", animationSetNames.size(),
                    animationSetName.empty() ? "" : ", playing ", animationSetName.c_str());
        ImGui::Text("Animation time: %.2f s", CurrentAnimationTime(*scene));
        ImGui::Text("Textures: %u loaded, %u missing", counts.texturesLoaded,
                    counts.texturesMissing);
        ImGui::Text("Frame time: %.2f ms", double(clock.GetElapsed()) * 1000.0);
        ImGui::End();
    }

    if (showHelp)
    {
        ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x - 6.0f, top),
                                ImGuiCond_Always, ImVec2(1.0f, 0.0f));
        ImGui::SetNextWindowBgAlpha(0.6f);
        ImGui::Begin("##help", nullptr, kFlags);
        if (ImGui::BeginTable("##keys", 2))
        {
            for (const auto& line : kHelpLines)
            {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(line[0]);
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(line[1]);
            }
            ImGui::EndTable();
        }
        ImGui::End();
    }
}

void ViewerApp::UpdateOverlayDrawing()
{
    if (!window) return;
    // drawn only while one is shown, so that full-screen frames have no Dear ImGui frame else
    if (showStatistics || showHelp)
        win32::SetWindowOverlay(window, [this] { DrawOverlays(); });
    else
        win32::SetWindowOverlay(window, nullptr);
}

void ViewerApp::CountDrawCalls()
{
    d3d9::DeviceStatistics statistics;
    if (!device || FAILED(d3d9::GetDeviceStatistics(device, &statistics))) return;
    drawCallsLastFrame = statistics.draws - drawCallsBefore;
    drawCallsBefore = statistics.draws;
}
