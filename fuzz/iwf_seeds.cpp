// morlith-iwf-seeds DIR: writes small valid IWF files covering every chunk type, both index
// widths, several vertex layouts and groups, as a starting corpus for the IWF fuzzer.

#include <cstdio>
#include <string>

#include "iwf/iwf_writer.h"

using namespace iwf_writer;

namespace
{
// Builds one triangle whose index flags, vertex components and texture coordinate set sizes come
// from the caller; the rest is the same for every surface.
Surface SmallSurface(uint8_t indexFlags, uint32_t vertexComponents, std::vector<uint8_t> sizes)
{
    Surface s;
    s.components = 0x1FF;
    s.blockBytes = {1, 2};
    s.layerCount = 2;
    s.textureIndices = {0, 1};
    s.customData = {7};
    s.vertexComponents = vertexComponents;
    s.texCoordSetSizes = sizes;
    for (int i = 0; i < 3; ++i)
    {
        Vertex v;
        // Vertex 0 gets its 1 in x, vertex 1 in y and vertex 2 in z.
        v.position[i] = 1;
        v.texCoords = {0.5f, 0.25f, 1, 2, 3, 4, 5, 6};
        s.vertices.push_back(v);
    }
    s.indexFlags = indexFlags;
    s.indices = {0, 1, 2};
    return s;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: morlith-iwf-seeds DIR\n");
        return 2;
    }
    std::string dir = argv[1];

    Mesh mesh;
    mesh.name = "mesh";
    mesh.components = 0x0F;
    mesh.customData = {1, 2, 3};
    // The surfaces differ in their texture coordinate sets: none, three with a zero-sized one in
    // the middle, and five of sizes 1 to 5.
    mesh.surfaces = {SmallSurface(9, 0x45, {}), SmallSurface(10, 0xFF, {2, 0, 3}),
                     SmallSurface(9, 0xC1, {1, 2, 3, 4, 5})};
    // A copy, so mesh keeps its own setting and the two files hold the same surfaces in both
    // vertex arrangements.
    Mesh flatMesh = mesh;
    flatMesh.verticesUnderMesh = true;
    Material material;
    material.name = "m";
    Texture texture;
    texture.name = "t.png";
    texture.data = {1, 2};
    Entity entity;
    entity.typeId = 16;
    entity.name = "light";
    entity.authorId = "GILES";
    entity.data = {0, 1, 2, 3};

    File all;
    all.Add(MaterialsChunk({material, material}));
    all.Add(TexturesChunk({texture}));
    all.Add(MeshChunk(mesh));
    all.Add(EntityChunk(entity));

    File grouped;
    // Must stay a reference, since children added to a copy would not reach the chunk that grouped
    // saves.
    Chunk& group = grouped.Add(GroupChunk("g"));
    group.AddChild(MeshChunk(flatMesh));
    group.AddChild(GroupChunk("inner")).AddChild(EntityChunk(entity));

    // No chunk is added, which gives the fuzzer a file without content to start from.
    File empty;
    const std::pair<const char*, const File*> seeds[] = {
        {"all.iwf", &all}, {"grouped.iwf", &grouped}, {"empty.iwf", &empty}};
    for (const auto& [name, file] : seeds)
    {
        // The first failure stops the run with 1, and seeds already saved stay in place.
        if (!file->Save(dir + "/" + name))
        {
            std::fprintf(stderr, "morlith-iwf-seeds: cannot write %s/%s\n", dir.c_str(), name);
            return 1;
        }
    }
    return 0;
}
