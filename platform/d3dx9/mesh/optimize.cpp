// Face and vertex reordering: attribute sort, vertex-cache order per attribute, fetch order.
#include "platform/d3dx9/mesh/mesh_internal.h"

#include "platform/d3dx9/mesh/processing_threads.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cstring>

namespace d3dx
{

namespace
{

// A triangle's corners turned to start at its smallest one (the first of equal smallest ones).
void Rotated(const uint32_t* t, uint32_t out[3])
{
    const int first = (t[1] < t[0] && t[1] <= t[2]) ? 1 : (t[2] < t[0] && t[2] < t[1]) ? 2 : 0;
    for (int k = 0; k < 3; ++k)
        out[k] = t[(first + k) % 3];
}

} // namespace

void VertexCacheFaceOrder(const uint32_t* indices, UINT faceCount, UINT vertexCount,
                          std::vector<uint32_t>& order)
{
    order.clear();
    if (faceCount == 0) return;
    std::vector<uint32_t> optimized(size_t(faceCount) * 3);
    meshopt_optimizeVertexCache(optimized.data(), indices, optimized.size(), vertexCount);

    // find each emitted triangle among the input faces, keyed by its smallest corner
    std::vector<uint32_t> smallest(faceCount);
    ForBlocks(faceCount,
              [&](size_t, size_t first, size_t last)
              {
                  for (size_t f = first; f < last; ++f)
                  {
                      const uint32_t* t = indices + f * 3;
                      smallest[f] = std::min({t[0], t[1], t[2]});
                  }
              });
    std::vector<uint32_t> start(size_t(vertexCount) + 1, 0);
    for (UINT f = 0; f < faceCount; ++f)
        ++start[smallest[f] + 1];
    for (UINT v = 0; v < vertexCount; ++v)
        start[v + 1] += start[v];
    // beside each face of a bucket, its two corners after the smallest
    std::vector<uint32_t> facesOf(faceCount);
    std::vector<uint64_t> restOf(faceCount);
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (UINT f = 0; f < faceCount; ++f)
        {
            uint32_t corners[3];
            Rotated(indices + size_t(f) * 3, corners);
            const uint32_t slot = fill[smallest[f]]++;
            facesOf[slot] = f;
            restOf[slot] = uint64_t(corners[1]) << 32 | corners[2];
        }
    }
    std::vector<char> used(faceCount, 0);
    order.reserve(faceCount);
    for (UINT t = 0; t < faceCount; ++t)
    {
        uint32_t key[3];
        Rotated(&optimized[size_t(t) * 3], key);
        const uint64_t rest = uint64_t(key[1]) << 32 | key[2];
        for (uint32_t i = start[key[0]]; i < start[key[0] + 1]; ++i)
        {
            const uint32_t f = facesOf[i];
            if (restOf[i] != rest || used[f]) continue;
            used[f] = 1;
            order.push_back(f);
            break;
        }
    }
    // anything not matched keeps its place after the rest
    if (order.size() < faceCount)
        for (UINT f = 0; f < faceCount; ++f)
            if (!used[f]) order.push_back(f);
}

