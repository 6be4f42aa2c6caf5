// Validation and cleaning for simplification: bowtie vertices (one vertex shared by separate fans
// of faces) and back-facing duplicates (a face that is another face reversed on the same points)
// are found, and repaired by giving the offending faces vertices of their own.
#include "platform/d3dx9/mesh/mesh_object.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace d3dx
{

namespace
{

// Finds faults in a mesh's topology and builds a repaired copy. D3DXValidMesh and ValidateArrays
// only diagnose: FindFaults tests the adjacency first, and derives point representatives and looks
// for twins and bowties only if it is consistent. D3DXCleanMesh runs a fixed sequence:
// representatives, back sheet, fresh representatives and adjacency, bowtie split, new mesh. The
// representatives run parallel to the vertices, so a step that appends a vertex appends its
// representative too. Faces keep their number and order throughout; only their indices change.
struct Faults
{
    bool badAdjacency = false;
    // (first face, its reversed twin)
    std::vector<std::pair<uint32_t, uint32_t>> backFacing;
    std::vector<uint32_t> bowties;
};

// A neighbour has to name the face back on one of its three edges, whichever it is. If face 0
// lists face 5, one of entries 15 to 17 must be 0.
bool AdjacencyConsistent(const DWORD* adjacency, UINT faceCount)
{
    for (UINT f = 0; f < faceCount; ++f)
        for (int k = 0; k < 3; ++k)
        {
            DWORD g = adjacency[size_t(f) * 3 + k];
            // kNoFace is the largest DWORD and would fail the range test, so it is let through
            // first. The range test in turn guards the read of g's entries.
            if (g == kNoFace) continue;
            if (g >= faceCount) return false;
            const DWORD* back = &adjacency[size_t(g) * 3];
            if (back[0] != f && back[1] != f && back[2] != f) return false;
        }
    return true;
}

// Pairs of faces on the same three points with opposite orientation.
std::vector<std::pair<uint32_t, uint32_t>> BackFacingPairs(const MeshArrays& arrays,
                                                           const std::vector<uint32_t>& reps)
{
    struct Entry
    {
        uint32_t key[3];
        uint32_t face;
    };
    std::vector<Entry> entries;
    entries.reserve(arrays.faceCount);
    for (uint32_t f = 0; f < arrays.faceCount; ++f)
    {
        // Faces are compared by representatives, not indices, so that twins using different
        // vertices at the same points are still found.
        Entry entry{{reps[arrays.indices[f * 3]], reps[arrays.indices[f * 3 + 1]],
                     reps[arrays.indices[f * 3 + 2]]},
                    f};
        // With two corners on one point a face has no orientation to compare.
        if (entry.key[0] == entry.key[1] || entry.key[1] == entry.key[2] ||
            entry.key[0] == entry.key[2])
            continue;
        // Sorting hides the start corner and the direction: (7,4,9) and (4,7,9) both get the key
        // 4,7,9 and end up side by side.
        std::sort(entry.key, entry.key + 3);
        entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b)
              {
                  if (a.key[0] != b.key[0]) return a.key[0] < b.key[0];
                  if (a.key[1] != b.key[1]) return a.key[1] < b.key[1];
                  if (a.key[2] != b.key[2]) return a.key[2] < b.key[2];
                  // The tie on the face number puts the lower face first in each pair, which
                  // decides the twin that SplitBackFacingSheet moves.
                  return a.face < b.face;
              });

    // an even permutation of the corners keeps the orientation
    auto sameOrientation = [&](uint32_t f, uint32_t g)
    {
        uint32_t a[3], b[3];
        for (int k = 0; k < 3; ++k)
        {
            a[k] = reps[arrays.indices[f * 3 + k]];
            b[k] = reps[arrays.indices[g * 3 + k]];
        }
        // Tries the three rotations of g's corners. For (4,7,9), the face (7,9,4) matches at shift
        // 2 and has the same orientation, while (4,9,7) matches at none and is reversed.
        for (int shift = 0; shift < 3; ++shift)
            if (a[0] == b[shift] && a[1] == b[(shift + 1) % 3] && a[2] == b[(shift + 2) % 3])
                return true;
        return false;
    };
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    size_t first = 0;
    while (first < entries.size())
    {
        // Entries first up to last, exclusive, are the faces on one set of three points.
        size_t last = first;
        while (last < entries.size() &&
               std::equal(entries[last].key, entries[last].key + 3, entries[first].key))
            ++last;
        // A face joins at most one pair. If faces 3 and 8 point one way and 10 the other, 3 pairs
        // with 10 and 8 stays unpaired.
        std::vector<char> taken(last - first, 0);
        for (size_t i = first; i < last; ++i)
            for (size_t j = i + 1; j < last && !taken[i - first]; ++j)
                if (!taken[j - first] && !sameOrientation(entries[i].face, entries[j].face))
                {
                    pairs.emplace_back(entries[i].face, entries[j].face);
                    taken[i - first] = taken[j - first] = 1;
                }
        first = last;
    }
    return pairs;
}

Faults FindFaults(const MeshArrays& arrays, const DWORD* adjacency)
{
    Faults faults;
    // The steps below follow the adjacency as face numbers, so an inconsistent one ends the search
    // here with both lists empty.
    if (!AdjacencyConsistent(adjacency, arrays.faceCount))
    {
        faults.badAdjacency = true;
        return faults;
    }
    std::vector<uint32_t> reps =
        PointRepsFromAdjacency(arrays.indices.data(), arrays.faceCount, arrays.vertices.data(),
                               arrays.stride, arrays.vertexCount, adjacency);
    faults.backFacing = BackFacingPairs(arrays, reps);
    std::vector<uint32_t> fanCounts;
    CornerFans(arrays.indices.data(), arrays.faceCount, arrays.vertexCount, adjacency, fanCounts);
    for (uint32_t v = 0; v < arrays.vertexCount; ++v)
        if (fanCounts[v] > 1) faults.bowties.push_back(v);
    return faults;
}

HRESULT WriteReport(const Faults& faults, ID3DXBuffer** report)
{
    std::string text;
    if (faults.badAdjacency) text += "Adjacency is not consistent\n";
    for (uint32_t v : faults.bowties)
        text += "Bowtie at vertex " + std::to_string(v) + "\n";
    for (auto [f, g] : faults.backFacing)
        text += "Faces " + std::to_string(f) + " and " + std::to_string(g) +
                " are back-facing duplicates\n";
    // One byte more than the text holds the terminator, so a report without faults is still a
    // valid string.
    HRESULT hr = D3DXCreateBuffer(DWORD(text.size() + 1), report);
    if (FAILED(hr)) return hr;
    std::memcpy((*report)->GetBufferPointer(), text.c_str(), text.size() + 1);
    return S_OK;
}

// A copy of vertex v appended to the arrays; returns its index.
uint32_t DuplicateVertex(MeshArrays& arrays, uint32_t v)
{
    // The offset is taken before the resize and the pointers after it, because growing may move
    // the storage. The returned index is right only while the array holds exactly vertexCount
    // vertices.
    size_t offset = arrays.vertices.size();
    arrays.vertices.resize(offset + arrays.stride);
    std::memcpy(arrays.vertices.data() + offset, arrays.vertices.data() + size_t(v) * arrays.stride,
                arrays.stride);
    return arrays.vertexCount++;
}

// Representatives from keys: vertices with equal keys share the first such vertex.
std::vector<uint32_t> RepsFromKeys(const std::vector<uint64_t>& keys)
{
    std::vector<uint32_t> order(keys.size());
    for (uint32_t v = 0; v < order.size(); ++v)
        order[v] = v;
    // The stable sort keeps equal keys in index order, so the smallest index leads its group. Keys
    // 10, 11, 10 give the order 0, 2, 1 and the representatives 0, 1, 0.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    std::vector<uint32_t> reps(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        reps[order[i]] =
            (i > 0 && keys[order[i]] == keys[order[i - 1]]) ? reps[order[i - 1]] : order[i];
    return reps;
}

// Back-facing twins get a sheet of vertices of their own, shared among the twins; isBackVertex
// marks the sheet's vertices.
void SplitBackFacingSheet(MeshArrays& arrays, std::vector<uint32_t>& reps,
                          std::vector<char>& isBackVertex)
{
    const UINT faces = arrays.faceCount;
    std::vector<char> back(faces, 0);
    // Only the second face of a pair moves to the back sheet; the first keeps its vertices.
    for (auto [f, g] : BackFacingPairs(arrays, reps))
        back[g] = 1;
    std::vector<char> usedByFront(arrays.vertexCount, 0);
    for (UINT f = 0; f < faces; ++f)
        if (!back[f])
            for (int k = 0; k < 3; ++k)
                usedByFront[arrays.indices[size_t(f) * 3 + k]] = 1;
    std::vector<uint32_t> copyOf(arrays.vertexCount, 0xFFFFFFFF);
    const UINT originalCount = arrays.vertexCount;
    for (UINT f = 0; f < faces; ++f)
    {
        if (!back[f]) continue;
        for (int k = 0; k < 3; ++k)
        {
            uint32_t& index = arrays.indices[size_t(f) * 3 + k];
            // A vertex shared with a front face is copied for the back face, while one that only
            // back faces use is merely marked. Indices from originalCount on would already be
            // copies.
            if (index < originalCount && usedByFront[index])
            {
                // One copy per vertex serves all back faces, so that neighbouring twins stay
                // connected.
                if (copyOf[index] == 0xFFFFFFFF)
                {
                    copyOf[index] = DuplicateVertex(arrays, index);
                    // The copy is still the same point as its source; the mark in isBackVertex is
                    // what later sets the two apart. Both arrays grow with the vertices.
                    reps.push_back(reps[index]);
                    isBackVertex.push_back(1);
                }
                index = copyOf[index];
            }
            else if (index < originalCount)
                isBackVertex[index] = 1;
        }
    }
}

// Every fan of a bowtie vertex but the first gets a vertex of its own; the adjacency follows.
void SplitBowties(MeshArrays& arrays, std::vector<uint32_t>& reps, std::vector<DWORD>& adjacency)
{
    const UINT faces = arrays.faceCount;
    std::vector<uint32_t> fanCounts;
    // Fans are numbered on the indices as they stand, before a corner is renamed, and fans[c]
    // stays valid since the faces don't move.
    std::vector<uint32_t> fans =
        CornerFans(arrays.indices.data(), faces, arrays.vertexCount, adjacency.data(), fanCounts);
    bool split = false;
    std::vector<uint32_t> firstCopy(arrays.vertexCount, 0xFFFFFFFF);
    const UINT before = arrays.vertexCount;
    for (UINT v = 0; v < before; ++v)
        if (fanCounts[v] > 1)
        {
            // Copies of one vertex are consecutive. With 20 vertices, a vertex 7 of three fans
            // gets copies 20 and 21: fan 0 keeps 7, fan 1 takes 20 and fan 2 takes 21.
            firstCopy[v] = arrays.vertexCount;
            for (uint32_t fan = 1; fan < fanCounts[v]; ++fan)
            {
                DuplicateVertex(arrays, v);
                // Each copy represents itself, otherwise the rebuilt adjacency would count it as
                // the same point as v again.
                reps.push_back(arrays.vertexCount - 1);
            }
            split = true;
        }
    for (size_t c = 0; c < size_t(faces) * 3; ++c)
    {
        uint32_t v = arrays.indices[c];
        if (v < before && fanCounts[v] > 1 && fans[c] > 0)
            arrays.indices[c] = firstCopy[v] + fans[c] - 1;
    }
    // Without a split the indices and representatives are unchanged, so the adjacency passed in
    // still holds.
    if (split)
        AdjacencyFromPointReps(arrays.indices.data(), faces, reps.data(), arrays.vertexCount,
                               adjacency.data());
}

// The cleaned mesh on the source's device, with the source's attribute table.
HRESULT CreateCleanedMesh(ID3DXMesh* meshIn, MeshArrays& arrays, ID3DXMesh** meshOut)
{
    MeshObject* source = AsMeshObject(meshIn);
    std::vector<D3DXATTRIBUTERANGE> table;
    // A foreign mesh gives no table, and the new one is then made with an empty table.
    if (source) table = source->AttributeTable();
    // A 16-bit index reaches 65535, so 65536 vertices still fit; the copies added by the splits
    // can push the count past that.
    if (!(arrays.options & D3DXMESH_32BIT) && arrays.vertexCount > 0x10000)
        arrays.options |= D3DXMESH_32BIT;
    IDirect3DDevice9* device = nullptr;
    HRESULT hr = meshIn->GetDevice(&device);
    if (FAILED(hr)) return hr;
    hr = CreateMeshFromArrays(arrays, device, table, meshOut);
    // GetDevice added a reference, which is given back whether or not the mesh was made.
    device->Release();
    return hr;
}

} // namespace

