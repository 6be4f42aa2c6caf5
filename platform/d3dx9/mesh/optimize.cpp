// Face and vertex reordering: attribute sort, vertex-cache order per attribute, fetch order.
#include "platform/d3dx9/mesh/mesh_internal.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cstring>

namespace d3dx
{

void VertexCacheFaceOrder(const uint32_t* indices, UINT faceCount, UINT vertexCount,
                          std::vector<uint32_t>& order)
{
    order.clear();
    if (faceCount == 0) return;
    std::vector<uint32_t> optimized(size_t(faceCount) * 3);
    meshopt_optimizeVertexCache(optimized.data(), indices, optimized.size(), vertexCount);

    // find each emitted triangle among the input faces, keyed by its smallest corner
    auto rotated = [](const uint32_t* t, uint32_t out[3])
    {
        int first = (t[1] < t[0] && t[1] <= t[2]) ? 1 : (t[2] < t[0] && t[2] < t[1]) ? 2 : 0;
        for (int k = 0; k < 3; ++k)
            out[k] = t[(first + k) % 3];
    };
    std::vector<uint32_t> start(size_t(vertexCount) + 1, 0);
    std::vector<uint32_t> keys(size_t(faceCount) * 3);
    for (UINT f = 0; f < faceCount; ++f)
    {
        rotated(indices + size_t(f) * 3, &keys[size_t(f) * 3]);
        ++start[keys[size_t(f) * 3] + 1];
    }
    for (UINT v = 0; v < vertexCount; ++v)
        start[v + 1] += start[v];
    std::vector<uint32_t> facesOf(faceCount);
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (UINT f = 0; f < faceCount; ++f)
            facesOf[fill[keys[size_t(f) * 3]]++] = f;
    }
    std::vector<char> used(faceCount, 0);
    order.reserve(faceCount);
    for (UINT t = 0; t < faceCount; ++t)
    {
        uint32_t key[3];
        rotated(&optimized[size_t(t) * 3], key);
        for (uint32_t i = start[key[0]]; i < start[key[0] + 1]; ++i)
        {
            uint32_t f = facesOf[i];
            if (!used[f] && keys[size_t(f) * 3 + 1] == key[1] && keys[size_t(f) * 3 + 2] == key[2])
            {
                used[f] = 1;
                order.push_back(f);
                break;
            }
        }
    }
    // anything not matched keeps its place after the rest
    if (order.size() < faceCount)
        for (UINT f = 0; f < faceCount; ++f)
            if (!used[f]) order.push_back(f);
}

