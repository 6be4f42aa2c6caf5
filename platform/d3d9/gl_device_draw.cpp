// The device's draws: the recorded Direct3D state is flushed to GL (only what changed), the
// fixed-function program of the state is picked from the cache, and the primitives drawn.
#include "platform/d3d9/internal/gl_device.h"

#include "platform/d3d9/internal/gl_format.h"
#include "platform/d3d9/internal/gl_probe.h"
#include "platform/d3d9/internal/gl_resources.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace d3d9
{
namespace
{

// The product follows Direct3D's row-vector convention: a is applied first, so Multiply(world,
// view) takes a point from model to view space. Entries are written while a and b are still being
// read, so out must not overlap either of them.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, float out[16])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r * 4 + c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] +
                             a.m[r][3] * b.m[3][c];
}

// The inverse transpose of the upper 3x3 of m, as a 4x4 row-major matrix for normals.
void NormalMatrix(const float m[16], float out[16])
{
    // Rows are four floats apart, so the 3x3 part starts at 0, 4 and 8. The translation in
    // m[12..14] is left out because a normal has no position.
    float a = m[0], b = m[1], c = m[2];
    float d = m[4], e = m[5], f = m[6];
    float g = m[8], h = m[9], i = m[10];
    // Signed 2x2 minors, row by row. For a scale of (2, 1, 1) they are 1, 2, 2 on the diagonal,
    // the determinant is 2, and the result is (0.5, 1, 1): normals shrink along the axis the model
    // is stretched on.
    float cofactor[9] = {e * i - f * h,    -(d * i - f * g), d * h - e * g,
                         -(b * i - c * h), a * i - c * g,    -(a * h - b * g),
                         b * f - c * e,    -(a * f - c * d), a * e - b * d};
    float determinant = a * cofactor[0] + b * cofactor[1] + c * cofactor[2];
    // A matrix that flattens space has no inverse. A scale of 0 then gives zero normals instead of
    // infinities or NaN.
    float scale = std::fabs(determinant) > 1e-30f ? 1.0f / determinant : 0.0f;
    // inverse = adjugate / det, adjugate = cofactor transposed; its transpose is cofactor / det.
    std::fill(out, out + 16, 0.0f);
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            out[r * 4 + col] = cofactor[r * 3 + col] * scale;
    out[15] = 1.0f;
}

// Scales v to unit length in place. A zero vector is left as it is, which avoids dividing by zero.
void Normalize(float v[3])
{
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0.0f)
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
}

