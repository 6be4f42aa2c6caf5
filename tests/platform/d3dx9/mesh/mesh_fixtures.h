// Small meshes built from arrays for the mesh tests: grids, cubes, a sphere, quads.
#pragma once

#include "platform/d3dx9/d3dx9mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace mesh_fixtures
{

struct Vertex
{
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    float u = 0, v = 0;
};
inline constexpr DWORD kVertexFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

struct Arrays
{
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<DWORD> attributes;
};

// A mesh with the arrays' contents; 32-bit indices when asked.
inline ID3DXMesh* Build(IDirect3DDevice9* device, const Arrays& arrays,
                        DWORD options = D3DXMESH_MANAGED | D3DXMESH_32BIT)
{
    ID3DXMesh* mesh = nullptr;
    if (FAILED(D3DXCreateMeshFVF(DWORD(arrays.attributes.size()), DWORD(arrays.vertices.size()),
                                 options, kVertexFvf, device, &mesh)))
        return nullptr;
    void* data = nullptr;
    mesh->LockVertexBuffer(0, &data);
    std::memcpy(data, arrays.vertices.data(), arrays.vertices.size() * sizeof(Vertex));
    mesh->UnlockVertexBuffer();
    mesh->LockIndexBuffer(0, &data);
    if (options & D3DXMESH_32BIT)
        std::memcpy(data, arrays.indices.data(), arrays.indices.size() * 4);
    else
        for (size_t i = 0; i < arrays.indices.size(); ++i)
            static_cast<uint16_t*>(data)[i] = uint16_t(arrays.indices[i]);
    mesh->UnlockIndexBuffer();
    DWORD* attributes = nullptr;
    mesh->LockAttributeBuffer(0, &attributes);
    std::copy(arrays.attributes.begin(), arrays.attributes.end(), attributes);
    mesh->UnlockAttributeBuffer();
    return mesh;
}

// An n x n grid of quads in the z = 0 plane, two triangles each, attribute 0.
inline Arrays Grid(int n)
{
    Arrays grid;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            grid.vertices.push_back(
                {float(x), float(y), 0, 0, 0, -1, float(x) / float(n), float(y) / float(n)});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            grid.indices.insert(grid.indices.end(), {a, c, b, b, c, d});
            grid.attributes.insert(grid.attributes.end(), {0, 0});
        }
    return grid;
}

// A quad and the same quad reversed on the same vertices (two faces back to back per triangle).
inline Arrays TwoSidedQuad()
{
    Arrays quad = Grid(1);
    quad.indices.insert(quad.indices.end(), {0, 1, 2, 1, 3, 2});
    quad.attributes.insert(quad.attributes.end(), {0, 0});
    return quad;
}

// A unit cube around the origin with four vertices per side (24), each side's UVs its own
// corner coordinates, facing outward (clockwise seen from outside).
inline Arrays SplitCube()
{
    Arrays cube;
    const int axes[6][3] = {{0, 1, 2}, {0, 1, 2}, {1, 2, 0}, {1, 2, 0}, {2, 0, 1}, {2, 0, 1}};
    for (int side = 0; side < 6; ++side)
    {
        float sign = (side % 2) ? 1.0f : -1.0f;
        const int* axis = axes[side];
        uint32_t first = uint32_t(cube.vertices.size());
        for (int corner = 0; corner < 4; ++corner)
        {
            float p[3];
            float s = (corner & 1) ? 0.5f : -0.5f, t = (corner & 2) ? 0.5f : -0.5f;
            p[axis[0]] = s;
            p[axis[1]] = t;
            p[axis[2]] = 0.5f * sign;
            float n[3] = {0, 0, 0};
            n[axis[2]] = sign;
            cube.vertices.push_back({p[0], p[1], p[2], n[0], n[1], n[2], s + 0.5f, t + 0.5f});
        }
        if (sign > 0)
            cube.indices.insert(cube.indices.end(),
                                {first, first + 1, first + 2, first + 2, first + 1, first + 3});
        else
            cube.indices.insert(cube.indices.end(),
                                {first, first + 2, first + 1, first + 1, first + 2, first + 3});
        cube.attributes.insert(cube.attributes.end(), {0, 0});
    }
    return cube;
}

