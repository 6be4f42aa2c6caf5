// What a .x file holds once read: the frame tree, the meshes ready to become D3DX meshes (one
// vertex per distinct position and normal, triangles with their attribute ids, materials, effect
// instances, bones) and the animation sets with their keys as the file gives them.
#pragma once

#include "platform/d3dx9/d3dx9math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace d3dx
{

inline constexpr std::uint32_t NoIndex = 0xFFFFFFFF;

struct Material
{
    D3DCOLORVALUE diffuse{1, 1, 1, 1};
    float power = 0;
    D3DCOLORVALUE specular{0, 0, 0, 1};
    D3DCOLORVALUE emissive{0, 0, 0, 1};
    bool hasTexture = false;
    std::string textureFilename;
};

enum class EffectParameterType : std::uint8_t
{
    String,
    Floats,
    Dword
};

struct EffectParameter
{
    std::string name;
    EffectParameterType type = EffectParameterType::Dword;
    std::string stringValue;
    std::vector<float> floats;
    std::uint32_t dword = 0;
};

struct EffectInstance
{
    std::string effectFilename;
    std::vector<EffectParameter> parameters;
};

// One bone of a skinned mesh: the frame it follows, the vertices of the built mesh it moves with
// their weights, and the matrix from mesh space into the bone's space.
struct Bone
{
    std::string frameName;
    std::vector<std::uint32_t> vertices;
    std::vector<float> weights;
    D3DXMATRIX offset;
};

struct Mesh
{
    std::string name;
    bool hasNormals = false;
    bool hasTexcoords = false;
    bool hasColors = false;
    // One entry per built vertex; normals, texcoords and colors are empty when absent.
    std::vector<D3DXVECTOR3> positions;
    std::vector<D3DXVECTOR3> normals;
    std::vector<D3DXVECTOR2> texcoords;
    std::vector<std::uint32_t> colors;
    // The file vertex each built vertex comes from.
    std::vector<std::uint32_t> sourceVertices;
    // Three per triangle, and one attribute id per triangle.
    std::vector<std::uint32_t> indices;
    std::vector<std::uint32_t> attributes;
    // At least one material; effects has one entry per material (empty when it has none).
    std::vector<Material> materials;
    std::vector<EffectInstance> effects;
    std::vector<Bone> bones;
    std::uint32_t maxSkinWeightsPerVertex = 0;
    std::uint32_t maxSkinWeightsPerFace = 0;

    std::uint32_t VertexCount() const { return static_cast<std::uint32_t>(positions.size()); }
    std::uint32_t FaceCount() const { return static_cast<std::uint32_t>(attributes.size()); }
};

struct Frame
{
    std::string name;
    D3DXMATRIX transform;
    std::uint32_t parent = NoIndex;
    std::uint32_t firstChild = NoIndex;
    std::uint32_t nextSibling = NoIndex;
    // Indices into Model::meshes, in file order.
    std::vector<std::uint32_t> meshes;
};

struct VectorKey
{
    std::uint32_t time = 0;
    D3DXVECTOR3 value;
};

// The quaternion as stored: the file's (w, x, y, z). The frame's rotation matrix is
// D3DXMatrixRotationQuaternion of its conjugate (see the hierarchy loader).
struct RotationKey
{
    std::uint32_t time = 0;
    D3DXQUATERNION value;
};

struct Animation
{
    std::string frameName;
    std::vector<VectorKey> scaleKeys;
    std::vector<RotationKey> rotationKeys;
    std::vector<VectorKey> translationKeys;
    bool closed = true;
    std::uint32_t positionQuality = 0;
};

struct AnimationSet
{
    std::string name;
    std::uint32_t ticksPerSecond = 4800;
    std::vector<Animation> animations;
};

struct Template
{
    std::string name;
    GUID guid{};
};

struct Model
{
    // Frames in file order (parents before children); the roots are linked as siblings from
    // frames[0].
    std::vector<Frame> frames;
    std::vector<Mesh> meshes;
    std::vector<AnimationSet> animationSets;
    std::vector<Template> templates;

    std::uint32_t RootFrame() const { return frames.empty() ? NoIndex : 0; }
};

} // namespace d3dx