// Maps a D3DCMP value to GL. The default serves D3DCMP_ALWAYS and also any value outside the
// enumeration, so an unset function lets everything pass.
GLenum CompareFunction(DWORD func)
{
    switch (func)
    {
    case D3DCMP_NEVER:
        return GL_NEVER;
    case D3DCMP_LESS:
        return GL_LESS;
    case D3DCMP_EQUAL:
        return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
        return GL_LEQUAL;
    case D3DCMP_GREATER:
        return GL_GREATER;
    case D3DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

// Maps one D3DBLEND value to a GL factor, with GL_ONE for whatever is not listed. The BOTH...
// values name a source and a destination together, so they cannot be answered here; ApplyBlending
// replaces both factors for them.
GLenum BlendFactor(DWORD blend)
{
    switch (blend)
    {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return GL_ONE;
    }
}

// Both APIs define SUBTRACT as source minus destination and REVSUBTRACT as the opposite, so the
// names map straight across. Unknown values add.
GLenum BlendEquation(DWORD op)
{
    switch (op)
    {
    case D3DBLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
        return GL_MIN;
    case D3DBLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

GLenum AddressMode(DWORD mode)
{
    switch (mode)
    {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
        // Mirroring once needs driver support. Without it the edge texel is repeated, which
        // differs only for coordinates that would have hit the mirrored copy.
        return ProbeGl().mirrorClampToEdge ? GL_MIRROR_CLAMP_TO_EDGE : GL_CLAMP_TO_EDGE;
    default:
        return GL_REPEAT;
    }
}

// Gives the GL mode and the number of vertices (or indices) the primitives take: 10 triangles are
// 30 as a list and 12 as a strip or fan. On false neither output is written. For 0 primitives a
// strip still reports 1 or 2 vertices, so callers must return on zero themselves.
bool PrimitiveShape(D3DPRIMITIVETYPE type, UINT primitives, GLenum* mode, UINT* vertices)
{
    switch (type)
    {
    case D3DPT_POINTLIST:
        *mode = GL_POINTS;
        *vertices = primitives;
        return true;
    case D3DPT_LINELIST:
        *mode = GL_LINES;
        *vertices = primitives * 2;
        return true;
    case D3DPT_LINESTRIP:
        *mode = GL_LINE_STRIP;
        *vertices = primitives + 1;
        return true;
    case D3DPT_TRIANGLELIST:
        *mode = GL_TRIANGLES;
        *vertices = primitives * 3;
        return true;
    case D3DPT_TRIANGLESTRIP:
        *mode = GL_TRIANGLE_STRIP;
        *vertices = primitives + 2;
        return true;
    case D3DPT_TRIANGLEFAN:
        *mode = GL_TRIANGLE_FAN;
        *vertices = primitives + 2;
        return true;
    default:
        return false;
    }
}

// Upper limit for one draw. Even a triangle list of this size needs only 50,331,648 vertices, so
// the counts from PrimitiveShape fit both UINT and GLsizei.
constexpr UINT kMaxPrimitives = 1u << 24;
// The fewest primitives a software rasteriser is given at a time.
constexpr UINT kFlushPrimitives = 16384;
// The most bytes one draw from memory copies.
constexpr std::uint64_t kMaxStreamBytes = 1u << 30;

} // namespace

// GL bindings with the device's shadow.

void Device::BindTexture2D(GLuint texture)
{
    // The shadow lets a redundant bind be skipped, but only while it is valid; after something
    // else used the context its contents say nothing about GL. Every bind of a 2D texture through
    // here goes to unit 0.
    if (shadow.valid && shadow.texture0 == texture) return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    shadow.texture0 = texture;
    CountState();
}

void Device::BindVertexArray(GLuint vao)
{
    // Vertex arrays must be bound through here: a direct glBindVertexArray would leave the shadow
    // stale and a later bind could be skipped wrongly.
    if (shadow.valid && shadow.vao == vao) return;
    glBindVertexArray(vao);
    shadow.vao = vao;
    CountState();
}

void Device::ForgetVertexArray(GLuint vao)
{
    // GL may hand a deleted name out again. If the shadow still held the old name, BindVertexArray
    // would take the new object for the bound one and skip the bind.
    if (shadow.vao == vao)
    {
        glBindVertexArray(0);
        shadow.vao = 0;
    }
}

void Device::ForgetTexture(GLuint texture)
{
    // Only the shadow changes: GL itself reverts a binding to 0 when the bound texture is deleted
    // in the current context. As with vertex arrays, a reused name must not match a stale entry.
    if (shadow.texture0 == texture) shadow.texture0 = 0;
}

// State flush.

void Device::ApplyRasterState()
{
    // With all set, the comparisons against the shadow are bypassed. PrepareDraw marks the shadow
    // valid only after this method returns, and that order is what makes a full pass happen.
    const bool all = !shadow.valid;
    if (all)
    {
        // Nothing GL holds is known: values no state has force every setting below.
        GlShadow& s = shadow;
        // The cull face, depth function and blend settings are not sent while their feature is
        // off, even on a full pass. These values match no GL constant, so the first later pass
        // that turns the feature on still sends them.
        s.depthFunc = s.cullFace = s.polygonMode = ~0u;
        s.blendSource = s.blendDest = s.blendEquation = ~0u;
    }
    ApplyViewport(all);
    ApplyCulling(all);
    ApplyDepth(all);
    ApplyBlending(all);
    ApplyOutputMasks(all);
    rasterDirty = false;
}

// The viewport, flipped to GL's bottom-up rows, and its depth range.
inline void Device::ApplyViewport(bool all)
{
    GlShadow& s = shadow;
    // Direct3D measures Y down from the top, GL up from the bottom. With a back buffer 480 high, a
    // viewport at Y 20 with height 100 ends at row 120 and so starts at 480 - 120 = 360 in GL.
    GLint viewport[4] = {GLint(currentViewport.X),
                         GLint(activeParameters.BackBufferHeight) -
                             GLint(currentViewport.Y + currentViewport.Height),
                         GLint(currentViewport.Width), GLint(currentViewport.Height)};
    if (all || std::memcmp(viewport, s.viewport, sizeof(viewport)) != 0)
    {
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        std::memcpy(s.viewport, viewport, sizeof(viewport));
        CountState();
    }
    // The depth range is compared apart from the rectangle, so changing only MinZ or MaxZ costs
    // one call.
    if (all || s.depthRange[0] != currentViewport.MinZ || s.depthRange[1] != currentViewport.MaxZ)
    {
        glDepthRange(currentViewport.MinZ, currentViewport.MaxZ);
        s.depthRange[0] = currentViewport.MinZ;
        s.depthRange[1] = currentViewport.MaxZ;
        CountState();
    }
}

// Culling as Direct3D judges winding on screen (GL's front faces are counter-clockwise), and
// the fill mode.
inline void Device::ApplyCulling(bool all)
{
    const DWORD* rs = renderStates;
    GlShadow& s = shadow;
    bool cull = rs[D3DRS_CULLMODE] == D3DCULL_CW || rs[D3DRS_CULLMODE] == D3DCULL_CCW;
    // D3DCULL_CCW discards counter-clockwise faces, which are the front faces under the
    // glFrontFace setting made in PrepareDraw, hence GL_FRONT. With culling off this value is
    // computed but not sent.
    GLenum cullFace = rs[D3DRS_CULLMODE] == D3DCULL_CCW ? GL_FRONT : GL_BACK;
    if (all || s.cull != cull)
    {
        cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
        s.cull = cull;
        CountState();
    }
    // The face is sent only while culling is on; the shadow keeps the last one sent, so it stays
    // true to GL when culling is turned on again.
    if (cull && (all || s.cullFace != cullFace))
    {
        glCullFace(cullFace);
        s.cullFace = cullFace;
        CountState();
    }

    // Any fill mode other than point or wireframe draws solid.
    GLenum polygonMode = rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                         : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                   : GL_FILL;
    if (all || s.polygonMode != polygonMode)
    {
        glPolygonMode(GL_FRONT_AND_BACK, polygonMode);
        s.polygonMode = polygonMode;
        CountState();
    }
}

// The depth test (only with a depth buffer), its comparison and depth writes.
inline void Device::ApplyDepth(bool all)
{
    const DWORD* rs = renderStates;
    GlShadow& s = shadow;
    // Without a depth buffer the test stays off whatever the state says. D3DZB_USEW counts as on,
    // like D3DZB_TRUE.
    bool depthTest = haveDepth && rs[D3DRS_ZENABLE] != D3DZB_FALSE;
    if (all || s.depthTest != depthTest)
    {
        depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        s.depthTest = depthTest;
        CountState();
    }
    GLenum depthFunc = CompareFunction(rs[D3DRS_ZFUNC]);
    // The comparison has no effect while the test is off, so its change waits until the test is on
    // again.
    if (depthTest && (all || s.depthFunc != depthFunc))
    {
        glDepthFunc(depthFunc);
        s.depthFunc = depthFunc;
        CountState();
    }
    // The mask is kept up to date even with the test off, because GL applies it to depth clears as
    // well as to draws.
    GLboolean depthMask = rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE;
    if (all || s.depthMask != depthMask)
    {
        glDepthMask(depthMask);
        s.depthMask = depthMask;
        CountState();
    }
}

// Alpha blending; its factors and equation only while it is on.
inline void Device::ApplyBlending(bool all)
{
    const DWORD* rs = renderStates;
    GlShadow& s = shadow;
    bool blend = rs[D3DRS_ALPHABLENDENABLE] != FALSE;
    if (all || s.blend != blend)
    {
        blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        s.blend = blend;
        CountState();
    }
    // With blending off GL ignores factors and equation. They are neither sent nor recorded, so
    // the shadow still describes what GL last received.
    if (!blend) return;

    GLenum source = BlendFactor(rs[D3DRS_SRCBLEND]);
    GLenum dest = BlendFactor(rs[D3DRS_DESTBLEND]);
    // These two source values fix both factors and override D3DRS_DESTBLEND. BOTHSRCALPHA, for
    // instance, gives ordinary transparency, source alpha over one minus source alpha, whatever
    // destination was set.
    if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA)
    {
        source = GL_SRC_ALPHA;
        dest = GL_ONE_MINUS_SRC_ALPHA;
    }
    else if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA)
    {
        source = GL_ONE_MINUS_SRC_ALPHA;
        dest = GL_SRC_ALPHA;
    }
    // One GL call sets both factors, so a change in either sends the pair.
    if (all || s.blendSource != source || s.blendDest != dest)
    {
        glBlendFunc(source, dest);
        s.blendSource = source;
        s.blendDest = dest;
        CountState();
    }
    GLenum equation = BlendEquation(rs[D3DRS_BLENDOP]);
    if (all || s.blendEquation != equation)
    {
        glBlendEquation(equation);
        s.blendEquation = equation;
        CountState();
    }
}

// Dithering, multisampling and the colour write mask.
inline void Device::ApplyOutputMasks(bool all)
{
    const DWORD* rs = renderStates;
    GlShadow& s = shadow;
    bool dither = rs[D3DRS_DITHERENABLE] != FALSE;
    if (all || s.dither != dither)
    {
        dither ? glEnable(GL_DITHER) : glDisable(GL_DITHER);
        s.dither = dither;
        CountState();
    }
    bool multisample = rs[D3DRS_MULTISAMPLEANTIALIAS] != FALSE;
    if (all || s.multisample != multisample)
    {
        multisample ? glEnable(GL_MULTISAMPLE) : glDisable(GL_MULTISAMPLE);
        s.multisample = multisample;
        CountState();
    }
    DWORD write = rs[D3DRS_COLORWRITEENABLE];
    // Comparing with 0 turns each bit into exactly 0 or 1, so the memcmp below sees equal masks as
    // equal bytes.
    GLboolean mask[4] = {GLboolean((write & D3DCOLORWRITEENABLE_RED) != 0),
                         GLboolean((write & D3DCOLORWRITEENABLE_GREEN) != 0),
                         GLboolean((write & D3DCOLORWRITEENABLE_BLUE) != 0),
                         GLboolean((write & D3DCOLORWRITEENABLE_ALPHA) != 0)};
    if (all || std::memcmp(mask, s.colorMask, sizeof(mask)) != 0)
    {
        glColorMask(mask[0], mask[1], mask[2], mask[3]);
        std::memcpy(s.colorMask, mask, sizeof(mask));
        CountState();
    }
}

// Writes the whole sampler object of one stage from its recorded states, with no comparison per
// parameter; samplerDirty is what keeps this from running on each draw. While bound to a unit, a
// sampler object overrides the texture's own parameters.
void Device::ApplySampler(int index)
{
    const DWORD* ss = samplerStates[index];
    GLuint sampler = samplers[index];
    DWORD minFilter = ss[D3DSAMP_MINFILTER];
    DWORD magFilter = ss[D3DSAMP_MAGFILTER];
    DWORD mipFilter = ss[D3DSAMP_MIPFILTER];
    // Anisotropic filtering is linear filtering plus an anisotropy limit in GL, so here it counts
    // as linear and the limit is set further down.
    bool minLinear = minFilter == D3DTEXF_LINEAR || minFilter == D3DTEXF_ANISOTROPIC;
    GLenum min = minLinear ? GL_LINEAR : GL_NEAREST;
    // GL folds the minification and mip filters into one value. Linear minification with point
    // mips gives GL_LINEAR_MIPMAP_NEAREST; with D3DTEXF_NONE the plain filter chosen above remains
    // and only the base level is read.
    if (mipFilter == D3DTEXF_POINT)
        min = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (mipFilter >= D3DTEXF_LINEAR)
        min = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    bool magLinear = magFilter == D3DTEXF_LINEAR || magFilter == D3DTEXF_ANISOTROPIC;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(min));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    if (ProbeGl().anisotropy)
    {
        // Starting from 1 turns anisotropy off again when neither filter asks for it; otherwise an
        // earlier limit would stay in the sampler object. The clamp raises a state of 0 to 1 and
        // cuts 16 to 8 on a driver whose limit is 8.
        float anisotropy = 1.0f;
        if (minFilter == D3DTEXF_ANISOTROPIC || magFilter == D3DTEXF_ANISOTROPIC)
            anisotropy =
                std::clamp(float(ss[D3DSAMP_MAXANISOTROPY]), 1.0f, ProbeGl().maxAnisotropy);
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    }
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(AddressMode(ss[D3DSAMP_ADDRESSU])));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(AddressMode(ss[D3DSAMP_ADDRESSV])));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(AddressMode(ss[D3DSAMP_ADDRESSW])));
    const std::array<float, 4> border = ColorToFloat4(ss[D3DSAMP_BORDERCOLOR]);
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border.data());
    float bias;
    // The state is a DWORD that carries the bits of a float, so the bits are copied, not
    // converted. An infinite or NaN bias becomes 0.
    std::memcpy(&bias, &ss[D3DSAMP_MIPMAPLODBIAS], sizeof(bias));
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, std::isfinite(bias) ? bias : 0.0f);
    // Direct3D's maximum mip level is the index of the most detailed level allowed, which is GL's
    // lower bound on the level of detail: a value of 2 keeps levels 0 and 1 from being used.
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(ss[D3DSAMP_MAXMIPLEVEL]));
    statistics.glStateChanges += 9;
    samplerDirty[index] = false;
}

