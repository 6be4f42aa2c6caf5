// Vertex normals from area-weighted face normals, summed over the vertices of one point.
#include "platform/d3dx9/mesh/mesh_internal.h"

#include <cmath>
#include <cstring>

// Reads the mesh into arrays, adds the cross product of each face to the sums of its three corner
// points, then writes the normalised sums back under a vertex lock. A format without a normal is
// refused before anything is read.
HRESULT D3DXComputeNormals(ID3DXBaseMesh* mesh, const DWORD* adjacency)
{
    using namespace d3dx;
    if (!mesh) return D3DERR_INVALIDCALL;
    const FvfLayout layout = DescribeFvf(mesh->GetFVF());
    if (layout.normalOffset < 0) return D3DERR_INVALIDCALL;
    MeshArrays arrays;
    HRESULT hr = ReadMeshArrays(mesh, arrays);
    if (FAILED(hr)) return hr;

    // Vertices split at one point, say for differing texture coordinates, name the same
    // representative, so they share one sum and get the same normal. Without adjacency only equal
    // positions join (tolerance 0).
    std::vector<uint32_t> reps =
        adjacency
            ? PointRepsFromAdjacency(arrays.indices.data(), arrays.faceCount,
                                     arrays.vertices.data(), arrays.stride, arrays.vertexCount,
                                     adjacency)
            : PointRepsByPosition(arrays.vertices.data(), arrays.stride, arrays.vertexCount, 0.0f);

    // the cross product of two edges is the face normal scaled by twice its area
    std::vector<float> sums(size_t(arrays.vertexCount) * 3, 0.0f);
    for (UINT f = 0; f < arrays.faceCount; ++f)
    {
        const uint32_t* corner = &arrays.indices[size_t(f) * 3];
        const float* a = PositionOf(arrays.vertices.data(), arrays.stride, corner[0]);
        const float* b = PositionOf(arrays.vertices.data(), arrays.stride, corner[1]);
        const float* c = PositionOf(arrays.vertices.data(), arrays.stride, corner[2]);
        float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // For a = (0,0,0), b = (2,0,0), c = (0,1,0) this gives (0,0,2), twice the area of 1. Left
        // unscaled, it makes larger faces weigh more.
        float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                      u[0] * v[1] - u[1] * v[0]};
        for (int k = 0; k < 3; ++k)
            for (int axis = 0; axis < 3; ++axis)
                sums[size_t(reps[corner[k]]) * 3 + axis] += n[axis];
    }

    void* data = nullptr;
    hr = mesh->LockVertexBuffer(0, &data);
    if (FAILED(hr)) return hr;
    BYTE* vertices = static_cast<BYTE*>(data);
    for (UINT v = 0; v < arrays.vertexCount; ++v)
    {
        const float* sum = &sums[size_t(reps[v]) * 3];
        float length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
        float normal[3] = {0, 0, 0};
        // A point no face uses, or whose faces cancel out, keeps a zero normal; dividing by its
        // length would not give a number.
        if (length > 0)
            for (int axis = 0; axis < 3; ++axis)
                normal[axis] = sum[axis] / length;
        std::memcpy(vertices + size_t(v) * arrays.stride + layout.normalOffset, normal, 12);
    }
    return mesh->UnlockVertexBuffer();
}
