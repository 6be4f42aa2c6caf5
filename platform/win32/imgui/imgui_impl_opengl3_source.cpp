// Dear ImGui's OpenGL 3 renderer backend, compiled from the package's source and loading its
// functions through libepoxy.
#define IMGUI_IMPL_OPENGL_LOADER_CUSTOM
#include <epoxy/gl.h>

#include "imgui_impl_opengl3.cpp"

#include "platform/win32/imgui/imgui_surface.h"

namespace win32::imgui
{

// The GL context of the renderer is gone: free the backend's record without GL calls, whose
// names would now belong to another context.
void ForgetOpenGL3Renderer()
{
    ImGui_ImplOpenGL3_Data* bd = ImGui_ImplOpenGL3_GetBackendData();
    if (!bd) return;
    ImGuiIO& io = ImGui::GetIO();
    io.BackendRendererName = nullptr;
    io.BackendRendererUserData = nullptr;
    IM_DELETE(bd);
}

} // namespace win32::imgui