// Gathers what the generated program depends on from the render states, stage 0 and the vertex
// layout. Settings that cannot take effect are left at the key's initial values, so states
// differing only in them share one cached program. A state that changes the program's code must be
// added here, or a draw may pick a program built for another state.
ProgramKey Device::BuildKey(const FvfLayout& layout) const
{
    const DWORD* rs = renderStates;
    ProgramKey key;
    key.transformed = layout.position == PositionKind::Transformed;
    key.hasNormal = layout.normalOffset >= 0;
    key.hasDiffuse = layout.diffuseOffset >= 0;
    key.hasSpecular = layout.specularOffset >= 0;
    // The low word is the texture coordinate set; Direct3D keeps its coordinate generation flags
    // in the high word.
    DWORD texCoordIndex = stageStates[0][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
    // A size of 0 marks that the vertex lacks the chosen set. SpecifyAttributes uses the same test
    // to decide whether the attribute is enabled, and the two must agree.
    key.texCoordSize = int(texCoordIndex) < layout.texCount ? layout.texSize[texCoordIndex] : 0;
    key.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    key.specularEnable = rs[D3DRS_SPECULARENABLE] != FALSE;
    // 0 stands for no alpha test, which is free because the D3DCMP values run from 1 to 8. The
    // clamp keeps a wild state from turning into 0 or from losing high bits in the cast.
    key.alphaFunc =
        rs[D3DRS_ALPHATESTENABLE]
            ? std::uint8_t(std::clamp<DWORD>(rs[D3DRS_ALPHAFUNC], D3DCMP_NEVER, D3DCMP_ALWAYS))
            : 0;

    if (!key.transformed)
    {
        // Vertex blending: n weights blend n + 1 matrices; 0WEIGHTS is one matrix.
        DWORD blend = rs[D3DRS_VERTEXBLEND];
        bool blending = blend == D3DVBF_1WEIGHTS || blend == D3DVBF_2WEIGHTS ||
                        blend == D3DVBF_3WEIGHTS || blend == D3DVBF_0WEIGHTS;
        if (blending)
        {
            // D3DVBF_1WEIGHTS to 3WEIGHTS have the values 1 to 3, so 2WEIGHTS gives 3 matrices.
            // D3DVBF_0WEIGHTS is 256 and needs its own case.
            key.blendMatrices = std::uint8_t(blend == D3DVBF_0WEIGHTS ? 1 : blend + 1);
            // At most 3 weights are needed for 4 matrices, since in Direct3D the last matrix takes
            // what remains to 1.
            key.vertexWeights = std::uint8_t(std::min(layout.weightCount, 3));
            // The state alone is not enough: without matrix indices in the vertex the program
            // takes its matrices from the uniforms, not the palette.
            key.indexed = rs[D3DRS_INDEXEDVERTEXBLENDENABLE] && layout.indicesOffset >= 0;
        }
        // Set only for untransformed vertices, so vertices already in screen space are never lit.
        key.lighting = rs[D3DRS_LIGHTING] != FALSE;
    }
    if (key.lighting)
    {
        // The light types are part of the key, slot by slot, in the same numbering as the uniform
        // arrays UploadLights sends. Moving a light changes no program; changing its type does.
        key.lightCount = std::uint8_t(activeLightCount);
        for (int i = 0; i < activeLightCount; ++i)
            key.lightTypes[i] = lightTypes[i];
        // The viewer's position matters only to specular highlights, so without them this state
        // does not split the cache.
        key.localViewer = key.specularEnable && rs[D3DRS_LOCALVIEWER];
        key.normalizeNormals = rs[D3DRS_NORMALIZENORMALS] != FALSE;
        // Material colours come from the vertex only with COLORVERTEX and the colour present.
        auto source = [&](D3DRENDERSTATETYPE state) -> std::uint8_t
        {
            // With D3DRS_COLORVERTEX on and a source of D3DMCS_COLOR1, a vertex with a diffuse
            // colour gives kSourceDiffuse; the same state with a vertex that has none falls
            // through to the material.
            if (!rs[D3DRS_COLORVERTEX]) return kSourceMaterial;
            if (rs[state] == D3DMCS_COLOR1 && key.hasDiffuse) return kSourceDiffuse;
            if (rs[state] == D3DMCS_COLOR2 && key.hasSpecular) return kSourceSpecular;
            return kSourceMaterial;
        };
        key.diffuseSource = source(D3DRS_DIFFUSEMATERIALSOURCE);
        key.ambientSource = source(D3DRS_AMBIENTMATERIALSOURCE);
        key.specularSource = source(D3DRS_SPECULARMATERIALSOURCE);
        key.emissiveSource = source(D3DRS_EMISSIVEMATERIALSOURCE);
    }
    // A texture that is set but not valid is keyed as no texture at all, and the stage operations
    // below then stay out of the key.
    key.textured = glTextures[0] != nullptr && glTextures[0]->Valid();
    if (key.textured)
    {
        key.colorOp = std::uint8_t(stageStates[0][D3DTSS_COLOROP]);
        key.colorArg1 = std::uint8_t(stageStates[0][D3DTSS_COLORARG1]);
        key.colorArg2 = std::uint8_t(stageStates[0][D3DTSS_COLORARG2]);
        key.alphaOp = std::uint8_t(stageStates[0][D3DTSS_ALPHAOP]);
        key.alphaArg1 = std::uint8_t(stageStates[0][D3DTSS_ALPHAARG1]);
        key.alphaArg2 = std::uint8_t(stageStates[0][D3DTSS_ALPHAARG2]);
    }
    return key;
}

// Computes world times view for the first count matrices, and their normal matrices if asked. The
// results are shared by all programs, so switching programs under the same transforms derives
// nothing again.
void Device::UpdateDerivedTransforms(int count, bool normals)
{
    // A cached set serves any smaller request: 4 matrices with normals also answer a call for 1
    // without. The other way round, missing matrices or missing normals rebuild the set.
    if (derivedSerial == transformSerial && derivedCount >= count && (derivedNormals || !normals))
        return;
    for (int k = 0; k < count; ++k)
    {
        Multiply(worldMatrices[k], view, worldView[k]);
        if (normals) NormalMatrix(worldView[k], normalMatrix[k]);
    }
    derivedSerial = transformSerial;
    // The count may shrink. After 4 matrices without normals, a call for 1 with normals rebuilds
    // one, and the next call for 4 has to rebuild them all, as the rest have no normals.
    derivedCount = count;
    derivedNormals = normals;
}

// Brings the matrix palette for indexed blending up to date in a buffer texture. Setting matrices
// only widens a dirty range, begin included and end excluded, and the multiplications wait until
// an indexed draw needs them.
void Device::UpdatePalette()
{
    if (paletteDirtyBegin >= paletteDirtyEnd) return;
    // With a ring, the entries past the highest matrix set are never read.
    const int end = paletteRing ? std::min(paletteDirtyEnd, paletteUsed) : paletteDirtyEnd;
    for (int i = paletteDirtyBegin; i < end; ++i)
    {
        // Each entry holds the world-view matrix in its first 16 floats and the normal matrix in
        // the next 16. kPaletteTexels, counted in texels of 4 floats, must therefore be at least
        // 8.
        float* entry = paletteData.data() + std::size_t(i) * kPaletteTexels * 4;
        Multiply(worldMatrices[i], view, entry);
        NormalMatrix(entry, entry + 16);
    }
    std::size_t entryBytes = std::size_t(kPaletteTexels) * 4 * sizeof(float);
    if (paletteRing)
    {
        // The draws queued before read their own copy: an update in place would make the GL
        // finish them first, once per draw of a skinned mesh.
        const UINT bytes = UINT(std::size_t(paletteUsed) * entryBytes);
        // The whole used palette is copied, not just the dirty entries, because the new place in
        // the ring holds none of the older ones. The offset must meet the driver's alignment for
        // glTexBufferRange, and at least 16 bytes, one GL_RGBA32F texel.
        const UINT at = paletteRing->Append(
            paletteData.data(), bytes, UINT(std::max(16, ProbeGl().textureBufferOffsetAlignment)));
        // glTexBufferRange acts on the buffer texture bound to the active unit, the one
        // PrepareDraw bound to kPaletteUnit.
        glActiveTexture(GL_TEXTURE0 + kPaletteUnit);
        glTexBufferRange(GL_TEXTURE_BUFFER, GL_RGBA32F, paletteRing->Buffer(), GLintptr(at),
                         GLsizeiptr(bytes));
        // Unit 0 is made active again, since code that skips a redundant bind also skips selecting
        // the unit.
        glActiveTexture(GL_TEXTURE0);
        CountState();
        paletteDirtyBegin = paletteDirtyEnd = 0;
        return;
    }
    // The copy target is used because binding it disturbs neither the array buffer nor the element
    // buffer of the bound vertex array.
    glBindBuffer(GL_COPY_WRITE_BUFFER, paletteBuffer);
    // Without a ring only the dirty entries are sent, to their fixed places: a range of 3 to 5
    // writes entries 3 and 4, starting at 3 * entryBytes.
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(paletteDirtyBegin * entryBytes),
                    GLsizeiptr((paletteDirtyEnd - paletteDirtyBegin) * entryBytes),
                    paletteData.data() + std::size_t(paletteDirtyBegin) * kPaletteTexels * 4);
    CountState();
    paletteDirtyBegin = paletteDirtyEnd = 0;
}

