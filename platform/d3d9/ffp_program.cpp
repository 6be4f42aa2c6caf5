/*
 * Turns a ProgramKey into GLSL text for both shader stages and links them into a program that
 * imitates Direct3D's fixed-function pipeline. Both sources come from the same key, so their
 * varyings and flat qualifiers agree. The vertex source is appended piece by piece, and later
 * pieces use GLSL locals that earlier ones declare: lighting reads the P and N that blending
 * leaves behind. Matrices, colours and the alpha reference are uniforms, so changing them needs no
 * new program; the key holds what alters the text.
 */
#include "platform/d3d9/internal/ffp_program.h"

#include "platform/d3d9/d3d9_types.h"
#include "platform/gl/shader_program.h"

#include <cstdio>
#include <vector>

namespace d3d9
{
namespace
{

// Picks the GLSL expression for one material colour: a vertex colour, or the given material
// uniform for any other source value.
const char* SourceExpression(std::uint8_t source, const char* material)
{
    switch (source)
    {
    case kSourceDiffuse:
        return "aDiffuse";
    case kSourceSpecular:
        return "aSpecular";
    default:
        return material;
    }
}

// One texture-stage argument with its modifiers.
std::string Argument(std::uint8_t argument, bool textured)
{
    std::string value;
    // The low four bits choose the source and the higher bits modify it. Replication is applied
    // before the complement, so 0x32 (texture with both modifiers) becomes (vec4(1.0) -
    // vec4((tex).a)), the inverted texture alpha in all channels.
    switch (argument & 0x0F)
    {
    case D3DTA_TEXTURE:
        value = textured ? "tex" : "vec4(1.0)";
        break;
    case D3DTA_TFACTOR:
        value = "uTextureFactor";
        break;
    case D3DTA_SPECULAR:
        value = "vSpecular";
        break;
    default: // diffuse, and the current colour, which at stage 0 is the diffuse colour
        value = "vDiffuse";
        break;
    }
    if (argument & 0x20) // alpha replicate
        value = "vec4((" + value + ").a)";
    if (argument & 0x10) // complement
        value = "(vec4(1.0) - " + value + ")";
    return value;
}

// Works on whole vec4 expressions; the caller appends .rgb or .a to the result. The parentheses
// make that suffix apply to the full expression and not just to its last operand. The default is
// plain modulation, which also serves any operation not listed. Nothing is clamped here: results
// above 1 last until the clamp at the end of the fragment shader.
std::string Operation(std::uint8_t op, const std::string& a, const std::string& b)
{
    switch (op)
    {
    case D3DTOP_SELECTARG1:
        return a;
    case D3DTOP_SELECTARG2:
        return b;
    case D3DTOP_MODULATE2X:
        return "(2.0 * " + a + " * " + b + ")";
    case D3DTOP_MODULATE4X:
        return "(4.0 * " + a + " * " + b + ")";
    case D3DTOP_ADD:
        return "(" + a + " + " + b + ")";
    default:
        return "(" + a + " * " + b + ")";
    }
}

// The returned text uses names that FragmentShaderSource puts in scope. a8 is a whole number from
// 0 to 255, so uAlphaRef has to be uploaded on that scale and not as 0 to 1. The default covers
// D3DCMP_ALWAYS.
const char* Comparison(std::uint8_t func)
{
    switch (func)
    {
    case D3DCMP_NEVER:
        return "false";
    case D3DCMP_LESS:
        return "a8 < uAlphaRef";
    case D3DCMP_EQUAL:
        return "a8 == uAlphaRef";
    case D3DCMP_LESSEQUAL:
        return "a8 <= uAlphaRef";
    case D3DCMP_GREATER:
        return "a8 > uAlphaRef";
    case D3DCMP_NOTEQUAL:
        return "a8 != uAlphaRef";
    case D3DCMP_GREATEREQUAL:
        return "a8 >= uAlphaRef";
    default:
        return "true";
    }
}

// Compiles one stage, reporting GL's reason when it rejects the source.
GLuint Compile(GLenum stage, const std::string& source)
{
    // Returns 0 on failure after printing the full source, since generated text exists nowhere
    // else to look at.
    std::string reason;
    GLuint shader = gl::CompileShader(stage, source.c_str(), &reason);
    if (!shader)
        std::fprintf(stderr, "fixed-function shader rejected: %s\n%s\n", reason.c_str(),
                     source.c_str());
    return shader;
}

// The vertex shader's inputs, uniforms and outputs, the pixel-centre shift and, for indexed
// blending, the palette fetch.
std::string VertexDeclarations(const ProgramKey& key)
{
    const char* qualifier = key.flat ? "flat " : "";
    // The attribute locations are a contract with the code that sets up the vertex arrays. All
    // inputs and uniforms are declared whatever the key says; those a variant does not use may be
    // dropped by the GL compiler.
    std::string s = "#version 330 core\n";
    s += "layout(location = 0) in vec4 aPosition;\n"
         "layout(location = 1) in vec4 aWeights;\n"
         "layout(location = 2) in uvec4 aIndices;\n"
         "layout(location = 3) in vec3 aNormal;\n"
         "layout(location = 4) in vec4 aDiffuse;\n"
         "layout(location = 5) in vec4 aSpecular;\n"
         "layout(location = 6) in vec4 aTexCoord;\n"
         "uniform mat4 uWorldView[4];\n"
         "uniform mat4 uNormalMatrix[4];\n"
         "uniform samplerBuffer uPalette;\n"
         "uniform mat4 uProjection;\n"
         "uniform vec4 uViewport;\n"
         "uniform vec4 uMaterial[4];\n"
         "uniform float uPower;\n"
         "uniform vec4 uAmbient;\n"
         "uniform vec4 uLightDiffuse[8];\n"
         "uniform vec4 uLightSpecular[8];\n"
         "uniform vec4 uLightAmbient[8];\n"
         "uniform vec4 uLightPosition[8];\n"
         "uniform vec4 uLightDirection[8];\n"
         "uniform vec4 uLightAttenuation[8];\n"
         "uniform vec4 uLightSpot[8];\n";
    // Flat shading affects the two colours only; texture coordinates stay interpolated. The
    // fragment shader has to repeat the same qualifiers.
    s += std::string(qualifier) + "out vec4 vDiffuse;\n";
    s += std::string(qualifier) + "out vec4 vSpecular;\n";
    s += "out vec4 vTexCoord;\n";
    // Direct3D puts pixel centres on integer coordinates, OpenGL half a pixel further on: the
    // shift is a 128th short of half a pixel, so that an edge through a pixel centre follows
    // Direct3D's top-left rule whatever rule the GL rasteriser applies.
    s += "const float kCentre = 0.5 - 1.0 / 128.0;\n";
    // Each palette entry takes eight texels: four columns of the world-view matrix at part 0, then
    // four of the normal matrix at part 4. Index 3 with part 4 therefore starts at texel 28.
    if (key.indexed)
        s += "mat4 PaletteMatrix(uint index, int part) {\n"
             "  int base = int(index) * 8 + part;\n"
             "  return mat4(texelFetch(uPalette, base), texelFetch(uPalette, base + 1),\n"
             "              texelFetch(uPalette, base + 2), texelFetch(uPalette, base + 3));\n"
             "}\n";
    return s;
}

// The vertex's own colours, or white and black without them.
void AppendVertexColours(std::string& s, const ProgramKey& key)
{
    s += key.hasDiffuse ? "  vDiffuse = aDiffuse;\n" : "  vDiffuse = vec4(1.0);\n";
    s += key.hasSpecular ? "  vSpecular = aSpecular;\n" : "  vSpecular = vec4(0.0);\n";
}

// Screen-space vertices: pixel centres lie on integer coordinates, y grows downward.
void AppendScreenSpaceVertex(std::string& s, const ProgramKey& key)
{
    // For these vertices aPosition.w holds the reciprocal of w, and zero is read as w = 1. GL
    // divides by w after the shader, so x, y and z are multiplied by it first; the position is
    // unchanged and interpolation stays perspective-correct. In a 640-wide viewport at x 0, an x
    // of 319.5078125 plus kCentre (0.4921875) is 320, which maps to 0, the middle.
    s += "  float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;\n"
         "  vec2 ndc = vec2((aPosition.x + kCentre - uViewport.x) / uViewport.z * 2.0 - 1.0,\n"
         "                  1.0 - (aPosition.y + kCentre - uViewport.y) / uViewport.w * 2.0);\n"
         "  gl_Position = vec4(ndc * w, (2.0 * aPosition.z - 1.0) * w, w);\n";
    AppendVertexColours(s, key);
}

// The position and normal blended over the world-view matrices, then taken to clip space:
// depth from 0..w to OpenGL's -w..w, and the pixel-centre shift.
void AppendBlendedVertex(std::string& s, const ProgramKey& key)
{
    s += "  vec4 objectPosition = vec4(aPosition.xyz, 1.0);\n";
    // A missing normal becomes the zero vector, so each N·L is 0 and only ambient and emissive
    // light remain in the diffuse colour.
    s += key.hasNormal ? "  vec3 objectNormal = aNormal;\n" : "  vec3 objectNormal = vec3(0.0);\n";
    int matrices = key.blendMatrices;
    // A single matrix without indices needs no weights. A single indexed matrix still takes the
    // loop, because its matrix comes from the palette; its weight works out as 1.0 - 0.0.
    if (matrices == 1 && !key.indexed)
    {
        s += "  vec4 P = uWorldView[0] * objectPosition;\n"
             "  vec3 N = mat3(uNormalMatrix[0]) * objectNormal;\n";
    }
    else
    {
        s += "  vec4 P = vec4(0.0);\n  vec3 N = vec3(0.0);\n  float weightSum = 0.0;\n";
        // The last matrix takes what is left of 1, so vertices carry one weight fewer than there
        // are matrices: weights 0.5 and 0.3 with three matrices give the third 0.2. Where the
        // vertex has too few weights the middle matrices count as 0, so four matrices with one
        // weight w give w, 0, 0 and 1 - w.
        for (int k = 0; k < matrices; ++k)
        {
            std::string weight;
            if (k == matrices - 1)
                weight = "(1.0 - weightSum)";
            else if (k < key.vertexWeights)
                weight = "aWeights[" + std::to_string(k) + "]";
            else
                weight = "0.0";
            std::string m = key.indexed ? "PaletteMatrix(aIndices[" + std::to_string(k) + "], 0)"
                                        : "uWorldView[" + std::to_string(k) + "]";
            std::string n = key.indexed ? "PaletteMatrix(aIndices[" + std::to_string(k) + "], 4)"
                                        : "uNormalMatrix[" + std::to_string(k) + "]";
            s += "  {\n    float weight = " + weight + ";\n";
            s += "    P += weight * (" + m + " * objectPosition);\n";
            s += "    N += weight * (mat3(" + n + ") * objectNormal);\n";
            s += "    weightSum += weight;\n  }\n";
        }
    }
    // The length test keeps a zero normal from turning into NaN. Without normalisation, a scaling
    // world matrix also scales the light a vertex receives.
    if (key.normalizeNormals) s += "  if (dot(N, N) > 0.0) N = normalize(N);\n";

    // One pixel spans 2 / width in normalised coordinates, so kCentre pixels are 2 * kCentre /
    // width, multiplied by w because the perspective divide comes later. The y shift is subtracted
    // since Direct3D's y grows downward. It is the same shift as for screen-space vertices, so
    // both kinds land on the same pixels. For depth, z = 0 becomes -w and z = w stays w.
    s += "  vec4 clip = uProjection * P;\n"
         "  clip.x += clip.w * (2.0 * kCentre) / uViewport.z;\n"
         "  clip.y -= clip.w * (2.0 * kCentre) / uViewport.w;\n"
         "  clip.z = 2.0 * clip.z - clip.w;\n"
         "  gl_Position = clip;\n";
}

// One light's share of the ambient, diffuse and specular sums, attenuated by distance and,
// for a spot, by the cone.
void AppendLight(std::string& s, const ProgramKey& key, int i)
{
    std::string n = std::to_string(i);
    // Each light gets its own GLSL block, so the local names can repeat from light to light.
    s += "  {\n    vec3 L;\n    float attenuation = 1.0;\n";
    // L points from the vertex to the light. A directional light uses uLightDirection as L
    // unchanged, so the uniform must hold the direction towards the light; the spot test below
    // compares it with -L, so for a spot it must hold the direction the light shines in.
    if (key.lightTypes[i] == D3DLIGHT_DIRECTIONAL)
    {
        s += "    L = uLightDirection[" + n + "].xyz;\n";
    }
    else
    {
        // P is in view space, so light positions have to be uploaded in view space too. A vertex
        // exactly at the light gets a fixed L and avoids dividing by zero. a.w is the range,
        // beyond which the light adds nothing; a.x, a.y and a.z are the constant, linear and
        // quadratic factors. With 1, 0 and 0.25 at distance 2 the attenuation is 1 / (1 + 1) =
        // 0.5.
        s += "    vec3 toLight = uLightPosition[" + n +
             "].xyz - P.xyz;\n"
             "    float d = length(toLight);\n"
             "    L = d > 0.0 ? toLight / d : vec3(0.0, 0.0, 1.0);\n"
             "    vec4 a = uLightAttenuation[" +
             n +
             "];\n"
             "    attenuation = d > a.w ? 0.0 : 1.0 / max(a.x + a.y * d + a.z * d * d, "
             "1e-20);\n";
        // spot.x and spot.y are the cosines of the inner and outer cone, and spot.z is the falloff
        // exponent. With 0.9, 0.7 and 1, a rho of 0.8 gives (0.8 - 0.7) / (0.9 - 0.7) = 0.5. When
        // both cosines are equal one of the first two cases always applies, so the division by
        // zero is never reached.
        if (key.lightTypes[i] == D3DLIGHT_SPOT)
            s += "    vec4 spot = uLightSpot[" + n +
                 "];\n"
                 "    float rho = dot(-L, uLightDirection[" +
                 n +
                 "].xyz);\n"
                 "    float factor = rho > spot.x ? 1.0 : (rho <= spot.y ? 0.0 :\n"
                 "        pow(max((rho - spot.y) / (spot.x - spot.y), 0.0), spot.z));\n"
                 "    attenuation *= factor;\n";
    }
    // Ambient light is attenuated but does not depend on the normal; diffuse light depends on
    // both.
    s += "    ambientSum += attenuation * uLightAmbient[" + n +
         "].rgb;\n"
         "    float NdotL = max(dot(N, L), 0.0);\n"
         "    diffuseSum += attenuation * NdotL * uLightDiffuse[" +
         n + "].rgb;\n";
    // toEye exists only because AppendLighting declares it under the same specularEnable
    // condition. A power of 0 adds no highlight, which also avoids pow(0, 0), undefined in GLSL.
    if (key.specularEnable)
        s += "    vec3 H = normalize(toEye + L);\n"
             "    float NdotH = max(dot(N, H), 0.0);\n"
             "    if (uPower > 0.0)\n"
             "      specularSum += attenuation * pow(NdotH, uPower) * "
             "uLightSpecular[" +
             n + "].rgb;\n";
    s += "  }\n";
}

// Per-vertex lighting: the material colours from their sources, every light's share, and the
// lit diffuse and specular colours.
void AppendLighting(std::string& s, const ProgramKey& key)
{
    s += std::string("  vec4 Cd = ") + SourceExpression(key.diffuseSource, "uMaterial[0]") + ";\n";
    s += std::string("  vec4 Ca = ") + SourceExpression(key.ambientSource, "uMaterial[1]") + ";\n";
    s += std::string("  vec4 Cs = ") + SourceExpression(key.specularSource, "uMaterial[2]") + ";\n";
    s += std::string("  vec4 Ce = ") + SourceExpression(key.emissiveSource, "uMaterial[3]") + ";\n";
    s += "  vec3 ambientSum = vec3(0.0);\n"
         "  vec3 diffuseSum = vec3(0.0);\n"
         "  vec3 specularSum = vec3(0.0);\n";
    // In view space the eye is at the origin, so -P points to it from the vertex. Without a local
    // viewer one constant direction serves all vertices.
    if (key.specularEnable)
        s += key.localViewer ? "  vec3 toEye = -normalize(P.xyz);\n"
                             : "  vec3 toEye = vec3(0.0, 0.0, 1.0);\n";
    for (int i = 0; i < key.lightCount; ++i)
        AppendLight(s, key, i);
    // Alpha comes from the diffuse source alone, so lights never change transparency. When
    // specular is off specularSum stays zero and vSpecular comes out black.
    s += "  vec3 lit = Ce.rgb + Ca.rgb * (uAmbient.rgb + ambientSum) + Cd.rgb * "
         "diffuseSum;\n"
         "  vDiffuse = clamp(vec4(lit, Cd.a), 0.0, 1.0);\n"
         "  vSpecular = clamp(vec4(Cs.rgb * specularSum, 0.0), 0.0, 1.0);\n";
}

} // namespace

std::string VertexShaderSource(const ProgramKey& key)
{
    std::string s = VertexDeclarations(key);
    s += "void main() {\n";
    // Already transformed vertices skip matrices and lighting alike, even if the key has lighting
    // set, and use their own colours.
    if (key.transformed)
    {
        AppendScreenSpaceVertex(s, key);
    }
    else
    {
        AppendBlendedVertex(s, key);
        if (key.lighting)
            AppendLighting(s, key);
        else
            AppendVertexColours(s, key);
    }
    // Written in both cases because the fragment shader declares vTexCoord whatever the key says,
    // and an output left unwritten would be undefined.
    s += key.texCoordSize ? "  vTexCoord = aTexCoord;\n" : "  vTexCoord = vec4(0.0);\n";
    s += "}\n";
    return s;
}

std::string FragmentShaderSource(const ProgramKey& key)
{
    const char* qualifier = key.flat ? "flat " : "";
    std::string s = "#version 330 core\n";
    s += std::string(qualifier) + "in vec4 vDiffuse;\n";
    s += std::string(qualifier) + "in vec4 vSpecular;\n";
    s += "in vec4 vTexCoord;\n"
         "uniform sampler2D uTexture;\n"
         "uniform vec4 uTextureFactor;\n"
         "uniform float uAlphaRef;\n"
         "out vec4 fragColor;\n"
         "void main() {\n";
    bool textured = key.textured != 0;
    // The local "tex" exists only in textured variants. The stage code below passes true to
    // Argument, which is valid because it is reached only when this line was emitted.
    if (textured) s += "  vec4 tex = texture(uTexture, vTexCoord.xy);\n";

    // Texture stage 0; with no texture bound, or the stage disabled, the diffuse colour passes.
    if (!textured || key.colorOp == D3DTOP_DISABLE)
    {
        s += "  vec4 color = vDiffuse;\n";
    }
    else
    {
        // Colour and alpha are evaluated apart because their operations can differ. With the stage
        // 0 defaults, modulate for colour and the first argument for alpha, the result is (tex *
        // vDiffuse).rgb with tex.a.
        s += "  vec3 rgb = " +
             Operation(key.colorOp, Argument(key.colorArg1, true), Argument(key.colorArg2, true)) +
             ".rgb;\n";
        if (key.alphaOp == D3DTOP_DISABLE)
            s += "  float alpha = vDiffuse.a;\n";
        else
            s += "  float alpha = " +
                 Operation(key.alphaOp, Argument(key.alphaArg1, true),
                           Argument(key.alphaArg2, true)) +
                 ".a;\n";
        s += "  vec4 color = vec4(rgb, alpha);\n";
    }
    // Specular is added after texturing, so the texture does not tint highlights. The clamp
    // follows the addition and comes before the alpha test.
    if (key.specularEnable) s += "  color.rgb += vSpecular.rgb;\n";
    s += "  color = clamp(color, 0.0, 1.0);\n";
    // An alphaFunc of 0 leaves the test out altogether. Alpha is rounded to a whole step first, so
    // 0.5 becomes floor(128.0) = 128 and equality tests compare exactly.
    if (key.alphaFunc)
        s += std::string("  float a8 = floor(color.a * 255.0 + 0.5);\n  if (!(") +
             Comparison(key.alphaFunc) + ")) discard;\n";
    s += "  fragColor = color;\n}\n";
    return s;
}

// Both stages are compiled before either result is looked at, so errors in both get printed. On
// success the new program is left as the current GL program, because setting the sampler uniforms
// requires it; code that tracks the bound program has to allow for that.
FfpProgram BuildProgram(const ProgramKey& key)
{
    FfpProgram result;
    GLuint vertex = Compile(GL_VERTEX_SHADER, VertexShaderSource(key));
    GLuint fragment = Compile(GL_FRAGMENT_SHADER, FragmentShaderSource(key));
    const bool compiled = vertex && fragment;
    std::string reason;
    GLuint program = gl::LinkProgram(vertex, fragment, &reason);
    if (!program)
    {
        // If a stage failed, Compile has already printed the reason, so only a genuine link
        // failure is reported here.
        if (compiled) std::fprintf(stderr, "fixed-function program rejected: %s\n", reason.c_str());
        return result;
    }
    result.program = program;
    // A uniform this variant does not use has location -1, and GL silently ignores uploads to -1,
    // so callers need not know which ones survived.
    result.worldView = glGetUniformLocation(program, "uWorldView");
    result.normalMatrix = glGetUniformLocation(program, "uNormalMatrix");
    result.projection = glGetUniformLocation(program, "uProjection");
    result.viewport = glGetUniformLocation(program, "uViewport");
    result.material = glGetUniformLocation(program, "uMaterial");
    result.power = glGetUniformLocation(program, "uPower");
    result.ambient = glGetUniformLocation(program, "uAmbient");
    result.lightDiffuse = glGetUniformLocation(program, "uLightDiffuse");
    result.lightSpecular = glGetUniformLocation(program, "uLightSpecular");
    result.lightAmbient = glGetUniformLocation(program, "uLightAmbient");
    result.lightPosition = glGetUniformLocation(program, "uLightPosition");
    result.lightDirection = glGetUniformLocation(program, "uLightDirection");
    result.lightAttenuation = glGetUniformLocation(program, "uLightAttenuation");
    result.lightSpot = glGetUniformLocation(program, "uLightSpot");
    result.textureFactor = glGetUniformLocation(program, "uTextureFactor");
    result.alphaRef = glGetUniformLocation(program, "uAlphaRef");
    // Samplers are fixed to their units once.
    glUseProgram(program);
    GLint texture = glGetUniformLocation(program, "uTexture");
    if (texture >= 0) glUniform1i(texture, 0);
    GLint palette = glGetUniformLocation(program, "uPalette");
    if (palette >= 0) glUniform1i(palette, kPaletteUnit);
    return result;
}

} // namespace d3d9
