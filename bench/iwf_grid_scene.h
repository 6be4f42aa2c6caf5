// Generated IWF scenes for the benchmarks: meshes of grid surfaces, each surface a strip of
// quads with normals and texture coordinates, its material one of the file's plain materials.
#pragma once

#include "iwf/iwf_writer.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace bench
{

struct GridScene
{
    int meshCount = 500;
    int surfacesPerMesh = 4;
    int quadsPerSurface = 250;
    int gridSide = 17; // vertices per row of a surface
    int materialCount = 200;
};

inline iwf_writer::Surface GridSurface(const GridScene& shape, int mesh, int surface, int material)
{
    iwf_writer::Surface s;
    s.components = 0x20;
    s.layerCount = 1;
    s.materialIndices = {int16_t(material)};
    s.vertexComponents = 0x45;
    const int side = shape.gridSide;
    const int rows = shape.quadsPerSurface / (side - 1) + 1;
    for (int z = 0; z <= rows; ++z)
        for (int x = 0; x < side; ++x)
        {
            iwf_writer::Vertex v;
            v.position[0] = float(x + mesh % 20 * 20);
            v.position[1] = std::sin(float(x * z + surface));
            v.position[2] = float(z + surface * 20 + mesh / 20 * 100);
            v.normal[1] = 1;
            v.texCoords = {float(x) / side, float(z) / side};
            s.vertices.push_back(v);
        }
    for (int q = 0; q < shape.quadsPerSurface; ++q)
    {
        const uint32_t z = uint32_t(q / (side - 1)), x = uint32_t(q % (side - 1));
        const uint32_t a = z * side + x, b = a + 1, c = a + side, d = c + 1;
        s.indices.insert(s.indices.end(), {a, c, b, b, c, d});
    }
    return s;
}

// Writes the scene to `path`; false when it cannot be written.
inline bool WriteGridScene(const std::string& path, const GridScene& shape = {})
{
    iwf_writer::File file;
    std::vector<iwf_writer::Material> materials(shape.materialCount);
    for (int i = 0; i < shape.materialCount; ++i)
        materials[i].diffuse[0] = float(i) / shape.materialCount;
    file.Add(iwf_writer::MaterialsChunk(materials));
    for (int m = 0; m < shape.meshCount; ++m)
    {
        iwf_writer::Mesh mesh;
        for (int s = 0; s < shape.surfacesPerMesh; ++s)
            mesh.surfaces.push_back(
                GridSurface(shape, m, s, (m * shape.surfacesPerMesh + s) % shape.materialCount));
        file.Add(iwf_writer::MeshChunk(mesh));
    }
    return file.Save(path);
}

} // namespace bench
