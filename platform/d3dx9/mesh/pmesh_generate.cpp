// Progressive mesh generation: half-edge collapses of points ordered by quadric error. A point is
// the set of vertices that the adjacency joins at one position; collapsing point P onto a
// neighbouring point Q sends every vertex of P to the vertex of Q it shares a face with, so
// texture seams stay closed. Points on a mesh border, an attribute boundary or a seam move only
// along it, and corners of such lines stay; collapses that would fold a face over, pinch the
// surface (link condition) or duplicate a face are refused.
#include "platform/d3dx9/mesh/pmesh.h"

#include "platform/d3dx9/mesh/collapse_queue.h"
#include "platform/d3dx9/mesh/pmesh_corner_lists.h"
#include "platform/host/worker_pool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace d3dx
{

namespace
{

// No point, wedge or collapse target.
constexpr uint32_t kNone = 0xFFFFFFFF;

// Bits of RingEdge::mask: why an edge around a point must be kept as it is.
struct RingEdgeKind
{
    static constexpr uint32_t Border = 1;            // one face on the edge
    static constexpr uint32_t AttributeBoundary = 2; // its two faces differ in attribute
    static constexpr uint32_t Seam = 4;              // its two faces split a wedge
};

constexpr float kBoundaryScale = 100.0f;
// Among collapses of equal error (a plane) the shorter edge goes first, so that flat regions
// simplify evenly instead of piling faces onto one point.
constexpr double kLengthTieBreak = 1.0e-4;

struct Quadric
{
    double q[10] = {};

    void AddPlane(double a, double b, double c, double d, double weight)
    {
        double plane[4] = {a, b, c, d};
        int i = 0;
        for (int r = 0; r < 4; ++r)
            for (int s = r; s < 4; ++s)
                q[i++] += weight * plane[r] * plane[s];
    }
    void Add(const Quadric& other)
    {
        for (int i = 0; i < 10; ++i)
            q[i] += other.q[i];
    }
    double Evaluate(const float* p) const
    {
        const double x = p[0], y = p[1], z = p[2];
        double e = q[0] * x * x + 2 * q[1] * x * y + 2 * q[2] * x * z + 2 * q[3] * x +
                   q[4] * y * y + 2 * q[5] * y * z + 2 * q[6] * y + q[7] * z * z + 2 * q[8] * z +
                   q[9];
        return e > 0 ? e : 0;
    }
};

void Cross(const float* u, const float* v, float* out)
{
    out[0] = u[1] * v[2] - u[2] * v[1];
    out[1] = u[2] * v[0] - u[0] * v[2];
    out[2] = u[0] * v[1] - u[1] * v[0];
}

float Dot(const float* u, const float* v)
{
    return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
}

// An edge from a point to a neighbour: the corners of the point and of the neighbour in the
// first two faces on it, and how many faces share it.
struct RingEdge
{
    uint32_t point;
    uint32_t count;
    uint32_t mask; // RingEdgeKind bits
    uint32_t corners[2];
    uint32_t neighbourCorners[2];

    uint32_t Face(uint32_t i) const { return corners[i] / 3; }
};

// A queued collapse of point onto target, made when the point's version was `version`.
struct Candidate
{
    uint32_t point;
    uint32_t target;
    uint32_t version;
};

// The best collapse of a point as its neighbourhood stands; target kNone: none.
struct BestCollapse
{
    float cost = 0;
    uint32_t target = kNone;
};

// The collapses as the simplifier made them, in the input's face and vertex numbers: collapse i
// has changes [changeStart[i], changeStart[i+1]), and its removed faces and wedges likewise.
struct CollapseLog
{
    std::vector<CollapseRecords::CornerChange> changes;
    std::vector<uint32_t> removedFaces;
    std::vector<uint32_t> removedWedges;
    std::vector<uint32_t> changeStart{0}, faceStart{0}, wedgeStart{0};

    uint32_t Count() const { return uint32_t(changeStart.size() - 1); }
    void Close()
    {
        changeStart.push_back(uint32_t(changes.size()));
        faceStart.push_back(uint32_t(removedFaces.size()));
        wedgeStart.push_back(uint32_t(removedWedges.size()));
    }
};

// A face as the simplifier changes it: the point and the vertex (wedge) of each corner.
struct alignas(32) SimplifiedFace
{
    uint32_t point[3];
    uint32_t wedge[3];
    DWORD attribute;
    uint32_t alive;
};

// What the simplifier reads and writes of a point at each collapse near it, in one place.
struct PointState
{
    float position[3];
    float weight;
    uint32_t version = 0;
    uint32_t stamp = 0; // the link test that last met the point
    BestCollapse best;  // its cheapest collapse while bestKnown, unchecked
    uint8_t alive = 1;
    uint8_t bestKnown = 0;
};

// Points of meshes this large have their quadrics and first candidates made on worker threads.
constexpr size_t kParallelPoints = 16384;
constexpr size_t kPointsPerJob = 4096;

// Runs step(first, last) over [0, count) in ranges, in parallel on large meshes.
template <typename Step> void ForRanges(size_t count, Step step)
{
    if (count < kParallelPoints)
    {
        step(size_t(0), count);
        return;
    }
    const size_t jobs = (count + kPointsPerJob - 1) / kPointsPerJob;
    host::RunJobs(jobs, 0,
                  [&](size_t job)
                  {
                      const size_t first = job * kPointsPerJob;
                      step(first, std::min(count, first + kPointsPerJob));
                  });
}

class Simplifier
{
public:
    Simplifier(const std::vector<uint32_t>& corners, const std::vector<DWORD>& attributes,
               const std::vector<uint32_t>& pointOfWedge, std::vector<float> positions,
               std::vector<float> pointWeight, float positionWeight, float boundaryWeight)
    {
        const size_t faces = attributes.size();
        const size_t points = pointWeight.size();
        pointStates.resize(points);
        for (size_t p = 0; p < points; ++p)
        {
            std::copy(&positions[p * 3], &positions[p * 3] + 3, pointStates[p].position);
            pointStates[p].weight = pointWeight[p];
        }
        simplifiedFaces.resize(faces);
        std::vector<uint32_t> cornerPoint(corners.size());
        for (size_t f = 0; f < faces; ++f)
        {
            SimplifiedFace& face = simplifiedFaces[f];
            for (int k = 0; k < 3; ++k)
            {
                face.wedge[k] = corners[f * 3 + k];
                face.point[k] = cornerPoint[f * 3 + k] = pointOfWedge[face.wedge[k]];
            }
            face.attribute = attributes[f];
            face.alive = 1;
        }
        quadrics.resize(points);
        aliveFaces = uint32_t(faces);
        aliveWedges = uint32_t(pointOfWedge.size());
        pointCorners.Build(cornerPoint, points);
        AddFacePlanes(positionWeight);
        AddBoundaryPlanes(boundaryWeight);
    }

    CollapseLog Run(uint32_t minValue, bool byFaces)
    {
        CollapseLog collapses;
        PushFirstCandidates();
        while (!queue.empty())
        {
            if (byFaces ? aliveFaces <= minValue : aliveWedges <= minValue) break;
            const Candidate top = queue.top();
            // the states the check reads, and the corner lists the collapse reads next, arrive
            // while the queue sifts
            __builtin_prefetch(&pointStates[top.point]);
            __builtin_prefetch(&pointStates[top.target]);
            pointCorners.FetchList(top.point);
            pointCorners.FetchList(top.target);
            queue.pop();
            if (!pointStates[top.point].alive || !pointStates[top.target].alive ||
                top.version != pointStates[top.point].version)
                continue;
            pointCorners.FetchCorners(top.target);
            FetchQuadric(top.point);
            FetchQuadric(top.target);
            Gather(top.point, ringP);
            // the neighbours' states the checks read
            for (const RingEdge& edge : ringP)
                __builtin_prefetch(&pointStates[edge.point]);
            if (!Valid(top.point, top.target))
            {
                PushBest(top.point, true);
                continue;
            }
            const RingEdge* edge = Find(ringP, top.target);
            if (byFaces ? aliveFaces - edge->count < minValue
                        : aliveWedges - uint32_t(mapping.size()) < minValue)
                continue;
            Apply(top.point, top.target, collapses);
        }
        return collapses;
    }

private:
    uint32_t PointAt(uint32_t face, int k) const { return simplifiedFaces[face].point[k]; }
    uint32_t PointOfCorner(uint32_t corner) const
    {
        return simplifiedFaces[corner / 3].point[corner % 3];
    }
    uint32_t WedgeOfCorner(uint32_t corner) const
    {
        return simplifiedFaces[corner / 3].wedge[corner % 3];
    }
    bool Alive(uint32_t face) const { return simplifiedFaces[face].alive != 0; }
    const float* Position(uint32_t point) const { return pointStates[point].position; }
    void FetchQuadric(uint32_t point) const
    {
        __builtin_prefetch(&quadrics[point]);
        __builtin_prefetch(&quadrics[point].q[9]);
    }

    // Face planes weighted by area, each point summing its faces' in face order.
    void AddFacePlanes(float positionWeight)
    {
        struct Plane
        {
            float unit[3];
            double d, weight;
            bool valid;
        };
        std::vector<Plane> planes(simplifiedFaces.size());
        ForRanges(planes.size(),
                  [&](size_t first, size_t last)
                  {
                      for (size_t f = first; f < last; ++f)
                      {
                          Plane& plane = planes[f];
                          float normal[3];
                          FaceNormal(uint32_t(f), normal);
                          const float length = std::sqrt(Dot(normal, normal));
                          plane.valid = !(length <= 0);
                          if (!plane.valid) continue;
                          for (int i = 0; i < 3; ++i)
                              plane.unit[i] = normal[i] / length;
                          plane.d = -Dot(plane.unit, Position(PointAt(uint32_t(f), 0)));
                          plane.weight = 0.5 * length * positionWeight;
                      }
                  });
        ForRanges(quadrics.size(),
                  [&](size_t first, size_t last)
                  {
                      for (size_t p = first; p < last; ++p)
                          for (const uint32_t* c = pointCorners.begin(uint32_t(p));
                               c != pointCorners.end(uint32_t(p)); ++c)
                          {
                              const Plane& plane = planes[*c / 3];
                              if (!plane.valid) continue;
                              quadrics[p].AddPlane(plane.unit[0], plane.unit[1], plane.unit[2],
                                                   plane.d, plane.weight);
                          }
                  });
    }

    // Planes along every boundary edge, found in parallel and added in point order.
    void AddBoundaryPlanes(float boundaryWeight)
    {
        struct BoundaryFace
        {
            uint32_t a, b, face;
        };
        const size_t points = quadrics.size();
        std::vector<std::vector<BoundaryFace>> found(points / kPointsPerJob + 1);
        ForRanges(points,
                  [&](size_t first, size_t last)
                  {
                      std::vector<RingEdge> ring;
                      std::vector<BoundaryFace>& out = found[first / kPointsPerJob];
                      for (size_t p = first; p < last; ++p)
                      {
                          CollectRing(uint32_t(p), ring);
                          for (const RingEdge& edge : ring)
                          {
                              if (edge.mask == 0 || edge.point < p) continue;
                              for (uint32_t i = 0; i < edge.count && i < 2; ++i)
                                  out.push_back({uint32_t(p), edge.point, edge.Face(i)});
                          }
                      }
                  });
        for (const auto& range : found)
            for (const BoundaryFace& b : range)
                AddEdgePlane(b.a, b.b, b.face, boundaryWeight);
    }

    void AddEdgePlane(uint32_t a, uint32_t b, uint32_t face, float weight)
    {
        const float* pa = Position(a);
        const float* pb = Position(b);
        float edge[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
        float normal[3], side[3];
        FaceNormal(face, normal);
        Cross(edge, normal, side);
        float length = std::sqrt(Dot(side, side));
        if (length <= 0) return;
        for (float& s : side)
            s /= length;
        double w = double(kBoundaryScale) * weight * Dot(edge, edge);
        double d = -Dot(side, pa);
        quadrics[a].AddPlane(side[0], side[1], side[2], d, w);
        quadrics[b].AddPlane(side[0], side[1], side[2], d, w);
    }

    void FaceNormal(uint32_t f, float* normal) const
    {
        const float* a = Position(PointAt(f, 0));
        const float* b = Position(PointAt(f, 1));
        const float* c = Position(PointAt(f, 2));
        float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        Cross(u, v, normal);
    }

    int CornerOf(uint32_t face, uint32_t point) const
    {
        for (int k = 0; k < 3; ++k)
            if (PointAt(face, k) == point) return k;
        return -1;
    }

    static const RingEdge* Find(const std::vector<RingEdge>& ring, uint32_t point)
    {
        for (const RingEdge& edge : ring)
            if (edge.point == point) return &edge;
        return nullptr;
    }

    // The edges from a point to its neighbours, with the faces on each and its boundary kind;
    // true when an edge has more than two faces.
    bool CollectRing(uint32_t p, std::vector<RingEdge>& ring) const
    {
        ring.clear();
        auto add = [&ring](uint32_t point, uint32_t corner, uint32_t neighbourCorner)
        {
            for (RingEdge& edge : ring)
                if (edge.point == point)
                {
                    if (edge.count < 2)
                    {
                        edge.corners[edge.count] = corner;
                        edge.neighbourCorners[edge.count] = neighbourCorner;
                    }
                    ++edge.count;
                    return;
                }
            ring.push_back(RingEdge{point, 1, 0, {corner, 0}, {neighbourCorner, 0}});
        };
        for (const uint32_t* c = pointCorners.begin(p); c != pointCorners.end(p); ++c)
        {
            const uint32_t f = *c / 3, k = *c - f * 3;
            const SimplifiedFace& face = simplifiedFaces[f];
            if (!face.alive) continue;
            const uint32_t next = (k + 1) % 3, last = (k + 2) % 3;
            add(face.point[next], *c, f * 3 + next);
            add(face.point[last], *c, f * 3 + last);
        }
        bool nonManifold = false;
        for (RingEdge& edge : ring)
        {
            if (edge.count == 1)
                edge.mask = RingEdgeKind::Border;
            else if (edge.count > 2)
                nonManifold = true;
            else
                edge.mask = SharedEdgeKind(edge);
        }
        return nonManifold;
    }

    uint32_t SharedEdgeKind(const RingEdge& edge) const
    {
        uint32_t mask = 0;
        if (simplifiedFaces[edge.Face(0)].attribute != simplifiedFaces[edge.Face(1)].attribute)
            mask |= RingEdgeKind::AttributeBoundary;
        if (WedgeOfCorner(edge.corners[0]) != WedgeOfCorner(edge.corners[1]) ||
            WedgeOfCorner(edge.neighbourCorners[0]) != WedgeOfCorner(edge.neighbourCorners[1]))
            mask |= RingEdgeKind::Seam;
        return mask;
    }

    void Gather(uint32_t p, std::vector<RingEdge>& ring) { ringNonManifold = CollectRing(p, ring); }

    uint32_t WedgeAt(uint32_t face, uint32_t point) const
    {
        return simplifiedFaces[face].wedge[CornerOf(face, point)];
    }

    // Neighbours the point may collapse onto, from its ring.
    static void Targets(const std::vector<RingEdge>& ring, bool nonManifold,
                        std::vector<uint32_t>& targets)
    {
        targets.clear();
        if (nonManifold) return;
        uint32_t boundaries = 0, masks[2] = {0, 0};
        for (const RingEdge& edge : ring)
            if (edge.mask)
            {
                if (boundaries < 2) masks[boundaries] = edge.mask;
                ++boundaries;
            }
        if (boundaries != 0 && (boundaries != 2 || masks[0] != masks[1])) return;
        for (const RingEdge& edge : ring)
            if (boundaries == 0 || edge.mask) targets.push_back(edge.point);
    }

    bool Valid(uint32_t p, uint32_t q)
    {
        if (ringNonManifold) return false;
        Targets(ringP, ringNonManifold, candidateTargets);
        if (std::find(candidateTargets.begin(), candidateTargets.end(), q) ==
            candidateTargets.end())
            return false;
        const RingEdge* edge = Find(ringP, q);
        if (!edge || edge->count < 1 || edge->count > 2) return false;
        uint32_t third[2] = {kNone, kNone};
        for (uint32_t i = 0; i < edge->count; ++i)
        {
            const uint32_t face = edge->Face(i);
            third[i] = PointOfCorner(face * 9 + 3 - edge->corners[i] - edge->neighbourCorners[i]);
        }
        if (edge->count == 2 && third[0] == third[1]) return false;
        return LinkHolds(q, edge->count, third) && MapWedges(p, q) && NoFaceFolds(p, q);
    }

    // The only common neighbours of p (ring gathered) and q are the corners opposite the edge.
    bool LinkHolds(uint32_t q, uint32_t edgeFaces, const uint32_t* third)
    {
        Gather(q, ringQ);
        if (ringNonManifold) return false;
        ++token;
        for (const RingEdge& e : ringP)
            pointStates[e.point].stamp = token;
        for (const RingEdge& e : ringQ)
            if (pointStates[e.point].stamp == token && e.point != third[0] && e.point != third[1])
                return false;
        if (edgeFaces == 2)
            for (const uint32_t* c = pointCorners.begin(q); c != pointCorners.end(q); ++c)
            {
                const uint32_t f = *c / 3;
                if (Alive(f) && CornerOf(f, third[0]) >= 0 && CornerOf(f, third[1]) >= 0)
                    return false;
            }
        return true;
    }

    // Every vertex of p goes to the one vertex of q it shares faces with.
    bool MapWedges(uint32_t p, uint32_t q)
    {
        mapping.clear();
        for (const uint32_t* c = pointCorners.begin(p); c != pointCorners.end(p); ++c)
        {
            const uint32_t f = *c / 3;
            if (!Alive(f)) continue;
            uint32_t u = WedgeOfCorner(*c);
            auto found = std::find_if(mapping.begin(), mapping.end(),
                                      [u](const auto& m) { return m.first == u; });
            if (found == mapping.end())
            {
                mapping.emplace_back(u, kNone);
                found = mapping.end() - 1;
            }
            if (CornerOf(f, q) < 0) continue;
            uint32_t v = WedgeAt(f, q);
            if (found->second != kNone && found->second != v) return false;
            found->second = v;
        }
        for (const auto& m : mapping)
            if (m.second == kNone) return false;
        return true;
    }

    // No face that stays may turn over or collapse to a line.
    bool NoFaceFolds(uint32_t p, uint32_t q) const
    {
        for (const uint32_t* c = pointCorners.begin(p); c != pointCorners.end(p); ++c)
        {
            const uint32_t f = *c / 3;
            if (!Alive(f) || CornerOf(f, q) >= 0) continue;
            float before[3], after[3];
            FaceNormal(f, before);
            const float* corner[3];
            for (int k = 0; k < 3; ++k)
                corner[k] = PointAt(f, k) == p ? Position(q) : Position(PointAt(f, k));
            float u[3] = {corner[1][0] - corner[0][0], corner[1][1] - corner[0][1],
                          corner[1][2] - corner[0][2]};
            float v[3] = {corner[2][0] - corner[0][0], corner[2][1] - corner[0][1],
                          corner[2][2] - corner[0][2]};
            Cross(u, v, after);
            if (!(Dot(before, after) > 0)) return false;
        }
        return true;
    }

    double Cost(uint32_t p, uint32_t q) const
    {
        const float* a = Position(p);
        const float* b = Position(q);
        double length2 = double(b[0] - a[0]) * (b[0] - a[0]) + double(b[1] - a[1]) * (b[1] - a[1]) +
                         double(b[2] - a[2]) * (b[2] - a[2]);
        return (quadrics[p].Evaluate(b) + kLengthTieBreak * length2 * length2) *
               pointStates[p].weight;
    }

    // The cheapest target of p, the first of equal cost.
    BestCollapse Cheapest(uint32_t p, const std::vector<RingEdge>& ring, bool nonManifold,
                          std::vector<uint32_t>& targets) const
    {
        Targets(ring, nonManifold, targets);
        BestCollapse best;
        double bestCost = 0;
        for (uint32_t q : targets)
        {
            const double cost = Cost(p, q);
            if (best.target != kNone && cost >= bestCost) continue;
            bestCost = cost;
            best.target = q;
        }
        best.cost = float(bestCost);
        return best;
    }

    // The cheapest target of every point, found in parallel and queued in point order.
    void PushFirstCandidates()
    {
        ForRanges(pointStates.size(),
                  [&](size_t first, size_t last)
                  {
                      std::vector<RingEdge> ring;
                      std::vector<uint32_t> targets;
                      for (size_t p = first; p < last; ++p)
                      {
                          const bool nonManifold = CollectRing(uint32_t(p), ring);
                          pointStates[p].best = Cheapest(uint32_t(p), ring, nonManifold, targets);
                          pointStates[p].bestKnown = 1;
                      }
                  });
        for (uint32_t p = 0; p < pointStates.size(); ++p)
            PushKnown(p);
    }

    void PushKnown(uint32_t p)
    {
        const PointState& point = pointStates[p];
        if (point.best.target != kNone)
            queue.push(point.best.cost, Candidate{p, point.best.target, point.version});
    }

    // Queues the best collapse of p; validate: only targets that pass Valid now.
    void PushBest(uint32_t p, bool validate)
    {
        if (!pointStates[p].alive) return;
        if (!validate && pointStates[p].bestKnown) return PushKnown(p);
        Gather(p, ringP);
        if (!validate) return PushFresh(p, ringP);
        const bool pointNonManifold = ringNonManifold;
        Targets(ringP, pointNonManifold, candidateTargets);
        std::vector<uint32_t>& targets = pushTargets;
        targets = candidateTargets;
        Candidate best{p, kNone, pointStates[p].version};
        double bestCost = 0;
        for (uint32_t q : targets)
        {
            const double cost = Cost(p, q);
            if (best.target != kNone && cost >= bestCost) continue;
            // Valid gathers q: p's ring stands, its flag is set again
            ringNonManifold = pointNonManifold;
            if (!Valid(p, q)) continue;
            bestCost = cost;
            best.target = q;
        }
        if (best.target == kNone) return;
        queue.push(float(bestCost), best);
    }

    // Queues the cheapest target of p from its ring just gathered, and keeps it while p's faces
    // stay as they are.
    void PushFresh(uint32_t p, const std::vector<RingEdge>& ring)
    {
        pointStates[p].best = Cheapest(p, ring, ringNonManifold, candidateTargets);
        pointStates[p].bestKnown = 1;
        PushKnown(p);
    }

    void Apply(uint32_t p, uint32_t q, CollapseLog& collapse)
    {
        for (const auto& m : mapping)
            collapse.removedWedges.push_back(m.first);
        moved.clear();
        opposite.clear();
        for (const uint32_t* c = pointCorners.begin(p); c != pointCorners.end(p); ++c)
            MoveCorner(*c, q, collapse);
        aliveWedges -= uint32_t(mapping.size());
        pointStates[p].alive = 0;
        pointCorners.Release(p);
        quadrics[q].Add(quadrics[p]);
        collapse.Close();

        // q keeps its faces that stay and takes p's, the faces removed leave the lists of the
        // corners opposite the edge, then the ring around q is ranked again
        auto alive = [this](uint32_t corner) { return Alive(corner / 3); };
        pointCorners.Filter(q, alive);
        for (uint32_t corner : moved)
            pointCorners.Append(q, corner);
        Gather(q, ringQ);
        std::vector<uint32_t>& ring = applyRing;
        ring.clear();
        for (const RingEdge& edge : ringQ)
            ring.push_back(edge.point);
        // what ranking the ring reads, asked for all at once
        for (uint32_t point : ring)
        {
            __builtin_prefetch(&pointStates[point]);
            FetchQuadric(point);
            pointCorners.FetchList(point);
        }
        for (uint32_t point : opposite)
            pointCorners.Filter(point, alive);
        ++pointStates[q].version;
        PushFresh(q, ringQ);
        for (uint32_t point : ring)
        {
            ++pointStates[point].version;
            PushBest(point, false);
        }
    }

    // A face of p: removed when it holds q, else its corner moves to q's vertex.
    void MoveCorner(uint32_t corner, uint32_t q, CollapseLog& collapse)
    {
        const uint32_t f = corner / 3;
        SimplifiedFace& face = simplifiedFaces[f];
        if (!face.alive) return;
        for (int k = 0; k < 3; ++k)
            pointStates[PointAt(f, k)].bestKnown = 0;
        if (CornerOf(f, q) >= 0)
        {
            opposite.push_back(PointOfCorner(f * 9 + 3 - corner - (f * 3 + CornerOf(f, q))));
            face.alive = 0;
            collapse.removedFaces.push_back(f);
            --aliveFaces;
            return;
        }
        const uint32_t k = corner - f * 3;
        const uint32_t u = face.wedge[k];
        const uint32_t v = std::find_if(mapping.begin(), mapping.end(),
                                        [u](const auto& m) { return m.first == u; })
                               ->second;
        collapse.changes.push_back({corner, u, v});
        face.wedge[k] = v;
        face.point[k] = q; // v is a vertex of q
        moved.push_back(corner);
    }

    std::vector<SimplifiedFace> simplifiedFaces;
    std::vector<PointState> pointStates;
    uint32_t token = 0;
    PointCorners pointCorners;
    std::vector<Quadric> quadrics;
    uint32_t aliveFaces = 0, aliveWedges = 0;
    CollapseQueue<Candidate> queue;
    std::vector<RingEdge> ringP, ringQ;
    std::vector<uint32_t> candidateTargets, pushTargets, applyRing, moved;
    std::vector<uint32_t> opposite; // the third points of the faces a collapse removes
    std::vector<std::pair<uint32_t, uint32_t>> mapping;
    bool ringNonManifold = false;
};
// The mesh as the simplifier takes it: the faces on three distinct points, the vertices
// (wedges) they use, the points those vertices lie on.
struct SimplifierInput
{
    std::vector<uint32_t> corners; // wedge of each corner of each face
    std::vector<DWORD> attributes;
    std::vector<uint32_t> sourceOfWedge;
    std::vector<uint32_t> wedgePoint;
    std::vector<float> positions; // three per point
    std::vector<float> pointWeight;

    uint32_t Faces() const { return uint32_t(attributes.size()); }
    uint32_t Wedges() const { return uint32_t(sourceOfWedge.size()); }
};

// The faces of the source on three distinct points (joined through the adjacency), in order.
std::vector<uint32_t> FacesOnDistinctPoints(const MeshArrays& source,
                                            const std::vector<uint32_t>& reps)
{
    std::vector<uint32_t> kept;
    for (uint32_t f = 0; f < source.faceCount; ++f)
    {
        const uint32_t a = reps[source.indices[f * 3]], b = reps[source.indices[f * 3 + 1]],
                       c = reps[source.indices[f * 3 + 2]];
        if (a != b && b != c && a != c) kept.push_back(f);
    }
    return kept;
}

// Numbers wedges and points in the order the kept faces first use them; false when no face is
// kept.
bool ReadSimplifierInput(const MeshArrays& source, const DWORD* adjacency,
                         const float* vertexWeights, SimplifierInput& input)
{
    const std::vector<uint32_t> reps =
        PointRepsFromAdjacency(source.indices.data(), source.faceCount, source.vertices.data(),
                               source.stride, source.vertexCount, adjacency);
    const std::vector<uint32_t> keptFaces = FacesOnDistinctPoints(source, reps);
    if (keptFaces.empty()) return false;
    std::vector<uint32_t> wedgeOf(source.vertexCount, kNone);
    std::vector<uint32_t> pointOfRep(source.vertexCount, kNone);
    auto wedgeOfVertex = [&](uint32_t v)
    {
        if (wedgeOf[v] != kNone) return wedgeOf[v];
        wedgeOf[v] = uint32_t(input.sourceOfWedge.size());
        input.sourceOfWedge.push_back(v);
        uint32_t& point = pointOfRep[reps[v]];
        if (point == kNone)
        {
            point = uint32_t(input.pointWeight.size());
            const float* p = PositionOf(source.vertices.data(), source.stride, reps[v]);
            input.positions.insert(input.positions.end(), p, p + 3);
            input.pointWeight.push_back(0.0f);
        }
        input.wedgePoint.push_back(point);
        const float weight = vertexWeights ? vertexWeights[v] : 1.0f;
        input.pointWeight[point] = std::max(input.pointWeight[point], weight);
        return wedgeOf[v];
    };
    input.corners.reserve(keptFaces.size() * 3);
    input.attributes.reserve(keptFaces.size());
    for (uint32_t f : keptFaces)
    {
        for (int k = 0; k < 3; ++k)
            input.corners.push_back(wedgeOfVertex(source.indices[f * 3 + k]));
        input.attributes.push_back(source.attributes[f]);
    }
    return true;
}

CollapseLog Simplify(SimplifierInput& input, const D3DXATTRIBUTEWEIGHTS* attributeWeights,
                     DWORD minValue, DWORD options)
{
    D3DXATTRIBUTEWEIGHTS weights{};
    weights.Position = 1.0f;
    weights.Boundary = 1.0f;
    weights.Normal = 1.0f;
    if (attributeWeights) weights = *attributeWeights;
    Simplifier simplifier(input.corners, input.attributes, input.wedgePoint,
                          std::move(input.positions), std::move(input.pointWeight),
                          weights.Position, weights.Boundary);
    return simplifier.Run(minValue, (options & D3DXMESHSIMP_FACE) != 0);
}

// The progressive order: vertices and faces that go first stand last, faces grouped by
// attribute. step: the collapse that removes each face or wedge (the count: none).
struct ProgressiveOrder
{
    std::vector<uint32_t> faceStep, faceOrder, newFace;
    std::vector<uint32_t> wedgeOrder, newWedge;
};

// `order` ordered stably by rank(i) (below `ranks`), in linear time.
template <typename Rank>
std::vector<uint32_t> OrderedByRank(const std::vector<uint32_t>& order, uint32_t ranks, Rank rank)
{
    std::vector<uint32_t> start(size_t(ranks) + 1, 0);
    for (uint32_t i : order)
        ++start[rank(i) + 1];
    for (uint32_t r = 0; r < ranks; ++r)
        start[r + 1] += start[r];
    std::vector<uint32_t> ordered(order.size());
    for (uint32_t i : order)
        ordered[start[rank(i)]++] = i;
    return ordered;
}

// Indices 0 .. count-1 in the order a stable sort by (primary rank, later step first) gives, and
// where each index went; step is at most `steps`.
template <typename Primary>
void StepOrder(uint32_t count, uint32_t primaryRanks, Primary primary,
               const std::vector<uint32_t>& step, uint32_t steps, std::vector<uint32_t>& order,
               std::vector<uint32_t>& placeOf)
{
    std::vector<uint32_t> identity(count);
    for (uint32_t i = 0; i < count; ++i)
        identity[i] = i;
    order = OrderedByRank(identity, steps + 1, [&](uint32_t i) { return steps - step[i]; });
    if (primaryRanks > 1) order = OrderedByRank(order, primaryRanks, primary);
    placeOf.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        placeOf[order[i]] = i;
}

// The rank of each face's attribute among the attributes in increasing order; the rank count.
uint32_t AttributeRanks(const std::vector<DWORD>& attributes, std::vector<uint32_t>& rank)
{
    std::vector<DWORD> distinct;
    for (size_t f = 0; f < attributes.size(); ++f)
        if (f == 0 || attributes[f] != attributes[f - 1]) distinct.push_back(attributes[f]);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    rank.resize(attributes.size());
    for (size_t f = 0; f < attributes.size(); ++f)
        rank[f] = f != 0 && attributes[f] == attributes[f - 1]
                      ? rank[f - 1]
                      : uint32_t(std::lower_bound(distinct.begin(), distinct.end(), attributes[f]) -
                                 distinct.begin());
    return uint32_t(distinct.size());
}

ProgressiveOrder OrderByCollapse(const SimplifierInput& input, const CollapseLog& collapses)
{
    const uint32_t count = collapses.Count();
    ProgressiveOrder order;
    order.faceStep.assign(input.Faces(), count);
    std::vector<uint32_t> wedgeStep(input.Wedges(), count);
    for (uint32_t i = 0; i < count; ++i)
    {
        for (uint32_t j = collapses.faceStart[i]; j < collapses.faceStart[i + 1]; ++j)
            order.faceStep[collapses.removedFaces[j]] = i;
        for (uint32_t j = collapses.wedgeStart[i]; j < collapses.wedgeStart[i + 1]; ++j)
            wedgeStep[collapses.removedWedges[j]] = i;
    }
    std::vector<uint32_t> attributeRank;
    const uint32_t attributes = AttributeRanks(input.attributes, attributeRank);
    StepOrder(
        input.Faces(), attributes, [&](uint32_t f) { return attributeRank[f]; }, order.faceStep,
        count, order.faceOrder, order.newFace);
    StepOrder(
        input.Wedges(), 1, [](uint32_t) { return 0u; }, wedgeStep, count, order.wedgeOrder,
        order.newWedge);
    return order;
}

// The vertices and largest-level faces in progressive order.
void WriteProgressiveArrays(const MeshArrays& source, const SimplifierInput& input,
                            const ProgressiveOrder& order, MeshArrays& arrays)
{
    const uint32_t faces = input.Faces(), wedges = input.Wedges();
    arrays = MeshArrays{};
    arrays.fvf = source.fvf;
    arrays.options = source.options;
    arrays.stride = source.stride;
    arrays.vertexCount = wedges;
    arrays.faceCount = faces;
    arrays.vertices.resize(size_t(wedges) * source.stride);
    for (uint32_t i = 0; i < wedges; ++i)
        std::memcpy(arrays.vertices.data() + size_t(i) * source.stride,
                    source.vertices.data() +
                        size_t(input.sourceOfWedge[order.wedgeOrder[i]]) * source.stride,
                    source.stride);
    arrays.indices.resize(size_t(faces) * 3);
    arrays.attributes.resize(faces);
    for (uint32_t i = 0; i < faces; ++i)
    {
        const uint32_t f = order.faceOrder[i];
        for (int k = 0; k < 3; ++k)
            arrays.indices[i * 3 + k] = order.newWedge[input.corners[f * 3 + k]];
        arrays.attributes[i] = input.attributes[f];
    }
}

// One group per attribute, with the faces of each that no collapse removes.
void WriteGroups(const MeshArrays& arrays, const ProgressiveOrder& order, uint32_t collapseCount,
                 std::vector<D3DXATTRIBUTERANGE>& groups, CollapseRecords& records)
{
    groups.clear();
    for (uint32_t i = 0; i < arrays.faceCount; ++i)
    {
        if (groups.empty() || groups.back().AttribId != arrays.attributes[i])
        {
            groups.push_back(D3DXATTRIBUTERANGE{arrays.attributes[i], i, 0, 0, arrays.vertexCount});
            records.permanentFaces.push_back(0);
        }
        ++groups.back().FaceCount;
        if (order.faceStep[order.faceOrder[i]] == collapseCount) ++records.permanentFaces.back();
    }
}

// The collapse records in the progressive numbering, with the counts at every level.
void WriteCollapseRecords(const CollapseLog& collapses, const ProgressiveOrder& order,
                          uint32_t faces, uint32_t wedges, CollapseRecords& records)
{
    records.changeStart.push_back(0);
    records.removedStart.push_back(0);
    records.facesAt.push_back(faces);
    records.verticesAt.push_back(wedges);
    records.changes.reserve(collapses.changes.size());
    records.removedFaces.reserve(collapses.removedFaces.size());
    for (uint32_t i = 0; i < collapses.Count(); ++i)
    {
        for (uint32_t j = collapses.changeStart[i]; j < collapses.changeStart[i + 1]; ++j)
        {
            const auto& change = collapses.changes[j];
            records.changes.push_back({order.newFace[change.corner / 3] * 3 + change.corner % 3,
                                       order.newWedge[change.from], order.newWedge[change.to]});
        }
        for (uint32_t j = collapses.faceStart[i]; j < collapses.faceStart[i + 1]; ++j)
            records.removedFaces.push_back(order.newFace[collapses.removedFaces[j]]);
        records.changeStart.push_back(uint32_t(records.changes.size()));
        records.removedStart.push_back(uint32_t(records.removedFaces.size()));
        records.facesAt.push_back(records.facesAt.back() -
                                  (collapses.faceStart[i + 1] - collapses.faceStart[i]));
        records.verticesAt.push_back(records.verticesAt.back() -
                                     (collapses.wedgeStart[i + 1] - collapses.wedgeStart[i]));
    }
}

} // namespace

HRESULT PlanProgressiveMesh(const MeshArrays& source, const DWORD* adjacency,
                            const D3DXATTRIBUTEWEIGHTS* attributeWeights,
                            const float* vertexWeights, DWORD minValue, DWORD options,
                            ProgressivePlan& plan)
{
    SimplifierInput input;
    if (!ReadSimplifierInput(source, adjacency, vertexWeights, input)) return D3DXERR_INVALIDMESH;
    const CollapseLog collapses = Simplify(input, attributeWeights, minValue, options);
    const ProgressiveOrder order = OrderByCollapse(input, collapses);
    WriteProgressiveArrays(source, input, order, plan.arrays);
    plan.records = CollapseRecords{};
    WriteGroups(plan.arrays, order, collapses.Count(), plan.groups, plan.records);
    WriteCollapseRecords(collapses, order, input.Faces(), input.Wedges(), plan.records);
    return S_OK;
}

namespace
{

HRESULT ProgressivePlanOf(ID3DXMesh* mesh, const DWORD* adjacency,
                          const D3DXATTRIBUTEWEIGHTS* attributeWeights, const float* vertexWeights,
                          DWORD minValue, DWORD options, ProgressivePlan& plan)
{
    MeshArrays source;
    HRESULT hr = ReadMeshArrays(mesh, source);
    if (FAILED(hr)) return hr;
    std::vector<DWORD> computed;
    if (!adjacency)
    {
        computed.resize(size_t(source.faceCount) * 3);
        hr = mesh->GenerateAdjacency(0.0f, computed.data());
        if (FAILED(hr)) return hr;
        adjacency = computed.data();
    }
    return PlanProgressiveMesh(source, adjacency, attributeWeights, vertexWeights, minValue,
                               options, plan);
}

} // namespace

} // namespace d3dx

HRESULT D3DXGeneratePMesh(ID3DXMesh* mesh, const DWORD* adjacency,
                          const D3DXATTRIBUTEWEIGHTS* attributeWeights, const float* vertexWeights,
                          DWORD minValue, DWORD options, ID3DXPMesh** pmesh)
{
    using namespace d3dx;
    if (!mesh || !pmesh) return D3DERR_INVALIDCALL;
    *pmesh = nullptr;
    const bool byFaces = (options & D3DXMESHSIMP_FACE) != 0;
    if (!byFaces && !(options & D3DXMESHSIMP_VERTEX)) return D3DERR_INVALIDCALL;

    // the plan prepared for this mesh as it stands and these arguments, else one made now
    ProgressivePlan plan;
    MeshObject* object = AsMeshObject(mesh);
    HRESULT hr = S_OK;
    if (!object || !object->TakePreparedPlan(adjacency, attributeWeights, vertexWeights, minValue,
                                             options, plan, hr))
        hr = ProgressivePlanOf(mesh, adjacency, attributeWeights, vertexWeights, minValue, options,
                               plan);
    if (FAILED(hr)) return hr;

    IDirect3DDevice9* device = nullptr;
    hr = mesh->GetDevice(&device);
    if (FAILED(hr)) return hr;
    ProgressiveMesh* created = nullptr;
    hr = ProgressiveMesh::Create(device, plan.arrays, std::move(plan.groups),
                                 std::move(plan.records), &created);
    device->Release();
    if (FAILED(hr)) return hr;
    if (!plan.baseLevelOrder.empty())
        created->KeepBaseLevelAhead(std::move(plan.baseLevelOrder), std::move(plan.adjacency));
    *pmesh = created;
    return S_OK;
}