// Copies the enabled lights into packed arrays, one vec4 per light, with positions and directions
// moved to view space. Slot i takes lights[enabledLights[i]]. Freshness is judged by lightSerial
// alone, so a change of the view must advance that serial too, or the lights stay in the old view
// space.
void Device::UpdateViewLights()
{
    const D3DMATRIX& v = view;
    for (int i = 0; i < activeLightCount; ++i)
    {
        const D3DLIGHT9& light = lights[enabledLights[i]].light;
        auto copy = [](const D3DCOLORVALUE& c, float out[4])
        {
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
            out[3] = c.a;
        };
        copy(light.Diffuse, lightDiffuse[i]);
        copy(light.Specular, lightSpecular[i]);
        copy(light.Ambient, lightAmbient[i]);
        const D3DVECTOR& p = light.Position;
        // A position is a point, so the view's translation row m[3] is added. The direction below
        // leaves it out, as moving the camera does not turn a light.
        for (int c = 0; c < 3; ++c)
            lightPosition[i][c] = p.x * v.m[0][c] + p.y * v.m[1][c] + p.z * v.m[2][c] + v.m[3][c];
        lightPosition[i][3] = 1.0f;
        const D3DVECTOR& d = light.Direction;
        float direction[3];
        for (int c = 0; c < 3; ++c)
            direction[c] = d.x * v.m[0][c] + d.y * v.m[1][c] + d.z * v.m[2][c];
        // Normalised after the transform, because the view may scale. A zero direction stays zero.
        Normalize(direction);
        // Directional lights shine from minus their direction; spots keep theirs for rho.
        float sign = light.Type == D3DLIGHT_DIRECTIONAL ? -1.0f : 1.0f;
        for (int c = 0; c < 3; ++c)
            lightDirection[i][c] = sign * direction[c];
        lightDirection[i][3] = 0.0f;
        lightAttenuation[i][0] = light.Attenuation0;
        lightAttenuation[i][1] = light.Attenuation1;
        lightAttenuation[i][2] = light.Attenuation2;
        // The range travels in the fourth component, next to the three attenuation factors.
        lightAttenuation[i][3] = light.Range;
        // Theta and Phi are full cone angles in radians, so their halves are measured from the
        // axis. A Phi of 90 degrees gives cos(45) = 0.707, and cosines can be compared with a dot
        // product without computing any angle.
        lightSpot[i][0] = std::cos(light.Theta * 0.5f);
        lightSpot[i][1] = std::cos(light.Phi * 0.5f);
        lightSpot[i][2] = light.Falloff;
        lightSpot[i][3] = 0.0f;
    }
    viewLightSerial = lightSerial;
}

