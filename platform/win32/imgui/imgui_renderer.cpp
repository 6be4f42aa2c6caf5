// Dear ImGui's draw data drawn with OpenGL 3.3 core through libepoxy.
#include "platform/win32/internal/imgui_renderer.h"

#include "platform/gl/shader_program.h"

#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace win32::imgui
{
namespace
{

// The locations 0, 1 and 2 must agree with the attribute numbers set up in MakeVertexArray.
// Positions arrive in ImGui's display coordinates, and the projection alone brings them to clip
// space.
constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aTexCoord;
layout(location = 2) in vec4 aColor;
uniform mat4 uProjection;
out vec2 vTexCoord;
out vec4 vColor;
void main() {
  vTexCoord = aTexCoord;
  vColor = aColor;
  gl_Position = uProjection * vec4(aPosition, 0.0, 1.0);
}
)";

// One shader serves text and shapes: ImGui points the texture coordinates of plain shapes at a
// white texel of the font atlas, which leaves the vertex colour as it is.
constexpr const char* kFragmentShader = R"(#version 330 core
in vec2 vTexCoord;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  fragColor = vColor * texture(uTexture, vTexCoord);
}
)";

// Grows a streaming buffer to hold size bytes (fresh storage each time it grows) and fills it.
void Stream(GLenum target, long* capacity, const void* data, long size)
{
    // Works on whatever buffer is bound to the target, so the capacity passed must be that
    // buffer's. Capacity doubles from 4096: a request for 10000 bytes gives 16384, and later lists
    // up to that size reuse the storage.
    if (size > *capacity)
    {
        long grown = *capacity > 0 ? *capacity : 4096;
        while (grown < size)
            grown *= 2;
        glBufferData(target, grown, nullptr, GL_STREAM_DRAW);
        *capacity = grown;
    }
    // Each list overwrites the one before it from offset 0. That is sound because GL runs commands
    // in order, so draws already issued still see the earlier data.
    glBufferSubData(target, 0, size, data);
}

// The bindings Start and Render change, as they were before: the program, the vertex array,
// the array buffer, the active texture unit and unit 0's texture.
struct SavedBindings
{
    GLint program = 0;
    GLint vertexArray = 0;
    GLint arrayBuffer = 0;
    GLint activeTexture = 0;
    GLint texture = 0;

    // Leaves texture unit 0 active.
    void Save()
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        // The texture query answers for the active unit, so unit 0 is selected first, after the
        // caller's own unit has been noted.
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    }

    void Restore() const
    {
        glUseProgram(GLuint(program));
        // The index buffer's binding is part of the vertex array and comes back with it, so it is
        // not saved separately. The array buffer's is not part of it and needs its own call.
        glBindVertexArray(GLuint(vertexArray));
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
        // Unit 0 must still be active here for its texture to go back to the right place; only
        // then is the caller's unit reselected.
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        glActiveTexture(GLenum(activeTexture));
    }
};

// The GL state drawing changes, as it was before.
struct SavedState
{
    SavedBindings bindings;
    GLint sampler = 0;
    GLint viewport[4] = {};
    GLint scissorBox[4] = {};
    GLint polygonMode[2] = {};
    GLint blendSourceRgb = 0, blendDestRgb = 0, blendSourceAlpha = 0, blendDestAlpha = 0;
    GLint blendEquationRgb = 0, blendEquationAlpha = 0;
    GLboolean blend = GL_FALSE, cull = GL_FALSE, depth = GL_FALSE, stencil = GL_FALSE;
    GLboolean scissor = GL_FALSE;

    void Save()
    {
        // Comes first because it leaves unit 0 active, and the sampler query below reads the
        // active unit.
        bindings.Save();
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
        glGetIntegerv(GL_POLYGON_MODE, polygonMode);
        glGetIntegerv(GL_BLEND_SRC_RGB, &blendSourceRgb);
        glGetIntegerv(GL_BLEND_DST_RGB, &blendDestRgb);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSourceAlpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDestAlpha);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &blendEquationRgb);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blendEquationAlpha);
        blend = glIsEnabled(GL_BLEND);
        cull = glIsEnabled(GL_CULL_FACE);
        depth = glIsEnabled(GL_DEPTH_TEST);
        stencil = glIsEnabled(GL_STENCIL_TEST);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
    }

    void Restore() const
    {
        auto enable = [](GLenum capability, GLboolean on)
        { on ? glEnable(capability) : glDisable(capability); };
        bindings.Restore();
        glBindSampler(0, GLuint(sampler));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
        // The query fills two values, but the core profile has one mode for both faces, so the
        // first is enough.
        glPolygonMode(GL_FRONT_AND_BACK, GLenum(polygonMode[0]));
        glBlendEquationSeparate(GLenum(blendEquationRgb), GLenum(blendEquationAlpha));
        glBlendFuncSeparate(GLenum(blendSourceRgb), GLenum(blendDestRgb), GLenum(blendSourceAlpha),
                            GLenum(blendDestAlpha));
        enable(GL_BLEND, blend);
        enable(GL_CULL_FACE, cull);
        enable(GL_DEPTH_TEST, depth);
        enable(GL_STENCIL_TEST, stencil);
        enable(GL_SCISSOR_TEST, scissor);
    }
};

