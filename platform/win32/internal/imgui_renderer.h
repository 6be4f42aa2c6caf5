// Draws Dear ImGui's draw data with OpenGL 3.3 core: one program, one vertex array and two
// streaming buffers made once per context, a scissor per command, and only the GL state it
// changes saved and put back.
// Internal to the window layer (platform/win32).
#pragma once

struct ImDrawData;
struct ImDrawList;

namespace win32::imgui
{

class Renderer
{
public:
    // Makes the GL objects and the font texture of the current ImGui context on the current GL
    // context; false when the program cannot be built.
    bool Start();
    // Deletes the GL objects; the GL context they were made on must be current.
    void Stop();
    // Drops the GL names without GL calls: their context has gone.
    void Forget();
    void Render(const ImDrawData* data);

private:
    // The steps of Start.
    bool BuildProgram();
    void MakeVertexArray();
    void MakeFontTexture();
    // Streams one command list and draws its commands, each clipped by its scissor.
    void DrawList(const ImDrawList& list, const ImDrawData& data, int height,
                  unsigned& boundTexture);

    unsigned program = 0;
    int projection = -1;
    unsigned vertexArray = 0;
    unsigned vertexBuffer = 0;
    unsigned indexBuffer = 0;
    unsigned fontTexture = 0;
    long vertexCapacity = 0; // bytes of storage the buffers have
    long indexCapacity = 0;
};

} // namespace win32::imgui