// Sends the current program's uniforms. GL keeps uniform values per program object, so each
// program remembers the serial of every group it last received; returning to a program after a
// change elsewhere finds the serials different. The program must already be in use, because
// glUniform writes to the current one.
void Device::UploadUniforms(FfpProgram& program)
{
    // Each group is sent only when its state changed since this program last had it.
    if (!programKey.transformed && program.transformSerial != transformSerial)
        UploadTransforms(program);
    // Vertices already transformed use neither the world and view matrices nor the projection, so
    // both groups are skipped for them.
    if (!programKey.transformed && program.projectionSerial != projectionSerial)
    {
        // No transpose is asked for: a row-major matrix for row vectors has the same memory layout
        // as GL's column-major matrix for column vectors.
        glUniformMatrix4fv(program.projection, 1, GL_FALSE, &projection.m[0][0]);
        CountState();
        program.projectionSerial = projectionSerial;
    }
    // The palette lives in one buffer shared by all programs, so it is tracked by its dirty range
    // instead of a serial per program.
    if (programKey.indexed) UpdatePalette();
    if (program.viewportSerial != viewportSerial)
    {
        // These are Direct3D's own viewport numbers, with Y from the top, not the flipped ones
        // ApplyViewport gives to GL.
        glUniform4f(program.viewport, float(currentViewport.X), float(currentViewport.Y),
                    float(currentViewport.Width), float(currentViewport.Height));
        CountState();
        program.viewportSerial = viewportSerial;
    }
    if (programKey.lighting && program.materialSerial != materialSerial) UploadMaterial(program);
    if (programKey.lighting && programKey.lightCount > 0 && program.lightSerial != lightSerial)
        UploadLights(program);
    if (program.miscSerial != miscSerial) UploadAmbientAndAlphaReference(program);
}

inline void Device::UploadTransforms(FfpProgram& program)
{
    // Only the matrices the program reads are derived and sent.
    GLsizei count = programKey.indexed ? 0 : programKey.blendMatrices;
    if (count > 0)
    {
        // A location of -1 means the program has no such uniform; the normal matrices are then not
        // even derived.
        bool normals = program.normalMatrix >= 0;
        UpdateDerivedTransforms(count, normals);
        glUniformMatrix4fv(program.worldView, count, GL_FALSE, &worldView[0][0]);
        CountState();
        if (normals)
        {
            glUniformMatrix4fv(program.normalMatrix, count, GL_FALSE, &normalMatrix[0][0]);
            CountState();
        }
    }
    program.transformSerial = transformSerial;
}