namespace
{

// The arrays' vertices become the source's (arrays.vertexCount of them) moved each to its new
// place (remap[old] = new, ~0u: dropped), and the indices are renamed; newCount vertices remain.
void RemapVertices(MeshArrays& arrays, const BYTE* source, const std::vector<uint32_t>& remap,
                   UINT newCount)
{
    std::vector<BYTE> moved(size_t(newCount) * arrays.stride);
    meshopt_remapVertexBuffer(moved.data(), source, arrays.vertexCount, arrays.stride,
                              remap.data());
    meshopt_remapIndexBuffer(arrays.indices.data(), arrays.indices.data(), arrays.indices.size(),
                             remap.data());
    arrays.vertices = std::move(moved);
    arrays.vertexCount = newCount;
}

// The faces stably sorted by attribute id: a counting sort over the ids.
void SortByAttribute(const std::vector<DWORD>& attributes, std::vector<uint32_t>& faceOrder)
{
    const UINT faces = UINT(attributes.size());
    faceOrder.resize(faces);
    for (UINT f = 0; f < faces; ++f)
        faceOrder[f] = f;
    if (std::is_sorted(attributes.begin(), attributes.end())) return;
    std::vector<DWORD> ids(attributes);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<uint32_t> slotOf(faces), start(ids.size() + 1, 0);
    for (UINT f = 0; f < faces; ++f)
    {
        slotOf[f] = uint32_t(std::lower_bound(ids.begin(), ids.end(), attributes[f]) - ids.begin());
        ++start[slotOf[f] + 1];
    }
    for (size_t i = 0; i < ids.size(); ++i)
        start[i + 1] += start[i];
    for (UINT f = 0; f < faces; ++f)
        faceOrder[start[slotOf[f]]++] = f;
}

// The count of vertices of faces [first, last) when these faces follow each other in the arrays
// and name their vertices in order of first use from 0 (their indices are then their own local
// numbering); 0 otherwise.
UINT InFirstUseOrder(const MeshArrays& arrays, const std::vector<uint32_t>& faceOrder, UINT first,
                     UINT last)
{
    uint32_t next = 0;
    for (UINT f = first; f < last; ++f)
    {
        if (faceOrder[f] != faceOrder[first] + (f - first)) return 0;
        for (int k = 0; k < 3; ++k)
        {
            const uint32_t index = arrays.indices[size_t(faceOrder[f]) * 3 + k];
            if (index > next) return 0;
            if (index == next) ++next;
        }
    }
    return next;
}

// What ordering one run needs besides the arrays: the local number of each vertex (all unset
// between runs) and the run's renumbered indices.
struct RunScratch
{
    std::vector<uint32_t> localOf, globalOf, local, order, segment;
};

// Vertex-cache order of the faces [first, last) of one attribute id, on the vertices the run
// uses, numbered in order of first use.
void OrderRunForVertexCache(const MeshArrays& arrays, UINT first, UINT last,
                            std::vector<uint32_t>& faceOrder, RunScratch& scratch)
{
    // the run's own indices where they already are its local numbering
    const uint32_t* runIndices = arrays.indices.data() + size_t(faceOrder[first]) * 3;
    UINT runVertices = InFirstUseOrder(arrays, faceOrder, first, last);
    if (runVertices == 0)
    {
        std::vector<uint32_t>& localOf = scratch.localOf;
        if (localOf.empty()) localOf.assign(arrays.vertexCount, 0xFFFFFFFF);
        scratch.local.clear();
        scratch.local.reserve(size_t(last - first) * 3);
        scratch.globalOf.clear();
        for (UINT f = first; f < last; ++f)
            for (int k = 0; k < 3; ++k)
            {
                uint32_t index = arrays.indices[size_t(faceOrder[f]) * 3 + k];
                if (localOf[index] == 0xFFFFFFFF)
                {
                    localOf[index] = uint32_t(scratch.globalOf.size());
                    scratch.globalOf.push_back(index);
                }
                scratch.local.push_back(localOf[index]);
            }
        for (uint32_t index : scratch.globalOf)
            localOf[index] = 0xFFFFFFFF;
        runIndices = scratch.local.data();
        runVertices = UINT(scratch.globalOf.size());
    }
    VertexCacheFaceOrder(runIndices, last - first, runVertices, scratch.order);
    scratch.segment.assign(faceOrder.begin() + first, faceOrder.begin() + last);
    for (UINT i = 0; i < scratch.order.size(); ++i)
        faceOrder[first + i] = scratch.segment[scratch.order[i]];
}

// Vertex-cache order within each run of one attribute id. Runs are independent: the large ones
// are ordered side by side, each with its own scratch.
void OrderRunsForVertexCache(const MeshArrays& arrays, std::vector<uint32_t>& faceOrder)
{
    constexpr UINT kLargeRun = 32768;
    const UINT faces = arrays.faceCount;
    const DWORD* attributes = arrays.attributes.data();
    std::vector<std::pair<UINT, UINT>> largeRuns;
    RunScratch scratch;
    UINT first = 0;
    while (first < faces)
    {
        UINT last = first;
        while (last < faces && attributes[faceOrder[last]] == attributes[faceOrder[first]])
            ++last;
        if (last - first >= kLargeRun)
            largeRuns.emplace_back(first, last);
        else
            OrderRunForVertexCache(arrays, first, last, faceOrder, scratch);
        first = last;
    }
    ForEachJob(largeRuns.size(),
               [&](size_t run)
               {
                   RunScratch own;
                   OrderRunForVertexCache(arrays, largeRuns[run].first, largeRuns[run].second,
                                          faceOrder, own);
               });
}

// Faces and their attributes moved to the new order.
void ReorderFaces(MeshArrays& arrays, const std::vector<uint32_t>& faceOrder)
{
    const UINT faces = arrays.faceCount;
    std::vector<uint32_t> indices(size_t(faces) * 3);
    std::vector<DWORD> attributes(faces);
    for (UINT f = 0; f < faces; ++f)
    {
        std::memcpy(&indices[size_t(f) * 3], &arrays.indices[size_t(faceOrder[f]) * 3], 12);
        attributes[f] = arrays.attributes[faceOrder[f]];
    }
    arrays.indices = std::move(indices);
    arrays.attributes = std::move(attributes);
}

// The new place of every vertex (~0u: dropped): in order of first use, by meshoptimizer's fetch
// order when optimising for the cache; unused ones dropped when compacting, else kept last.
// Returns the count of new places.
UINT FirstUseRemap(const MeshArrays& arrays, bool cache, bool compact, std::vector<uint32_t>& remap)
{
    const UINT vertices = arrays.vertexCount;
    remap.assign(vertices, 0xFFFFFFFF);
    uint32_t next = 0;
    if (cache)
        next = uint32_t(meshopt_optimizeVertexFetchRemap(remap.data(), arrays.indices.data(),
                                                         arrays.indices.size(), vertices));
    else
    {
        for (uint32_t index : arrays.indices)
            remap[index] = 0;
        for (UINT v = 0; v < vertices; ++v)
            if (remap[v] == 0) remap[v] = next++;
    }
    if (!compact)
        for (UINT v = 0; v < vertices; ++v)
            if (remap[v] == 0xFFFFFFFF) remap[v] = next++;
    return next;
}

} // namespace

