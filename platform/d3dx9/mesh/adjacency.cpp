// Point representatives and face adjacency on arrays.
#include "platform/d3dx9/mesh/mesh_internal.h"

#include "platform/d3dx9/mesh/processing_threads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

namespace d3dx
{

namespace
{

uint64_t Mix(uint64_t key)
{
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    key *= 0xC4CEB9FE1A85EC53ull;
    key ^= key >> 33;
    return key;
}

uint32_t FloatBits(float value)
{
    value += 0.0f; // -0 and +0 hash alike
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// how many points ahead of the probing one have their table slots fetched
constexpr uint32_t kProbeAhead = 16;

size_t TableSizeFor(size_t count)
{
    size_t size = 16;
    while (size < count * 2)
        size <<= 1;
    return size;
}

// Union-find over vertex indices that worker threads may join into side by side: a link puts a
// root under a smaller root, so each group's root is its smallest member whatever the order of
// the joins.
struct Groups
{
    std::vector<uint32_t> parent;
    explicit Groups(UINT count) : parent(count)
    {
        for (UINT i = 0; i < count; ++i)
            parent[i] = i;
    }
    std::atomic_ref<uint32_t> Parent(uint32_t v) { return std::atomic_ref<uint32_t>(parent[v]); }
    uint32_t Find(uint32_t v)
    {
        for (;;)
        {
            uint32_t up = Parent(v).load(std::memory_order_relaxed);
            uint32_t above = Parent(up).load(std::memory_order_relaxed);
            if (up == above) return up;
            // halving: a failed attempt only leaves the path longer
            Parent(v).compare_exchange_weak(up, above, std::memory_order_relaxed);
            v = above;
        }
    }
    void Join(uint32_t a, uint32_t b)
    {
        for (;;)
        {
            a = Find(a);
            b = Find(b);
            if (a == b) return;
            if (b < a) std::swap(a, b);
            uint32_t root = b;
            if (Parent(b).compare_exchange_weak(root, a, std::memory_order_relaxed)) return;
        }
    }
    // a root is its group's smallest member
    bool IsRoot(uint32_t v) const { return parent[v] == v; }
    std::vector<uint32_t> Roots()
    {
        std::vector<uint32_t> roots(parent.size());
        ForBlocks(parent.size(),
                  [&](size_t, size_t first, size_t last)
                  {
                      for (size_t v = first; v < last; ++v)
                          roots[v] = Find(uint32_t(v));
                  });
        return roots;
    }
};

float Distance2(const BYTE* vertices, UINT stride, uint32_t a, uint32_t b)
{
    const float* p = PositionOf(vertices, stride, a);
    const float* q = PositionOf(vertices, stride, b);
    float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    return dx * dx + dy * dy + dz * dz;
}

// The vertices' positions, as the point searches read them.
struct Positions
{
    const BYTE* vertices;
    UINT stride;
    UINT count;

    const float* Of(uint32_t v) const { return PositionOf(vertices, stride, v); }
};

uint64_t PositionHash(const float* p)
{
    return Mix((uint64_t(FloatBits(p[0])) << 32 | FloatBits(p[1])) ^
               (uint64_t(FloatBits(p[2])) * 0x9E3779B97F4A7C15ull));
}

// Joins the vertices of exactly one position, [begin, end) of members, through a hash table of
// the position bits: each vertex after the first of its position joins that first, the smallest.
void JoinExactDuplicatesAmong(const Positions& positions, const uint64_t* hashes,
                              const uint32_t* begin, const uint32_t* end, Groups& groups)
{
    // each slot keeps the hash beside the vertex, so that a probe reads a vertex only on a
    // likely match
    struct Slot
    {
        uint32_t hash;
        uint32_t vertex;
    };
    const size_t count = size_t(end - begin);
    const size_t size = TableSizeFor(count);
    std::vector<Slot> slots(size, Slot{0, 0xFFFFFFFF});
    // the slots of the next few vertices are fetched while this one probes
    for (size_t i = 0; i < kProbeAhead && i < count; ++i)
        __builtin_prefetch(&slots[hashes[begin[i]] & (size - 1)]);
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t v = begin[i];
        if (i + kProbeAhead < count)
            __builtin_prefetch(&slots[hashes[begin[i + kProbeAhead]] & (size - 1)]);
        const float* p = positions.Of(v);
        const uint64_t mixed = hashes[v];
        const uint32_t hash = uint32_t(mixed >> 32);
        size_t slot = mixed & (size - 1);
        while (slots[slot].vertex != 0xFFFFFFFF)
        {
            if (slots[slot].hash == hash)
            {
                const float* q = positions.Of(slots[slot].vertex);
                if (q[0] == p[0] && q[1] == p[1] && q[2] == p[2]) break;
            }
            slot = (slot + 1) & (size - 1);
        }
        if (slots[slot].vertex == 0xFFFFFFFF)
            slots[slot] = Slot{hash, v};
        else
            groups.parent[v] = slots[slot].vertex; // a root, and smaller than v
    }
}

// Joins the vertices of exactly one position. Vertices are split by the top bits of their
// position hash into parts that share no position, each joined on its own.
void JoinExactDuplicates(const Positions& positions, Groups& groups)
{
    const UINT vertexCount = positions.count;
    std::vector<uint64_t> hashes(vertexCount);
    ForBlocks(vertexCount,
              [&](size_t, size_t first, size_t last)
              {
                  for (size_t v = first; v < last; ++v)
                      hashes[v] = PositionHash(positions.Of(uint32_t(v)));
              });
    // a few parts per block; one when the vertices are too few to share
    const size_t blocks = BlockCount(vertexCount);
    int partBits = 0;
    while (WorthSharing(vertexCount) && (size_t(1) << partBits) < blocks * 4 && partBits < 8)
        ++partBits;
    auto partOf = [&](uint32_t v) { return partBits ? size_t(hashes[v] >> (64 - partBits)) : 0; };
    // the vertices of each part in their order
    const size_t parts = size_t(1) << partBits;
    std::vector<uint32_t> start(parts + 1, 0), members(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
        ++start[partOf(v) + 1];
    for (size_t part = 0; part < parts; ++part)
        start[part + 1] += start[part];
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (uint32_t v = 0; v < vertexCount; ++v)
        members[fill[partOf(v)]++] = v;
    ForEachJob(parts,
               [&](size_t part)
               {
                   JoinExactDuplicatesAmong(positions, hashes.data(), members.data() + start[part],
                                            members.data() + start[part + 1], groups);
               });
}

// The cells a point looks into: its own, and those across the sides it lies near.
struct Probe
{
    uint64_t keys[8];
    int count;
};

// The points of distinct positions binned into cells of eight times the tolerance, each cell's
// points chained from its table entry.
struct CellGrid
{
    // a cell's key and its first point side by side: one probe, one cache line
    struct Cell
    {
        uint64_t key;
        uint32_t head;
    };

    Positions positions;
    float epsilon;
    double cell;
    std::vector<uint32_t> points; // a vertex of each distinct position
    std::vector<Cell> table;
    std::vector<uint32_t> next; // the next point in the same cell
    std::vector<int64_t> cells; // each point's cell coordinates

    size_t Mask() const { return table.size() - 1; }

    size_t FindSlot(uint64_t key) const
    {
        size_t slot = key & Mask();
        while (table[slot].head != 0xFFFFFFFF && table[slot].key != key)
            slot = (slot + 1) & Mask();
        return slot;
    }

    int64_t CellOf(double coordinate) const
    {
        double c = std::floor(coordinate / cell);
        if (!(c >= -1.0e9)) c = -1.0e9; // a NaN coordinate too
        if (c > 1.0e9) c = 1.0e9;
        return int64_t(c);
    }

    static uint64_t KeyOf(int64_t x, int64_t y, int64_t z)
    {
        return Mix(uint64_t(x) * 0x9E3779B97F4A7C15ull ^ uint64_t(y) * 0xC2B2AE3D27D4EB4Full ^
                   uint64_t(z) * 0x165667B19E3779F9ull);
    }
};

// Bins one vertex of each group into the cells of the tolerance.
void BinPoints(const Groups& groups, CellGrid& grid)
{
    std::vector<uint32_t>& points = grid.points;
    for (uint32_t v = 0; v < grid.positions.count; ++v)
        if (groups.IsRoot(v)) points.push_back(v);
    grid.table.assign(TableSizeFor(points.size()), CellGrid::Cell{0, 0xFFFFFFFF});
    grid.next.assign(points.size(), 0xFFFFFFFF);
    grid.cells.resize(points.size() * 3);
    std::vector<uint64_t> homeKeys(points.size());
    ForBlocks(points.size(),
              [&](size_t, size_t first, size_t last)
              {
                  for (size_t u = first; u < last; ++u)
                  {
                      const float* p = grid.positions.Of(points[u]);
                      for (int axis = 0; axis < 3; ++axis)
                          grid.cells[u * 3 + axis] = grid.CellOf(p[axis]);
                      homeKeys[u] = CellGrid::KeyOf(grid.cells[u * 3], grid.cells[u * 3 + 1],
                                                    grid.cells[u * 3 + 2]);
                  }
              });
    for (uint32_t u = 0; u < points.size(); ++u)
    {
        if (u + kProbeAhead < points.size())
            __builtin_prefetch(&grid.table[homeKeys[u + kProbeAhead] & grid.Mask()]);
        const uint64_t key = homeKeys[u];
        const size_t slot = grid.FindSlot(key);
        grid.table[slot].key = key;
        grid.next[u] = grid.table[slot].head;
        grid.table[slot].head = u;
    }
}

// The cells point u looks into: a neighbouring cell of an axis only when the point lies within
// the tolerance of that side.
void ProbeOf(const CellGrid& grid, uint32_t u, Probe& probe)
{
    const float* p = grid.positions.Of(grid.points[u]);
    const int64_t* home = &grid.cells[u * 3];
    int64_t step[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        double within = double(p[axis]) - double(home[axis]) * grid.cell;
        step[axis] = within <= grid.epsilon ? -1 : (grid.cell - within <= grid.epsilon ? 1 : 0);
    }
    probe.count = 0;
    for (int corner = 0; corner < 8; ++corner)
    {
        if (((corner & 1) && !step[0]) || ((corner & 2) && !step[1]) || ((corner & 4) && !step[2]))
            continue;
        int64_t x = home[0] + ((corner & 1) ? step[0] : 0);
        int64_t y = home[1] + ((corner & 2) ? step[1] : 0);
        int64_t z = home[2] + ((corner & 4) ? step[2] : 0);
        probe.keys[probe.count++] = CellGrid::KeyOf(x, y, z);
    }
}

// The pairs of points [first, last) finds within the tolerance on all three axes: each pair of
// the point's index and the other's, in the order of the points.
void NearPairs(const CellGrid& grid, uint32_t first, uint32_t last,
               std::vector<std::pair<uint32_t, uint32_t>>& pairs)
{
    const std::vector<uint32_t>& points = grid.points;
    const float epsilon = grid.epsilon;
    // the cells of the points a few ahead are fetched while this one looks
    Probe ahead[kProbeAhead];
    auto prepare = [&](uint32_t u)
    {
        Probe& probe = ahead[u % kProbeAhead];
        ProbeOf(grid, u, probe);
        for (int i = 0; i < probe.count; ++i)
            __builtin_prefetch(&grid.table[probe.keys[i] & grid.Mask()]);
    };
    for (uint32_t u = first; u < first + kProbeAhead && u < last; ++u)
        prepare(u);
    for (uint32_t u = first; u < last; ++u)
    {
        const Probe probe = ahead[u % kProbeAhead];
        if (u + kProbeAhead < last) prepare(u + kProbeAhead);
        const float* p = grid.positions.Of(points[u]);
        for (int i = 0; i < probe.count; ++i)
        {
            const size_t slot = grid.FindSlot(probe.keys[i]);
            for (uint32_t w = grid.table[slot].head; w != 0xFFFFFFFF; w = grid.next[w])
            {
                if (w == u) continue;
                const float* q = grid.positions.Of(points[w]);
                if (std::fabs(p[0] - q[0]) <= epsilon && std::fabs(p[1] - q[1]) <= epsilon &&
                    std::fabs(p[2] - q[2]) <= epsilon)
                    pairs.emplace_back(points[u], points[w]);
            }
        }
    }
}

// Joins each point with every point within the tolerance on all three axes; true when any. The
// groups do not depend on the order of the joins: the points are searched block by block.
bool JoinNearPoints(const CellGrid& grid, Groups& groups)
{
    const size_t count = grid.points.size();
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> found(BlockCount(count));
    ForBlocks(count, [&](size_t block, size_t first, size_t last)
              { NearPairs(grid, uint32_t(first), uint32_t(last), found[block]); });
    bool joined = false;
    for (const auto& pairs : found)
        for (const auto& [a, b] : pairs)
        {
            groups.Join(a, b);
            joined = true;
        }
    return joined;
}

// The corners of each representative point, and the points before and after each corner on its
// face.
struct CornerTable
{
    // the points before and after a corner on its face
    struct Around
    {
        uint32_t previous, next;
    };

    std::unique_ptr<uint32_t[]> rep;       // each corner's representative
    std::vector<uint32_t> start;           // a point's corners: cornersOf[start[v], start[v + 1])
    std::unique_ptr<uint32_t[]> cornersOf; // the corners grouped by point
    // beside cornersOf, on meshes paired on one thread: the pairing then reads it in order; on
    // larger ones its fresh memory costs more than it saves
    std::unique_ptr<Around[]> around;

    uint32_t Rep(uint32_t corner) const { return rep[corner]; }
    // the points before and after the corner at cornersOf[i]
    uint32_t PreviousAt(uint32_t i) const
    {
        if (around) return around[i].previous;
        const uint32_t corner = cornersOf[i];
        return rep[corner - corner % 3 + (corner % 3 + 2) % 3];
    }
    uint32_t NextAt(uint32_t i) const
    {
        if (around) return around[i].next;
        const uint32_t corner = cornersOf[i];
        return rep[corner - corner % 3 + (corner % 3 + 1) % 3];
    }
};

template <class Index>
CornerTable CornersByPoint(const Index* indices, size_t corners, const uint32_t* reps,
                           UINT vertexCount)
{
    CornerTable table;
    table.rep.reset(new uint32_t[corners]);
    ForBlocks(corners,
              [&](size_t, size_t first, size_t last)
              {
                  for (size_t c = first; c < last; ++c)
                      table.rep[c] = reps[indices[c]];
              });
    // fill offset table
    table.start.assign(size_t(vertexCount) + 1, 0);
    for (size_t c = 0; c < corners; ++c)
        ++table.start[table.rep[c] + 1];
    for (UINT v = 0; v < vertexCount; ++v)
        table.start[v + 1] += table.start[v];
    table.cornersOf.reset(new uint32_t[corners]);
    std::vector<uint32_t> fill(table.start.begin(), table.start.end() - 1);
    for (size_t c = 0; c < corners; ++c)
        table.cornersOf[fill[table.rep[c]]++] = uint32_t(c);
    if (WorthSharing(corners / 3)) return table;
    table.around.reset(new CornerTable::Around[corners]);
    for (size_t i = 0; i < corners; ++i)
    {
        const uint32_t corner = table.cornersOf[i];
        const uint32_t face = corner - corner % 3;
        table.around[i] = {table.rep[face + (corner % 3 + 2) % 3],
                           table.rep[face + (corner % 3 + 1) % 3]};
    }
    return table;
}

// True when no point of [first, last) shares more than two face edges with another point (a
// point with a large fan is not looked into: the answer is then no).
bool PointsPairOrderFree(const CornerTable& table, size_t first, size_t last)
{
    constexpr uint32_t kLargestFan = 64;
    uint32_t neighbours[2 * kLargestFan];
    for (size_t v = first; v < last; ++v)
    {
        const uint32_t fan = table.start[v + 1] - table.start[v];
        if (fan > kLargestFan) return false;
        // the points after and before each corner, sorted: no point may appear three times
        uint32_t count = 0;
        for (uint32_t i = table.start[v]; i < table.start[v + 1]; ++i)
        {
            for (uint32_t other : {table.NextAt(i), table.PreviousAt(i)})
            {
                uint32_t at = count++;
                for (; at > 0 && neighbours[at - 1] > other; --at)
                    neighbours[at] = neighbours[at - 1];
                neighbours[at] = other;
            }
        }
        for (uint32_t i = 2; i < count; ++i)
            if (neighbours[i] == neighbours[i - 2]) return false;
    }
    return true;
}

// True when no two points share more than two face edges: then each edge has one possible
// partner and the pairing does not depend on the order of the faces.
bool PairingIsOrderFree(const CornerTable& table, UINT vertexCount)
{
    std::atomic<bool> orderFree{true};
    ForBlocks(vertexCount,
              [&](size_t, size_t first, size_t last)
              {
                  if (orderFree && !PointsPairOrderFree(table, first, last)) orderFree = false;
              });
    return orderFree;
}

// Pairs each edge of faces [first, last) with the one other edge on its two points, when
// the pairing is order free: that edge in another face, opposite direction first.
void PairEdgesOrderFree(const CornerTable& table, size_t first, size_t last, DWORD* adjacency)
{
    for (size_t f = first; f < last; ++f)
        for (uint32_t k = 0; k < 3; ++k)
        {
            const uint32_t a = table.Rep(uint32_t(f * 3 + k)),
                           b = table.Rep(uint32_t(f * 3 + (k + 1) % 3));
            if (a == b) continue;
            uint32_t opposite = kNoFace, sameDirection = kNoFace;
            for (uint32_t i = table.start[a]; i < table.start[a + 1]; ++i)
            {
                const uint32_t corner = table.cornersOf[i];
                const uint32_t g = corner / 3;
                if (g == f) continue;
                if (table.PreviousAt(i) == b)
                {
                    opposite = g;
                    break;
                }
                if (sameDirection == kNoFace && table.NextAt(i) == b) sameDirection = g;
            }
            adjacency[f * 3 + k] = opposite != kNoFace ? opposite : sameDirection;
        }
}

// Pairs each open edge with an open edge on the same two points, opposite direction first.
void PairEdges(const CornerTable& table, UINT faceCount, DWORD* adjacency)
{
    for (uint32_t f = 0; f < faceCount; ++f)
        for (uint32_t k = 0; k < 3; ++k)
        {
            if (adjacency[f * 3 + k] != kNoFace) continue;
            const uint32_t a = table.Rep(f * 3 + k), b = table.Rep(f * 3 + (k + 1) % 3);
            if (a == b) continue;
            uint32_t sameFace = kNoFace, sameEdge = 0;
            bool paired = false;
            for (uint32_t i = table.start[a]; i < table.start[a + 1] && !paired; ++i)
            {
                const uint32_t corner = table.cornersOf[i];
                const uint32_t g = corner / 3, j = corner % 3;
                if (g == f) continue;
                const uint32_t back = (j + 2) % 3;
                if (table.PreviousAt(i) == b && adjacency[g * 3 + back] == kNoFace)
                {
                    adjacency[f * 3 + k] = g;
                    adjacency[g * 3 + back] = f;
                    paired = true;
                }
                else if (sameFace == kNoFace && table.NextAt(i) == b &&
                         adjacency[g * 3 + j] == kNoFace)
                {
                    sameFace = g;
                    sameEdge = j;
                }
            }
            if (!paired && sameFace != kNoFace)
            {
                adjacency[f * 3 + k] = sameFace;
                adjacency[sameFace * 3 + sameEdge] = f;
            }
        }
}

// Joins the corners of faces [first, last) with those of their neighbours on the edge they
// share: the neighbour's edge back to the face that lies on the same two positions.
void JoinAcrossEdges(const uint32_t* indices, UINT faceCount, const BYTE* vertices, UINT stride,
                     const DWORD* adjacency, size_t first, size_t last, Groups& groups)
{
    for (size_t f = first; f < last; ++f)
        for (uint32_t k = 0; k < 3; ++k)
        {
            DWORD g = adjacency[f * 3 + k];
            if (g >= faceCount || g == f) continue;
            uint32_t a = indices[f * 3 + k], b = indices[f * 3 + (k + 1) % 3];
            int back = -1;
            bool opposite = true;
            float best = 0;
            for (int e = 0; e < 3; ++e)
            {
                if (adjacency[g * 3 + e] != f) continue;
                uint32_t c = indices[g * 3 + e], d = indices[g * 3 + (e + 1) % 3];
                if (a == d && b == c)
                {
                    back = e;
                    opposite = true;
                    break;
                }
                float across =
                    Distance2(vertices, stride, a, d) + Distance2(vertices, stride, b, c);
                float along = Distance2(vertices, stride, a, c) + Distance2(vertices, stride, b, d);
                float distance = std::min(across, along);
                if (back < 0 || distance < best)
                {
                    back = e;
                    best = distance;
                    opposite = across <= along;
                }
            }
            if (back < 0) continue;
            uint32_t c = indices[g * 3 + back], d = indices[g * 3 + (back + 1) % 3];
            if (opposite)
            {
                groups.Join(a, d);
                groups.Join(b, c);
            }
            else
            {
                groups.Join(a, c);
                groups.Join(b, d);
            }
        }
}

} // namespace

std::vector<uint32_t> PointRepsByPosition(const BYTE* vertices, UINT stride, UINT vertexCount,
                                          float epsilon, bool* nearJoins)
{
    if (nearJoins) *nearJoins = false;
    const Positions positions{vertices, stride, vertexCount};
    Groups groups(vertexCount);
    JoinExactDuplicates(positions, groups);
    if (!(epsilon > 0)) return groups.Roots();

    // near positions, among one vertex of each exact position
    CellGrid grid{positions, epsilon, 8.0 * double(epsilon), {}, {}, {}, {}};
    BinPoints(groups, grid);
    const bool joined = JoinNearPoints(grid, groups);
    if (nearJoins) *nearJoins = joined;
    return groups.Roots();
}

namespace
{

template <class Index>
bool PairedFromPointReps(const Index* indices, UINT faceCount, const uint32_t* reps,
                         UINT vertexCount, DWORD* adjacency)
{
    const size_t corners = size_t(faceCount) * 3;
    for (size_t c = 0; c < corners; ++c)
        adjacency[c] = kNoFace;
    const CornerTable table = CornersByPoint(indices, corners, reps, vertexCount);
    const bool orderFree = PairingIsOrderFree(table, vertexCount);
    if (orderFree)
        ForBlocks(faceCount, [&](size_t, size_t first, size_t last)
                  { PairEdgesOrderFree(table, first, last, adjacency); });
    else
        PairEdges(table, faceCount, adjacency);
    return orderFree;
}

} // namespace

bool AdjacencyFromPointReps(const uint32_t* indices, UINT faceCount, const uint32_t* reps,
                            UINT vertexCount, DWORD* adjacency)
{
    return PairedFromPointReps(indices, faceCount, reps, vertexCount, adjacency);
}

bool AdjacencyFromPointReps(const uint16_t* indices, UINT faceCount, const uint32_t* reps,
                            UINT vertexCount, DWORD* adjacency)
{
    return PairedFromPointReps(indices, faceCount, reps, vertexCount, adjacency);
}

std::vector<uint32_t> PointRepsFromAdjacency(const uint32_t* indices, UINT faceCount,
                                             const BYTE* vertices, UINT stride, UINT vertexCount,
                                             const DWORD* adjacency)
{
    Groups groups(vertexCount);
    ForBlocks(
        faceCount, [&](size_t, size_t first, size_t last)
        { JoinAcrossEdges(indices, faceCount, vertices, stride, adjacency, first, last, groups); });
    return groups.Roots();
}

std::vector<uint32_t> CornerFans(const uint32_t* indices, UINT faceCount, UINT vertexCount,
                                 const DWORD* adjacency, std::vector<uint32_t>& fanCounts)
{
    // corners of one vertex are joined when their faces share an edge through that vertex
    const UINT corners = faceCount * 3;
    Groups groups(corners);
    for (uint32_t f = 0; f < faceCount; ++f)
        for (uint32_t k = 0; k < 3; ++k)
        {
            DWORD g = adjacency[f * 3 + k];
            if (g >= faceCount || g == f) continue;
            for (uint32_t end : {k, (k + 1) % 3})
            {
                uint32_t vertex = indices[f * 3 + end];
                for (uint32_t j = 0; j < 3; ++j)
                    if (indices[g * 3 + j] == vertex) groups.Join(f * 3 + end, g * 3 + j);
            }
        }

    // number the fans of each vertex in order of first corner
    fanCounts.assign(vertexCount, 0);
    std::vector<uint32_t> fanOfRoot(corners, 0xFFFFFFFF);
    std::vector<uint32_t> fans(corners);
    for (uint32_t c = 0; c < corners; ++c)
    {
        uint32_t root = groups.Find(c);
        if (fanOfRoot[root] == 0xFFFFFFFF) fanOfRoot[root] = fanCounts[indices[c]]++;
        fans[c] = fanOfRoot[root];
    }
    return fans;
}

} // namespace d3dx