void OptimizeArrays(MeshArrays& arrays, DWORD flags, std::vector<uint32_t>& faceOrder,
                    std::vector<uint32_t>& vertexOrder, std::vector<D3DXATTRIBUTERANGE>& table)
{
    const UINT faces = arrays.faceCount;
    const UINT vertices = arrays.vertexCount;
    const bool cache = (flags & (D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER)) != 0;
    const bool sort = cache || (flags & D3DXMESHOPT_ATTRSORT);
    const bool compact = sort || (flags & D3DXMESHOPT_COMPACT);
    const bool keepVertices = (flags & D3DXMESHOPT_IGNOREVERTS) != 0;

    // attribute sort, stable so that equal ids keep their order: a counting sort over the ids
    faceOrder.resize(faces);
    for (UINT f = 0; f < faces; ++f)
        faceOrder[f] = f;
    const DWORD* attributes = arrays.attributes.data();
    if (sort && !std::is_sorted(arrays.attributes.begin(), arrays.attributes.end()))
    {
        std::vector<DWORD> ids(arrays.attributes);
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        std::vector<uint32_t> slotOf(faces), start(ids.size() + 1, 0);
        for (UINT f = 0; f < faces; ++f)
        {
            slotOf[f] =
                uint32_t(std::lower_bound(ids.begin(), ids.end(), attributes[f]) - ids.begin());
            ++start[slotOf[f] + 1];
        }
        for (size_t i = 0; i < ids.size(); ++i)
            start[i + 1] += start[i];
        for (UINT f = 0; f < faces; ++f)
            faceOrder[start[slotOf[f]]++] = f;
    }

    // vertex-cache order within each attribute, on the vertices that attribute uses
    if (cache)
    {
        std::vector<uint32_t> localOf(vertices, 0xFFFFFFFF);
        std::vector<uint32_t> globalOf, local, order, segment;
        UINT first = 0;
        while (first < faces)
        {
            UINT last = first;
            while (last < faces && attributes[faceOrder[last]] == attributes[faceOrder[first]])
                ++last;
            local.clear();
            globalOf.clear();
            for (UINT f = first; f < last; ++f)
                for (int k = 0; k < 3; ++k)
                {
                    uint32_t index = arrays.indices[size_t(faceOrder[f]) * 3 + k];
                    if (localOf[index] == 0xFFFFFFFF)
                    {
                        localOf[index] = uint32_t(globalOf.size());
                        globalOf.push_back(index);
                    }
                    local.push_back(localOf[index]);
                }
            VertexCacheFaceOrder(local.data(), last - first, UINT(globalOf.size()), order);
            segment.assign(faceOrder.begin() + first, faceOrder.begin() + last);
            for (UINT i = 0; i < order.size(); ++i)
                faceOrder[first + i] = segment[order[i]];
            for (uint32_t index : globalOf)
                localOf[index] = 0xFFFFFFFF;
            first = last;
        }
    }

    // faces and their attributes in the new order
    std::vector<uint32_t> indices(size_t(faces) * 3);
    std::vector<DWORD> sortedAttributes(faces);
    for (UINT f = 0; f < faces; ++f)
    {
        std::memcpy(&indices[size_t(f) * 3], &arrays.indices[size_t(faceOrder[f]) * 3], 12);
        sortedAttributes[f] = attributes[faceOrder[f]];
    }

    // vertices in order of first use; unused ones dropped when compacting, else kept last
    vertexOrder.clear();
    if (keepVertices || !(compact || cache))
    {
        vertexOrder.resize(vertices);
        for (UINT v = 0; v < vertices; ++v)
            vertexOrder[v] = v;
    }
    else
    {
        std::vector<uint32_t> newIndex(vertices, 0xFFFFFFFF);
        if (cache)
            meshopt_optimizeVertexFetchRemap(newIndex.data(), indices.data(), indices.size(),
                                             vertices);
        else
        {
            uint32_t next = 0;
            for (uint32_t index : indices)
                if (newIndex[index] == 0xFFFFFFFF) newIndex[index] = 0;
            for (UINT v = 0; v < vertices; ++v)
                if (newIndex[v] == 0) newIndex[v] = next++;
        }
        uint32_t used = 0;
        for (UINT v = 0; v < vertices; ++v)
            if (newIndex[v] != 0xFFFFFFFF) ++used;
        vertexOrder.assign(used, 0);
        for (UINT v = 0; v < vertices; ++v)
            if (newIndex[v] != 0xFFFFFFFF) vertexOrder[newIndex[v]] = v;
        if (!compact)
            for (UINT v = 0; v < vertices; ++v)
                if (newIndex[v] == 0xFFFFFFFF)
                {
                    newIndex[v] = uint32_t(vertexOrder.size());
                    vertexOrder.push_back(v);
                }
        for (uint32_t& index : indices)
            index = newIndex[index];
    }
    std::vector<BYTE> reordered(vertexOrder.size() * arrays.stride);
    for (size_t v = 0; v < vertexOrder.size(); ++v)
        std::memcpy(reordered.data() + v * arrays.stride,
                    arrays.vertices.data() + size_t(vertexOrder[v]) * arrays.stride, arrays.stride);

    arrays.vertices = std::move(reordered);
    arrays.vertexCount = UINT(vertexOrder.size());
    arrays.indices = std::move(indices);
    arrays.attributes = std::move(sortedAttributes);
    table = AttributeRuns(arrays.attributes.data(), arrays.indices.data(), faces);
}

} // namespace d3dx