HRESULT ValidateArrays(const MeshArrays& arrays, const DWORD* adjacency)
{
    const Faults faults = FindFaults(arrays, adjacency);
    const bool valid = !faults.badAdjacency && faults.backFacing.empty() && faults.bowties.empty();
    return valid ? S_OK : D3DXERR_INVALIDMESH;
}

} // namespace d3dx

HRESULT D3DXValidMesh(ID3DXMesh* meshIn, const DWORD* adjacency, ID3DXBuffer** errorsAndWarnings)
{
    using namespace d3dx;
    if (errorsAndWarnings) *errorsAndWarnings = nullptr;
    if (!meshIn) return D3DERR_INVALIDCALL;
    // a mesh validated ahead with its plan, unchanged since and with the same adjacency
    HRESULT validatedAhead = S_OK;
    MeshObject* object = AsMeshObject(meshIn);
    // The prepared result is only a status with no list of faults, so it can't serve a caller who
    // wants the report.
    if (!errorsAndWarnings && object && object->PreparedValidation(adjacency, validatedAhead))
        return validatedAhead;
    MeshArrays arrays;
    HRESULT hr = ReadMeshArrays(meshIn, arrays);
    if (hr == D3DXERR_INVALIDMESH) return hr;
    if (FAILED(hr)) return hr;
    // Declared outside the branch because adjacency may point into it until FindFaults is done.
    std::vector<DWORD> computed;
    if (!adjacency)
    {
        computed.resize(size_t(arrays.faceCount) * 3);
        meshIn->GenerateAdjacency(0.0f, computed.data());
        adjacency = computed.data();
    }
    Faults faults = FindFaults(arrays, adjacency);
    bool valid = !faults.badAdjacency && faults.backFacing.empty() && faults.bowties.empty();
    if (errorsAndWarnings) WriteReport(faults, errorsAndWarnings);
    return valid ? S_OK : D3DXERR_INVALIDMESH;
}