// Blending as ImGui draws, no culling, depth or stencil, a scissor per command, and the
// viewport over the framebuffer.
void SetDrawState(int width, int height)
{
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Colours are blended by the source's alpha, not premultiplied. The alpha channel uses a
    // factor of one instead, so that the coverage adds up: half over half gives 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    // Enabled without a rectangle, since DrawList sets one before each draw.
    glEnable(GL_SCISSOR_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glViewport(0, 0, width, height);
}

// Display coordinates, y down, onto clip space.
void OrthoProjection(const ImDrawData& data, float ortho[16])
{
    // The matrix is stored column by column, as GL reads it without transposing. For a display of
    // 640 by 420 at the origin, x = 0 maps to -1 and 640 to 1, while y = 0 maps to 1 and 420 to
    // -1. The size must not be zero; Render has checked that by then.
    const float left = data.DisplayPos.x;
    const float right = data.DisplayPos.x + data.DisplaySize.x;
    const float top = data.DisplayPos.y;
    const float bottom = data.DisplayPos.y + data.DisplaySize.y;
    const float matrix[16] = {
        2.0f / (right - left),
        0.0f,
        0.0f,
        0.0f,
        0.0f,
        2.0f / (top - bottom),
        0.0f,
        0.0f,
        0.0f,
        0.0f,
        -1.0f,
        0.0f,
        (right + left) / (left - right),
        (top + bottom) / (bottom - top),
        0.0f,
        1.0f,
    };
    std::copy(matrix, matrix + 16, ortho);
}

} // namespace

// Needs a current GL context and a current ImGui context. The caller's bindings are put back
// afterwards, so it may run between another renderer's calls. On false, neither buffers nor a font
// texture have been made.
bool Renderer::Start()
{
    if (!BuildProgram()) return false;
    SavedBindings saved;
    saved.Save();
    glUseProgram(program);
    // A sampler uniform is set on the program in use and stays with it, so Render need not repeat
    // this.
    glUniform1i(glGetUniformLocation(program, "uTexture"), 0);
    MakeVertexArray();
    MakeFontTexture();
    saved.Restore();
    return true;
}

bool Renderer::BuildProgram()
{
    GLuint vertex = gl::CompileShader(GL_VERTEX_SHADER, kVertexShader);
    GLuint fragment = gl::CompileShader(GL_FRAGMENT_SHADER, kFragmentShader);
    program = gl::LinkProgram(vertex, fragment);
    // A program of 0 also tells Render to draw nothing.
    if (!program) return false;
    projection = glGetUniformLocation(program, "uProjection");
    return true;
}

void Renderer::MakeVertexArray()
{
    // The vertex layout is recorded once in the vertex array.
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glGenBuffers(1, &indexBuffer);
    // The vertex array has to be bound before the index buffer, because it records that binding.
    // Each attribute pointer below likewise records the array buffer bound at the time of its
    // call.
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    const GLsizei stride = sizeof(ImDrawVert);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(ImDrawVert, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(ImDrawVert, uv)));
    // The four colour bytes are normalised, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(ImDrawVert, col)));
}

void Renderer::MakeFontTexture()
{
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    glGenTextures(1, &fontTexture);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The unpack alignment is not among the saved bindings, so it is read and put back here. With
    // 1, the rows are taken as packed without padding.
    GLint unpack = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
    // The GL name travels through ImGui as an opaque id; draw commands that use the font carry it,
    // and DrawList casts it back.
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t(fontTexture)));
    io.BackendRendererName = "morlith_opengl3";
    // Tells ImGui that a draw command may carry a vertex offset, which DrawList passes on as the
    // base vertex. A list can then exceed 65536 vertices even with 16-bit indices.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
}

// Deletes the GL objects, so their context must be current. The names are zeroed afterwards, so a
// second call deletes nothing.
void Renderer::Stop()
{
    if (program) glDeleteProgram(program);
    if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
    if (vertexBuffer) glDeleteBuffers(1, &vertexBuffer);
    if (indexBuffer) glDeleteBuffers(1, &indexBuffer);
    if (fontTexture) glDeleteTextures(1, &fontTexture);
    Forget();
}