void Device::UploadMaterial(FfpProgram& program)
{
    const D3DMATERIAL9& m = currentMaterial;
    // Four vec4 in the order diffuse, ambient, specular, emissive. The program reads them as one
    // array, so the order here and in the generated source must agree.
    float colors[16] = {m.Diffuse.r,  m.Diffuse.g,  m.Diffuse.b,  m.Diffuse.a,
                        m.Ambient.r,  m.Ambient.g,  m.Ambient.b,  m.Ambient.a,
                        m.Specular.r, m.Specular.g, m.Specular.b, m.Specular.a,
                        m.Emissive.r, m.Emissive.g, m.Emissive.b, m.Emissive.a};
    glUniform4fv(program.material, 4, colors);
    if (program.power >= 0) glUniform1f(program.power, m.Power);
    statistics.glStateChanges += 2;
    program.materialSerial = materialSerial;
}

void Device::UploadLights(FfpProgram& program)
{
    // The view-space arrays are rebuilt once per change of lightSerial, however many programs then
    // fetch them.
    if (viewLightSerial != lightSerial) UpdateViewLights();
    GLsizei n = programKey.lightCount;
    auto upload = [&](GLint location, const float(*values)[4])
    {
        // A program lacks the uniforms its lights do not need. GL would ignore location -1, but
        // the call would still be made and counted.
        if (location >= 0)
        {
            glUniform4fv(location, n, &values[0][0]);
            CountState();
        }
    };
    upload(program.lightDiffuse, lightDiffuse);
    upload(program.lightSpecular, lightSpecular);
    upload(program.lightAmbient, lightAmbient);
    upload(program.lightPosition, lightPosition);
    upload(program.lightDirection, lightDirection);
    upload(program.lightAttenuation, lightAttenuation);
    upload(program.lightSpot, lightSpot);
    program.lightSerial = lightSerial;
}

void Device::UploadAmbientAndAlphaReference(FfpProgram& program)
{
    // Three small values share miscSerial, so whichever of them changes must advance it. Each is
    // sent only to a program that has it.
    const std::array<float, 4> ambient = ColorToFloat4(renderStates[D3DRS_AMBIENT]);
    const std::array<float, 4> factor = ColorToFloat4(renderStates[D3DRS_TEXTUREFACTOR]);
    if (program.ambient >= 0) glUniform4fv(program.ambient, 1, ambient.data());
    if (program.textureFactor >= 0) glUniform4fv(program.textureFactor, 1, factor.data());
    // Only the low 8 bits count, and they are sent as 0 to 255, not scaled to 0 to 1: 0x80 arrives
    // as 128.0, and the program must compare alpha on that scale.
    if (program.alphaRef >= 0)
        glUniform1f(program.alphaRef, float(renderStates[D3DRS_ALPHAREF] & 0xFF));
    statistics.glStateChanges += 3;
    program.miscSerial = miscSerial;
}

// Brings GL in line with the recorded state before a draw. The order matters: the context is made
// current, the fixed baseline restored if the shadow is invalid, then raster state, sampler and
// texture, the program chosen, and last its uniforms. False means there is nothing to draw with,
// and the callers then drop the draw but still report D3D_OK.
bool Device::PrepareDraw()
{
    if (!fvfLayoutValid) return false;
    MakeCurrent();
    if (!shadow.valid)
    {
        // Everything GL holds for us is set again after the window layer drew.
        glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_STENCIL_TEST);
        // ApplyCulling relies on this winding when it turns Direct3D's cull modes into front and
        // back.
        glFrontFace(GL_CCW);
        // Direct3D takes a flat-shaded primitive's colour from its first vertex, while GL's
        // default is the last.
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        glBindSampler(0, samplers[0]);
        // The palette is a buffer texture, read by texel and without filtering, so its unit gets
        // no sampler object.
        glBindSampler(kPaletteUnit, 0);
        glActiveTexture(GL_TEXTURE0 + kPaletteUnit);
        glBindTexture(GL_TEXTURE_BUFFER, paletteTexture);
        glActiveTexture(GL_TEXTURE0);
        // Pixel rows are taken as tightly packed. GL's default alignment of 4 would expect padding
        // after a row such as 3 one-byte texels.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        statistics.glStateChanges += 10;
        // Must run before the shadow is marked valid, as that flag is what makes it send every
        // setting.
        ApplyRasterState();
        shadow.valid = true;
        // No real object has this name, so the program, vertex array and texture are each bound
        // again by the code that next needs them.
        shadow.program = ~0u;
        shadow.vao = ~0u;
        shadow.texture0 = ~0u;
    }
    else if (rasterDirty)
    {
        ApplyRasterState();
    }
    if (samplerDirty[0]) ApplySampler(0);
    // Without a texture, name 0 is bound, so the one from an earlier draw does not stay attached.
    BindTexture2D(glTextures[0] ? glTextures[0]->Name() : 0);

    if (keyDirty)
    {
        // State toggled away and back (as around each bone of an overlay) keeps the program.
        ProgramKey key = BuildKey(fvfLayout);
        keyDirty = false;
        // programKey and currentProgram change together, since UploadUniforms reads programKey to
        // decide what the current program needs.
        if (!currentProgram || !(key == programKey))
        {
            programKey = key;
            auto found = programs.find(programKey);
            if (found == programs.end())
            {
                // The entry is stored whatever the build gave. One with GL name 0 is thus found
                // again on the next draw and rejected below, instead of being built anew each
                // time.
                found = programs.emplace(programKey, BuildProgram(programKey)).first;
                ++statistics.programsBuilt;
                shadow.program = ~0u; // building leaves the new program in use
            }
            // This points into the cache, so the container must keep its elements in place when
            // later programs are added.
            currentProgram = &found->second;
        }
    }
    if (!currentProgram || !currentProgram->program) return false;
    if (shadow.program != currentProgram->program)
    {
        glUseProgram(currentProgram->program);
        shadow.program = currentProgram->program;
        CountState();
    }
    // Comes after glUseProgram because the uniforms go to whichever program is in use.
    UploadUniforms(*currentProgram);
    return true;
}