HRESULT D3DXCleanMesh(D3DXCLEANTYPE cleanType, ID3DXMesh* meshIn, const DWORD* adjacencyIn,
                      ID3DXMesh** meshOut, DWORD* adjacencyOut, ID3DXBuffer** errorsAndWarnings)
{
    using namespace d3dx;
    if (errorsAndWarnings) *errorsAndWarnings = nullptr;
    if (!meshIn || !meshOut) return D3DERR_INVALIDCALL;
    *meshOut = nullptr;
    MeshArrays arrays;
    HRESULT hr = ReadMeshArrays(meshIn, arrays);
    if (FAILED(hr)) return hr;
    // Work goes on in a copy, since the splits rewrite the adjacency and the caller's array is
    // const.
    std::vector<DWORD> adjacency(size_t(arrays.faceCount) * 3);
    if (adjacencyIn)
        std::memcpy(adjacency.data(), adjacencyIn, adjacency.size() * 4);
    else
        meshIn->GenerateAdjacency(0.0f, adjacency.data());
    if (!AdjacencyConsistent(adjacency.data(), arrays.faceCount)) return D3DXERR_INVALIDMESH;
    std::vector<uint32_t> reps =
        PointRepsFromAdjacency(arrays.indices.data(), arrays.faceCount, arrays.vertices.data(),
                               arrays.stride, arrays.vertexCount, adjacency.data());

    std::vector<char> isBackVertex(arrays.vertexCount, 0);
    if (cleanType & D3DXCLEAN_BACKFACING) SplitBackFacingSheet(arrays, reps, isBackVertex);

    // points again, with the back sheet apart from the front
    std::vector<uint64_t> keys(arrays.vertexCount);
    // The lowest bit tells the sheets apart: representative 5 gives key 10 on the front and 11 on
    // the back, so the two no longer join.
    for (UINT v = 0; v < arrays.vertexCount; ++v)
        keys[v] = uint64_t(reps[v]) << 1 | uint64_t(isBackVertex[v]);
    reps = RepsFromKeys(keys);
    // Rebuilt whichever clean types were asked for, so the adjacency handed back comes from the
    // representatives and is not a plain copy of the input.
    AdjacencyFromPointReps(arrays.indices.data(), arrays.faceCount, reps.data(), arrays.vertexCount,
                           adjacency.data());

    // Has to follow the rebuild, because the fans are read from the adjacency and should see the
    // two sheets already separated.
    if (cleanType & D3DXCLEAN_BOWTIES) SplitBowties(arrays, reps, adjacency);

    hr = CreateCleanedMesh(meshIn, arrays, meshOut);
    if (FAILED(hr)) return hr;
    // Written only once the mesh exists, so a failure leaves the caller's array untouched. The
    // size is that of the input, as no face is added or removed.
    if (adjacencyOut) std::memcpy(adjacencyOut, adjacency.data(), adjacency.size() * 4);
    if (errorsAndWarnings)
    {
        Faults none;
        WriteReport(none, errorsAndWarnings);
    }
    return S_OK;
}