// Drops the names without a GL call, which also suits a context that no longer exists. The
// capacities go to zero with them: buffers made by a later Start have no storage yet, and Stream
// would otherwise write into them without allocating any.
void Renderer::Forget()
{
    program = vertexArray = vertexBuffer = indexBuffer = fontTexture = 0;
    vertexCapacity = indexCapacity = 0;
    // GetIO needs a current context, and ImGui's may already have been destroyed by now.
    if (ImGui::GetCurrentContext())
    {
        ImGuiIO& io = ImGui::GetIO();
        io.Fonts->SetTexID(nullptr);
        io.BackendRendererName = nullptr;
    }
}

void Renderer::Render(const ImDrawData* data)
{
    if (!program || !data || data->CmdListsCount == 0) return;
    // Framebuffer pixels per ImGui unit, and the framebuffer size.
    const ImVec2 scale = data->FramebufferScale;
    // A display of 640 by 420 at scale 2 covers 1280 by 840 pixels. A minimised window can give
    // zero, which would make the projection divide by zero, so nothing is drawn.
    const int width = int(data->DisplaySize.x * scale.x);
    const int height = int(data->DisplaySize.y * scale.y);
    if (width <= 0 || height <= 0) return;

    SavedState saved;
    saved.Save();
    SetDrawState(width, height);
    float ortho[16];
    OrthoProjection(*data, ortho);
    glUseProgram(program);
    glUniformMatrix4fv(projection, 1, GL_FALSE, ortho);
    // A sampler object left on unit 0 would override the filtering and wrapping set on the
    // textures.
    glBindSampler(0, 0);
    // Has to precede DrawList, which streams indices into the buffer attached to this vertex
    // array.
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);

    // Mirrors what is bound to unit 0 and is shared by the lists, so a texture is bound again only
    // when it changes. Both start at 0 to agree.
    GLuint boundTexture = 0;
    glBindTexture(GL_TEXTURE_2D, 0);
    for (int n = 0; n < data->CmdListsCount; ++n)
        DrawList(*data->CmdLists[n], *data, height, boundTexture);
    saved.Restore();
}

// Uploads one list and issues its commands. It relies on the program, vertex array and array
// buffer that Render has bound; the height is that of the framebuffer, needed to turn the clip
// rectangles over.
void Renderer::DrawList(const ImDrawList& list, const ImDrawData& data, int height,
                        unsigned& boundTexture)
{
    const ImVec2 scale = data.FramebufferScale;
    const float left = data.DisplayPos.x;
    const float top = data.DisplayPos.y;
    const GLenum indexType = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    Stream(GL_ARRAY_BUFFER, &vertexCapacity, list.VtxBuffer.Data,
           long(list.VtxBuffer.Size) * long(sizeof(ImDrawVert)));
    Stream(GL_ELEMENT_ARRAY_BUFFER, &indexCapacity, list.IdxBuffer.Data,
           long(list.IdxBuffer.Size) * long(sizeof(ImDrawIdx)));
    for (const ImDrawCmd& command : list.CmdBuffer)
    {
        if (command.UserCallback)
        {
            // ImDrawCallback_ResetRenderState is a marker value and not a function, so it must not
            // be called.
            if (command.UserCallback != ImDrawCallback_ResetRenderState)
                command.UserCallback(&list, &command);
            continue;
        }
        // The clip rectangle in framebuffer pixels, bottom-up as GL counts.
        const float x1 = (command.ClipRect.x - left) * scale.x;
        const float y1 = (command.ClipRect.y - top) * scale.y;
        const float x2 = (command.ClipRect.z - left) * scale.x;
        const float y2 = (command.ClipRect.w - top) * scale.y;
        // An empty rectangle would show nothing, and glScissor rejects a negative width or height.
        if (x2 <= x1 || y2 <= y1 || command.ElemCount == 0) continue;
        // GL measures from the bottom edge, so the rectangle's lower side gives its origin. At
        // scale 2 and height 840, a clip from (10, 20) to (110, 70) becomes x 20, y 700, width 200
        // and height 100.
        glScissor(int(x1), int(float(height) - y2), int(x2 - x1), int(y2 - y1));
        const GLuint texture = GLuint(reinterpret_cast<std::uintptr_t>(command.GetTexID()));
        if (texture != boundTexture)
        {
            glBindTexture(GL_TEXTURE_2D, texture);
            boundTexture = texture;
        }
        // The index offset counts indices while GL wants bytes: offset 300 with two-byte indices
        // is byte 600. The vertex offset is added to each index as it is read.
        glDrawElementsBaseVertex(
            GL_TRIANGLES, GLsizei(command.ElemCount), indexType,
            reinterpret_cast<const void*>(std::uintptr_t(command.IdxOffset) * sizeof(ImDrawIdx)),
            GLint(command.VtxOffset));
    }
}

} // namespace win32::imgui