// Records the vertex layout in the vertex array bound at the moment, so the caller binds it first.
// Elements the layout lacks are left disabled, and GL then feeds a constant for them.
void Device::SpecifyAttributes(const FvfLayout& layout, DWORD texCoordIndex, UINT offset,
                               UINT stride, GLuint buffer)
{
    // Each pointer call captures the buffer bound here, so later changes of GL_ARRAY_BUFFER do not
    // affect this vertex array.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // With a buffer bound, GL takes the pointer argument as a byte offset: a stream offset of 64
    // and a normal at byte 12 give 76.
    auto at = [&](int element)
    { return reinterpret_cast<const void*>(std::uintptr_t(offset) + std::uintptr_t(element)); };
    GLsizei s = GLsizei(stride);
    glEnableVertexAttribArray(kAttribPosition);
    // Transformed positions carry a fourth float, the reciprocal of w.
    glVertexAttribPointer(kAttribPosition, layout.position == PositionKind::Transformed ? 4 : 3,
                          GL_FLOAT, GL_FALSE, s, at(layout.positionOffset));
    if (layout.weightsOffset >= 0)
    {
        glEnableVertexAttribArray(kAttribWeights);
        glVertexAttribPointer(kAttribWeights, std::min(layout.weightCount, 4), GL_FLOAT, GL_FALSE,
                              s, at(layout.weightsOffset));
    }
    if (layout.indicesOffset >= 0)
    {
        glEnableVertexAttribArray(kAttribIndices);
        // The integer form keeps the four indices whole; glVertexAttribPointer would convert them
        // to floats.
        glVertexAttribIPointer(kAttribIndices, 4, GL_UNSIGNED_BYTE, s, at(layout.indicesOffset));
    }
    if (layout.normalOffset >= 0)
    {
        glEnableVertexAttribArray(kAttribNormal);
        glVertexAttribPointer(kAttribNormal, 3, GL_FLOAT, GL_FALSE, s, at(layout.normalOffset));
    }
    // D3DCOLOR is the bytes B, G, R, A in memory.
    if (layout.diffuseOffset >= 0)
    {
        glEnableVertexAttribArray(kAttribDiffuse);
        // The size GL_BGRA makes GL swap the bytes into red, green, blue, alpha. It requires
        // normalised values, so 255 arrives as 1.0.
        glVertexAttribPointer(kAttribDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s,
                              at(layout.diffuseOffset));
    }
    if (layout.specularOffset >= 0)
    {
        glEnableVertexAttribArray(kAttribSpecular);
        glVertexAttribPointer(kAttribSpecular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s,
                              at(layout.specularOffset));
    }
    if (int(texCoordIndex) < layout.texCount)
    {
        glEnableVertexAttribArray(kAttribTexCoord);
        glVertexAttribPointer(kAttribTexCoord, layout.texSize[texCoordIndex], GL_FLOAT, GL_FALSE, s,
                              at(layout.texOffset[texCoordIndex]));
    }
}

// Binds the vertex array for this buffer and layout. The store keeps one for each FVF, stride,
// offset and coordinate set, so the attributes are specified on first use and later draws need a
// single bind.
VertexArray& Device::UseVertexArray(BufferStore& store, UINT offset, UINT stride)
{
    DWORD texCoordIndex = stageStates[0][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
    VertexArray& array = store.ArrayFor(currentFvf, stride, offset, texCoordIndex);
    BindVertexArray(array.vao);
    if (!array.specified)
    {
        SpecifyAttributes(fvfLayout, texCoordIndex, offset, stride, store.Buffer());
        array.specified = true;
        statistics.glStateChanges += 8;
    }
    return array;
}

void Device::UseIndexBuffer(VertexArray& array, GLuint buffer)
{
    // GL stores the element buffer in the vertex array, so the last one is remembered per array
    // and not in the device's shadow. The array must be bound when this is called.
    if (array.elementBuffer == buffer) return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    array.elementBuffer = buffer;
    CountState();
}

// Draws.

void Device::CountDraw(UINT primitives)
{
    ++statistics.draws;
    // A software rasteriser bins everything queued before its threads start on it: handed the
    // frame in parts, they draw one part while the next is binned. Every part wakes all its
    // threads, so a part is half the last frame (at least kFlushPrimitives): the first half is
    // drawn while the second is binned.
    if (!ProbeGl().softwareRasteriser) return;
    // This total is what EndFrameParts halves to size the next frame's parts. A last frame of
    // 100,000 primitives gives parts of 50,000; one of 20,000 would give 10,000, so the minimum of
    // 16,384 applies.
    primitivesThisFrame += primitives;
    const UINT part = std::max(flushPrimitives, kFlushPrimitives);
    // A single draw adds at most one part, so the sum stays below two parts and cannot overflow.
    primitivesSinceFlush += std::min(primitives, part);
    if (primitivesSinceFlush < part) return;
    glFlush();
    primitivesSinceFlush = 0;
}

void Device::EndFrameParts()
{
    // Runs at the end of a frame, before its count is cleared. The cap keeps the half within UINT
    // however much was drawn.
    flushPrimitives = UINT(std::min<std::uint64_t>(primitivesThisFrame / 2, kMaxPrimitives));
    primitivesThisFrame = 0;
    primitivesSinceFlush = 0;
}

// Draws from stream 0. Arguments are checked in full before PrepareDraw, so a rejected call
// changes no GL state.
HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    GLenum mode;
    UINT vertices;
    // The limit is tested first, so the multiplications in PrimitiveShape cannot overflow.
    if (primitiveCount > kMaxPrimitives || !PrimitiveShape(type, primitiveCount, &mode, &vertices))
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    Stream& stream = streams[0];
    // A stride smaller than the FVF's vertex would make neighbouring vertices overlap and the last
    // one run past the range computed below.
    if (!stream.buffer || !fvfLayoutValid || stream.stride < fvfLayout.stride)
        return D3DERR_INVALIDCALL;
    // Every vertex read must lie inside the buffer.
    BufferStore& store = stream.buffer->Store();
    // The last vertex needs only its layout's bytes, not a full stride. With offset 0, start 10, 3
    // vertices, stride 32 and a 24-byte layout the end is 12 * 32 + 24 = 408. The sum is made in
    // 64 bits so that large arguments cannot wrap around and pass.
    std::uint64_t end = std::uint64_t(stream.offset) +
                        (std::uint64_t(startVertex) + vertices - 1) * stream.stride +
                        fvfLayout.stride;
    if (end > store.Length()) return D3DERR_INVALIDCALL;
    if (!PrepareDraw()) return D3D_OK;
    UseVertexArray(store, stream.offset, stream.stride);
    glDrawArrays(mode, GLint(startVertex), GLsizei(vertices));
    CountDraw(primitiveCount);
    return D3D_OK;
}