// A closed sphere of radius 1 with one vertex per point (poles shared); faces of the upper
// half have attribute 0, those of the lower half attribute 1.
inline Arrays Sphere(int rings, int segments)
{
    Arrays sphere;
    sphere.vertices.push_back({0, 1, 0, 0, 1, 0, 0, 0});
    for (int r = 1; r < rings; ++r)
    {
        float theta = 3.14159265f * float(r) / float(rings);
        for (int s = 0; s < segments; ++s)
        {
            float phi = 2 * 3.14159265f * float(s) / float(segments);
            float x = std::sin(theta) * std::cos(phi), y = std::cos(theta),
                  z = std::sin(theta) * std::sin(phi);
            if (2 * r == rings) y = 0;
            sphere.vertices.push_back({x, y, z, x, y, z, 0, 0});
        }
    }
    const uint32_t bottom = uint32_t(sphere.vertices.size());
    sphere.vertices.push_back({0, -1, 0, 0, -1, 0, 0, 0});
    auto at = [&](int r, int s) { return uint32_t(1 + (r - 1) * segments + (s % segments)); };
    auto add = [&](uint32_t a, uint32_t b, uint32_t c, DWORD attribute)
    {
        sphere.indices.insert(sphere.indices.end(), {a, b, c});
        sphere.attributes.push_back(attribute);
    };
    for (int s = 0; s < segments; ++s)
        add(0, at(1, s + 1), at(1, s), 0);
    for (int r = 1; r < rings - 1; ++r)
        for (int s = 0; s < segments; ++s)
        {
            DWORD attribute = (2 * r < rings) ? 0 : 1;
            add(at(r, s), at(r, s + 1), at(r + 1, s), attribute);
            add(at(r, s + 1), at(r + 1, s + 1), at(r + 1, s), attribute);
        }
    for (int s = 0; s < segments; ++s)
        add(bottom, at(rings - 1, s), at(rings - 1, s + 1), 1);
    return sphere;
}

// One triangle as a face of three corner positions (x, y, z each) and its attribute id,
// rotated so that the smallest corner comes first, for comparing sets of triangles.
using Triangle = std::array<float, 10>;

inline std::vector<Triangle> Triangles(ID3DXBaseMesh* mesh, const DWORD* attributes)
{
    std::vector<Triangle> triangles;
    void* vertexData = nullptr;
    void* indexData = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertexData);
    mesh->LockIndexBuffer(D3DLOCK_READONLY, &indexData);
    const BYTE* vertices = static_cast<const BYTE*>(vertexData);
    const UINT stride = mesh->GetNumBytesPerVertex();
    const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    for (DWORD f = 0; f < mesh->GetNumFaces(); ++f)
    {
        std::array<std::array<float, 3>, 3> corner;
        for (int k = 0; k < 3; ++k)
        {
            uint32_t index = wide ? static_cast<const uint32_t*>(indexData)[f * 3 + k]
                                  : static_cast<const uint16_t*>(indexData)[f * 3 + k];
            std::memcpy(corner[k].data(), vertices + size_t(index) * stride, 12);
        }
        int first = int(std::min_element(corner.begin(), corner.end()) - corner.begin());
        Triangle t{};
        for (int k = 0; k < 3; ++k)
            std::copy(corner[(first + k) % 3].begin(), corner[(first + k) % 3].end(),
                      t.begin() + k * 3);
        t[9] = attributes ? float(attributes[f]) : 0.0f;
        triangles.push_back(t);
    }
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

inline std::vector<Triangle> Triangles(ID3DXMesh* mesh)
{
    DWORD* attributes = nullptr;
    mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes);
    std::vector<Triangle> triangles = Triangles(static_cast<ID3DXBaseMesh*>(mesh), attributes);
    mesh->UnlockAttributeBuffer();
    return triangles;
}

} // namespace mesh_fixtures
