// The fixed-function pipeline as GLSL: a program is generated from the part of the device state
// that changes the code (the key) and kept in a cache by that key; everything else is uniforms.
// Internal to the Direct3D layer (platform/d3d9).
#pragma once

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace d3d9
{

inline constexpr int kMaxLights = 8;
inline constexpr int kPaletteSize = 256;
// Texels per palette entry: four rows of the world-view matrix, then four of the normal matrix.
inline constexpr int kPaletteTexels = 8;
// Texture units: stage 0's texture, and the blend-matrix palette.
inline constexpr GLint kPaletteUnit = 1;

// Vertex attribute locations.
enum Attribute : GLuint
{
    kAttribPosition = 0,
    kAttribWeights = 1,
    kAttribIndices = 2,
    kAttribNormal = 3,
    kAttribDiffuse = 4,
    kAttribSpecular = 5,
    kAttribTexCoord = 6,
};

// Material colour sources after the vertex format is taken into account.
enum ColorSource : std::uint8_t
{
    kSourceMaterial = 0,
    kSourceDiffuse = 1,
    kSourceSpecular = 2,
};

struct ProgramKey
{
    std::uint8_t transformed = 0; // XYZRHW vertices
    std::uint8_t hasNormal = 0;
    std::uint8_t hasDiffuse = 0;
    std::uint8_t hasSpecular = 0;
    std::uint8_t texCoordSize = 0;  // of the set stage 0 reads; 0 for none
    std::uint8_t blendMatrices = 1; // 1 to 4 matrices
    std::uint8_t vertexWeights = 0; // float weights the vertex carries
    std::uint8_t indexed = 0;       // matrices chosen from the palette by the vertex's indices
    std::uint8_t lighting = 0;
    std::uint8_t lightCount = 0;
    std::uint8_t lightTypes[kMaxLights] = {};
    std::uint8_t specularEnable = 0;
    std::uint8_t localViewer = 0;
    std::uint8_t normalizeNormals = 0;
    std::uint8_t diffuseSource = kSourceMaterial;
    std::uint8_t ambientSource = kSourceMaterial;
    std::uint8_t specularSource = kSourceMaterial;
    std::uint8_t emissiveSource = kSourceMaterial;
    std::uint8_t textured = 0;
    std::uint8_t colorOp = 0;
    std::uint8_t colorArg1 = 0;
    std::uint8_t colorArg2 = 0;
    std::uint8_t alphaOp = 0;
    std::uint8_t alphaArg1 = 0;
    std::uint8_t alphaArg2 = 0;
    std::uint8_t alphaFunc = 0; // 0 with the alpha test off
    std::uint8_t flat = 0;

    bool operator==(const ProgramKey& other) const
    {
        return std::memcmp(this, &other, sizeof(ProgramKey)) == 0;
    }
};

struct ProgramKeyHash
{
    std::size_t operator()(const ProgramKey& key) const
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&key);
        std::size_t hash = 1469598103934665603ull;
        for (std::size_t i = 0; i < sizeof(ProgramKey); ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        return hash;
    }
};

struct FfpProgram
{
    GLuint program = 0;
    GLint worldView = -1;    // mat4[4]
    GLint normalMatrix = -1; // mat4[4]
    GLint projection = -1;
    GLint viewport = -1;
    GLint material = -1; // vec4[4]: diffuse, ambient, specular, emissive
    GLint power = -1;
    GLint ambient = -1;
    GLint lightDiffuse = -1;
    GLint lightSpecular = -1;
    GLint lightAmbient = -1;
    GLint lightPosition = -1;
    GLint lightDirection = -1;
    GLint lightAttenuation = -1;
    GLint lightSpot = -1;
    GLint textureFactor = -1;
    GLint alphaRef = -1;
    // Serials of the device state last uploaded to this program.
    std::uint64_t transformSerial = ~0ull;
    std::uint64_t projectionSerial = ~0ull;
    std::uint64_t viewportSerial = ~0ull;
    std::uint64_t materialSerial = ~0ull;
    std::uint64_t lightSerial = ~0ull;
    std::uint64_t miscSerial = ~0ull;
};

// The generated sources, exposed for tests of the generator.
std::string VertexShaderSource(const ProgramKey& key);
std::string FragmentShaderSource(const ProgramKey& key);

// Compiles and links the program of a key; program 0 when GL refuses it (the log goes to stderr).
FfpProgram BuildProgram(const ProgramKey& key);

} // namespace d3d9