// The two unnamed parameters are the caller's claim about the vertex range. They are ignored, and
// the range comes from the indices themselves.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT, UINT,
                                     UINT startIndex, UINT primitiveCount)
{
    GLenum mode;
    UINT count;
    if (primitiveCount > kMaxPrimitives || !PrimitiveShape(type, primitiveCount, &mode, &count))
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    Stream& stream = streams[0];
    if (!stream.buffer || !currentIndices || !fvfLayoutValid || stream.stride < fvfLayout.stride)
        return D3DERR_INVALIDCALL;
    // The indices must lie in the index buffer and name vertices inside the vertex buffer.
    bool wide = currentIndices->Format() == D3DFMT_INDEX32;
    UINT smallest = 0;
    UINT largest = 0;
    if (!currentIndices->Store().IndexRange(startIndex, count, &smallest, &largest))
        return D3DERR_INVALIDCALL;
    BufferStore& store = stream.buffer->Store();
    // The base may be negative, so the sums are signed and 64 bits wide. With base -10, a smallest
    // index of 12 gives vertex 2, while 5 gives -5 and the call is refused.
    std::int64_t first = std::int64_t(baseVertexIndex) + smallest;
    std::int64_t last = std::int64_t(baseVertexIndex) + largest;
    if (first < 0 || std::int64_t(stream.offset) + last * stream.stride + fvfLayout.stride >
                         std::int64_t(store.Length()))
        return D3DERR_INVALIDCALL;
    if (!PrepareDraw()) return D3D_OK;
    VertexArray& array = UseVertexArray(store, stream.offset, stream.stride);
    // Comes after the vertex array is bound, because the index buffer is recorded in that array.
    UseIndexBuffer(array, currentIndices->Store().Buffer());
    // GL wants a byte offset: start index 6 is byte 12 with 16-bit indices and byte 24 with 32-bit
    // ones.
    std::uintptr_t byteOffset = std::uintptr_t(startIndex) * (wide ? 4 : 2);
    glDrawElementsBaseVertex(mode, GLsizei(count), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(byteOffset), baseVertexIndex);
    CountDraw(primitiveCount);
    return D3D_OK;
}

// Draws from the caller's memory by copying the vertices into the streaming ring, so the caller
// may reuse its array once this returns.
HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                                UINT vertexStride)
{
    GLenum mode;
    UINT vertices;
    if (!vertexData || primitiveCount > kMaxPrimitives ||
        !PrimitiveShape(type, primitiveCount, &mode, &vertices))
        return D3DERR_INVALIDCALL;
    if (!fvfLayoutValid || vertexStride < fvfLayout.stride) return D3DERR_INVALIDCALL;
    // Drawing from memory leaves stream 0 unset, as Direct3D does.
    SetStreamSource(0, nullptr, 0, 0);
    // Tested only after stream 0 is unset, so an empty draw has that effect too.
    if (primitiveCount == 0) return D3D_OK;
    // Counts the last vertex without its padding, because the caller's array may end right there:
    // 3 vertices with stride 32 and a 24-byte layout are 88 bytes, not 96.
    std::uint64_t bytes = std::uint64_t(vertices - 1) * vertexStride + fvfLayout.stride;
    if (bytes > kMaxStreamBytes) return D3DERR_INVALIDCALL;
    if (!PrepareDraw()) return D3D_OK;
    // The ring is written at a multiple of the stride, so one vertex array serves every draw.
    UINT at = streamStore->Append(vertexData, UINT(bytes), vertexStride);
    UseVertexArray(*streamStore, 0, vertexStride);
    // The ring position becomes the first vertex number: byte 320 with stride 32 is vertex 10. The
    // attributes themselves stay specified from offset 0.
    glDrawArrays(mode, GLint(at / vertexStride), GLsizei(vertices));
    CountDraw(primitiveCount);
    return D3D_OK;
}

// Like DrawPrimitiveUP, but with indices, which go to a ring of their own. The indices are read in
// full before anything is copied, both to check them and to find how many vertices are needed.
HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                       UINT primitiveCount, const void* indexData,
                                       D3DFORMAT indexFormat, const void* vertexData,
                                       UINT vertexStride)
{
    GLenum mode;
    UINT count;
    if (!vertexData || !indexData || primitiveCount > kMaxPrimitives ||
        !PrimitiveShape(type, primitiveCount, &mode, &count) ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    if (!fvfLayoutValid || vertexStride < fvfLayout.stride) return D3DERR_INVALIDCALL;
    // Both the stream and the index buffer are left unset after a draw from memory, even one with
    // no primitives.
    SetStreamSource(0, nullptr, 0, 0);
    SetIndices(nullptr);
    if (primitiveCount == 0) return D3D_OK;
    // Indices outside minVertexIndex .. + numVertices would read past the caller's array.
    bool wide = indexFormat == D3DFMT_INDEX32;
    UINT largest = 0;
    for (UINT i = 0; i < count; ++i)
    {
        UINT value = wide ? static_cast<const std::uint32_t*>(indexData)[i]
                          : static_cast<const std::uint16_t*>(indexData)[i];
        largest = std::max(largest, value);
        // The upper bound is summed in 64 bits, so a large minVertexIndex plus numVertices cannot
        // wrap to a small number. This check also makes the subtraction below non-negative.
        if (value < minVertexIndex || value >= std::uint64_t(minVertexIndex) + numVertices)
            return D3DERR_INVALIDCALL;
    }
    // Only the vertices from minVertexIndex to the largest index are copied.
    std::uint64_t bytes = std::uint64_t(largest - minVertexIndex) * vertexStride + fvfLayout.stride;
    UINT indexSize = wide ? 4 : 2;
    // Keeping both sizes within the limit also makes the casts to UINT below lossless.
    if (bytes > kMaxStreamBytes || std::uint64_t(count) * indexSize > kMaxStreamBytes)
        return D3DERR_INVALIDCALL;
    if (!PrepareDraw()) return D3D_OK;
    const auto* first =
        static_cast<const std::uint8_t*>(vertexData) + std::size_t(minVertexIndex) * vertexStride;
    UINT at = streamStore->Append(first, UINT(bytes), vertexStride);
    // An alignment of 4 suits both index sizes, since GL expects the offset to be a multiple of
    // the index size.
    UINT indexAt = streamIndexStore->Append(indexData, count * indexSize, 4);
    VertexArray& array = UseVertexArray(*streamStore, 0, vertexStride);
    UseIndexBuffer(array, streamIndexStore->Buffer());
    // The copy starts at minVertexIndex while the indices still count from the caller's vertex 0,
    // so the base takes the difference back. Ring byte 3200 with stride 32 and a minimum of 40
    // gives 100 - 40 = 60, and index 40 reads vertex 100. The base may be negative: at byte 0 it
    // is -40, and index 40 reads vertex 0.
    GLint baseVertex = GLint(at / vertexStride) - GLint(minVertexIndex);
    glDrawElementsBaseVertex(mode, GLsizei(count), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(std::uintptr_t(indexAt)), baseVertex);
    CountDraw(primitiveCount);
    return D3D_OK;
}

} // namespace d3d9