void OptimizedFaceOrder(const MeshArrays& arrays, DWORD flags, std::vector<uint32_t>& faceOrder)
{
    const bool cache = (flags & (D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER)) != 0;
    const bool sort = cache || (flags & D3DXMESHOPT_ATTRSORT);
    faceOrder.resize(arrays.faceCount);
    for (UINT f = 0; f < arrays.faceCount; ++f)
        faceOrder[f] = f;
    if (sort) SortByAttribute(arrays.attributes, faceOrder);
    if (cache) OrderRunsForVertexCache(arrays, faceOrder);
}

void OptimizeArrays(MeshArrays& arrays, const BYTE* vertices, DWORD flags,
                    std::vector<uint32_t>& faceOrder, std::vector<uint32_t>& vertexOrder,
                    std::vector<D3DXATTRIBUTERANGE>& table, std::vector<uint32_t>* faceOrderAhead)
{
    const bool cache = (flags & (D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER)) != 0;
    const bool sort = cache || (flags & D3DXMESHOPT_ATTRSORT);
    const bool compact = sort || (flags & D3DXMESHOPT_COMPACT);
    const bool keepVertices = (flags & D3DXMESHOPT_IGNOREVERTS) != 0;

    if (faceOrderAhead && faceOrderAhead->size() == arrays.faceCount)
        faceOrder = std::move(*faceOrderAhead);
    else
        OptimizedFaceOrder(arrays, flags, faceOrder);
    ReorderFaces(arrays, faceOrder);

    vertexOrder.clear();
    if (keepVertices || !(compact || cache))
    {
        vertexOrder.resize(arrays.vertexCount);
        for (UINT v = 0; v < arrays.vertexCount; ++v)
            vertexOrder[v] = v;
        arrays.vertices.assign(vertices, vertices + size_t(arrays.vertexCount) * arrays.stride);
    }
    else
    {
        std::vector<uint32_t> remap;
        const UINT kept = FirstUseRemap(arrays, cache, compact, remap);
        vertexOrder.assign(kept, 0);
        for (UINT v = 0; v < arrays.vertexCount; ++v)
            if (remap[v] != 0xFFFFFFFF) vertexOrder[remap[v]] = v;
        RemapVertices(arrays, vertices, remap, kept);
    }
    table = AttributeRuns(arrays.attributes.data(), arrays.indices.data(), arrays.faceCount);
}

} // namespace d3dx
