// morlith-scene-seeds DIR: writes small valid IWF scenes for fuzz-scene-iwf, each naming the
// texture "t.bmp" and the model "m.x" that the fuzzer keeps beside the file: textured and
// untextured surfaces of every primitive kind, two-sided surfaces, lights, a sky box and
// references.

#include <array>
#include <cstdio>
#include <string>

#include "iwf/iwf_writer.h"

using namespace iwf_writer;

namespace
{
// A surface of four corners at z of the primitive kind (4 strip, 8 list, 16 fan), indexed or not.
Surface Quad(float z, uint8_t kind, bool indexed, int16_t material, int16_t texture)
{
    Surface s;
    s.components = 0x30;
    s.layerCount = 1;
    s.materialIndices = {material};
    s.textureIndices = {texture};
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (const auto& c : corners)
    {
        Vertex v;
        v.position[0] = c[0], v.position[1] = c[1], v.position[2] = z;
        v.normal[2] = -1;
        v.texCoords = {c[0], 1 - c[1]};
        s.vertices.push_back(v);
    }
    s.vertexComponents = 0x45;
    s.texCoordSetSizes = {2};
    s.vertexFlags = kind;
    if (indexed)
    {
        s.indices =
            kind == 8 ? std::vector<uint32_t>{0, 1, 2, 0, 2, 3} : std::vector<uint32_t>{0, 1, 2, 3};
        s.indexFlags = uint8_t(kind | 1);
        s.indexFormat = 1;
    }
    return s;
}

Entity Light(int32_t type, float y)
{
    LightRecord record;
    record.type = type;
    record.range = 100;
    record.falloff = 1;
    record.attenuation0 = 1;
    record.theta = 0.5f;
    record.phi = 1;
    Entity light = LightEntity("Light", record);
    light.matrix[13] = y;
    return light;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: morlith-scene-seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];

    Material red;
    red.name = "red";
    red.diffuse[1] = red.diffuse[2] = 0;
    Texture texture;
    texture.name = "t.bmp";
    Mesh mesh;
    mesh.name = "walls";
    mesh.surfaces = {Quad(0, 8, true, 0, 0), Quad(1, 4, true, -1, 0), Quad(2, 16, false, 0, -1),
                     Quad(3, 8, false, -1, -1)};
    mesh.surfaces[1].styleFlags = 8; // two-sided
    mesh.surfaces[1].components |= 0x08;

    File lit;
    lit.Add(MaterialsChunk({red}));
    lit.Add(TexturesChunk({texture}));
    lit.Add(MeshChunk(mesh));
    for (int32_t type = 0; type < 4; ++type)
        lit.Add(EntityChunk(Light(type, float(type))));

    File world;
    world.Add(TexturesChunk({texture}));
    world.Add(MeshChunk(mesh));
    world.Add(EntityChunk(SkyBoxEntity({"t.bmp", "t.bmp", "t.bmp", "t.bmp", "t.bmp", "t.bmp"})));
    world.Add(EntityChunk(ReferenceEntity("First", "m.x")));
    world.Add(EntityChunk(ReferenceEntity("Second", "M.X")));

    // a reference to a missing file fails the load once the rest is built
    File missing = world;
    missing.Add(EntityChunk(ReferenceEntity("Missing", "none.x")));

    File grouped;
    Chunk& group = grouped.Add(GroupChunk("g"));
    group.AddChild(MeshChunk(mesh));
    group.AddChild(EntityChunk(ReferenceEntity("Inner", "m.x")));

    const std::pair<const char*, const File*> seeds[] = {{"lit.iwf", &lit},
                                                         {"world.iwf", &world},
                                                         {"grouped-world.iwf", &grouped},
                                                         {"missing-model.iwf", &missing}};
    for (const auto& [name, file] : seeds)
    {
        if (!file->Save(dir + "/" + name))
        {
            std::fprintf(stderr, "morlith-scene-seeds: cannot write %s/%s\n", dir.c_str(), name);
            return 1;
        }
    }
    return 0;
}
