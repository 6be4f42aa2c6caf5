// make-sample-model DIR: writes DIR/US Ranger.x, the viewer's start file, and its textures.
//
// A standing ranger of about thirty units (its middle at the origin, its feet 15 units below),
// built from smooth ellipsoid body parts skinned to a
// 21-bone skeleton (up to three influences per vertex), with a looping one-second walk and a
// two-second idle. The figure faces the viewer's start-up camera. Text format with templates;
// the output is the same bytes on every run.
#include "tools/sample/images.h"
#include "tools/sample/vec3.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

using sample::kPi;
using sample::Vec3;
// Both clips land on whole ticks at this rate: 16 steps in one second are 300 ticks each, 8 steps
// in two seconds are 1200 each.
constexpr int kTicksPerSecond = 4800;
// The start-up camera orbits at yaw 145 degrees; the figure is turned to face it.
constexpr float kFacingYawDegrees = 145.0f;
// The figure is modelled ten units tall and written three times that, so that it fills about
// half the view's height from the start-up camera 45 units out.
constexpr float kFileScale = 3.0f;
// Half the modelled height: the figure's middle, which the file puts at the origin.
constexpr float kMiddleHeight = 5.0f;

// ---------------------------------------------------------------------------------------------
// Skeleton: joint positions in the figure's own space (facing -z, y up, feet at y = 0). The
// figure's left side is +x, as seen by a viewer in front of it.

struct Bone
{
    const char* name;
    int parent;
    Vec3 joint; // bind position of the joint, model space
};

// The values index kBones and every pose array, so the order here and the order of the table must
// change together. BoneCount stays last because it sizes those arrays.
enum BoneId
{
    Hips,
    Spine,
    Chest,
    Neck,
    Head,
    LeftClavicle,
    LeftUpperArm,
    LeftLowerArm,
    LeftHand,
    RightClavicle,
    RightUpperArm,
    RightLowerArm,
    RightHand,
    LeftUpperLeg,
    LeftLowerLeg,
    LeftFoot,
    LeftToe,
    RightUpperLeg,
    RightLowerLeg,
    RightFoot,
    RightToe,
    BoneCount
};

// Parents are indices into this same table, and -1 marks the root. The order of siblings matters
// too: BoneEnd takes the first child it finds, so Neck stands before the clavicles to make the
// chest's segment run upwards, and Spine before the legs does the same for the hips.
const std::array<Bone, BoneCount> kBones = {{
    {"Hips", -1, {0.0f, 5.20f, 0.0f}},
    {"Spine", Hips, {0.0f, 5.85f, 0.0f}},
    {"Chest", Spine, {0.0f, 6.70f, 0.0f}},
    {"Neck", Chest, {0.0f, 8.05f, 0.0f}},
    {"Head", Neck, {0.0f, 8.45f, 0.0f}},
    {"LeftClavicle", Chest, {0.15f, 7.80f, 0.0f}},
    {"LeftUpperArm", LeftClavicle, {0.98f, 7.80f, 0.0f}},
    {"LeftLowerArm", LeftUpperArm, {1.22f, 6.30f, 0.02f}},
    {"LeftHand", LeftLowerArm, {1.36f, 4.95f, -0.05f}},
    {"RightClavicle", Chest, {-0.15f, 7.80f, 0.0f}},
    {"RightUpperArm", RightClavicle, {-0.98f, 7.80f, 0.0f}},
    {"RightLowerArm", RightUpperArm, {-1.22f, 6.30f, 0.02f}},
    {"RightHand", RightLowerArm, {-1.36f, 4.95f, -0.05f}},
    {"LeftUpperLeg", Hips, {0.46f, 5.05f, 0.0f}},
    {"LeftLowerLeg", LeftUpperLeg, {0.52f, 2.85f, 0.02f}},
    {"LeftFoot", LeftLowerLeg, {0.54f, 0.55f, 0.05f}},
    {"LeftToe", LeftFoot, {0.54f, 0.18f, -0.55f}},
    {"RightUpperLeg", Hips, {-0.46f, 5.05f, 0.0f}},
    {"RightLowerLeg", RightUpperLeg, {-0.52f, 2.85f, 0.02f}},
    {"RightFoot", RightLowerLeg, {-0.54f, 0.55f, 0.05f}},
    {"RightToe", RightFoot, {-0.54f, 0.18f, -0.55f}},
}};

// Bind frames carry no rotation, so a joint relative to its parent is a plain difference. LeftHand
// gives (1.36, 4.95, -0.05) - (1.22, 6.30, 0.02) = (0.14, -1.35, -0.07).
Vec3 LocalOffset(int bone)
{
    const Bone& b = kBones[bone];
    return b.parent < 0 ? b.joint : b.joint - kBones[b.parent].joint;
}

// The far end of a bone, for weighting: its first child's joint, or a short extension.
Vec3 BoneEnd(int bone)
{
    for (int child = 0; child < BoneCount; ++child)
        if (kBones[child].parent == bone) return kBones[child].joint;
    const Bone& b = kBones[bone];
    // Only bones without children get here (head, hands, toes). The root has children, so its
    // parent of -1 is never used as an index. The extension continues the direction from the
    // parent: the head's joint at y 8.45 gives an end at 8.95.
    Vec3 direction = Normalize(b.joint - kBones[b.parent].joint);
    return b.joint + direction * 0.5f;
}

float DistanceToSegment(Vec3 p, Vec3 a, Vec3 b)
{
    Vec3 ab = b - a;
    // t is the position of the nearest point along the segment. Clamping it to [0, 1] makes points
    // beyond an end measure to that end, and the 1e-6 floor avoids a division by zero when a and b
    // coincide.
    float t = std::clamp(Dot(p - a, ab) / std::max(Dot(ab, ab), 1e-6f), 0.0f, 1.0f);
    Vec3 d = p - (a + ab * t);
    return std::sqrt(Dot(d, d));
}

// ---------------------------------------------------------------------------------------------
// Body parts: ellipsoids with their own axes, each skinned mainly to one bone.

enum MaterialId
{
    // These values are written to the file as face material indices, so they must follow the order
    // of kMaterials.
    Uniform,
    Skin,
    Gear,
    MaterialCount
};

// One ellipsoid in the figure's own space, in modelled units and in the bind pose. BuildParts
// fills it by position, so reordering the fields changes the meaning of every entry there.
struct Part
{
    int bone;
    MaterialId material;
    Vec3 from, to; // the ellipsoid's long axis runs between these points
    float radiusX; // across the body (x before turning)
    float radiusZ; // front to back
    float overlap; // how far the ends reach past from and to
};

std::vector<Part> BuildParts()
{
    std::vector<Part> parts = {
        {Hips, Uniform, {0, 4.75f, 0}, {0, 5.75f, 0}, 0.74f, 0.46f, 0.05f},
        {Spine, Uniform, {0, 5.55f, 0}, {0, 6.75f, 0}, 0.68f, 0.44f, 0.05f},
        {Chest, Uniform, {0, 6.45f, 0}, {0, 8.00f, 0}, 0.86f, 0.50f, 0.05f},
        {Spine, Gear, {0, 5.50f, 0}, {0, 5.78f, 0}, 0.75f, 0.49f, 0.0f},         // belt
        {Chest, Gear, {0, 6.35f, 0.55f}, {0, 7.85f, 0.55f}, 0.62f, 0.30f, 0.0f}, // pack
        {Neck, Skin, {0, 7.85f, 0}, {0, 8.55f, 0}, 0.23f, 0.23f, 0.05f},
        {Head, Skin, {0, 8.45f, 0}, {0, 9.75f, -0.02f}, 0.44f, 0.50f, 0.0f},
        {Head, Gear, {0, 9.30f, 0.02f}, {0, 10.02f, 0.02f}, 0.52f, 0.56f, 0.0f},  // patrol cap
        {Head, Gear, {0, 9.38f, -0.50f}, {0, 9.48f, -0.50f}, 0.36f, 0.22f, 0.0f}, // cap brim
    };
    // Joints in kBones are already mirrored, so limb ends taken from them need no sign. Only the
    // sideways offsets added here are multiplied by s, which is -1 on the right.
    for (int side = 0; side < 2; ++side)
    {
        int clavicle = side ? RightClavicle : LeftClavicle;
        int upperArm = side ? RightUpperArm : LeftUpperArm;
        int lowerArm = side ? RightLowerArm : LeftLowerArm;
        int hand = side ? RightHand : LeftHand;
        int upperLeg = side ? RightUpperLeg : LeftUpperLeg;
        int lowerLeg = side ? RightLowerLeg : LeftLowerLeg;
        int foot = side ? RightFoot : LeftFoot;
        int toe = side ? RightToe : LeftToe;
        float s = side ? -1.0f : 1.0f;
        // The clavicle part runs 0.1 past the shoulder joint, so it overlaps the top of the upper
        // arm part that starts there.
        parts.push_back({clavicle, Uniform, kBones[clavicle].joint,
                         kBones[upperArm].joint + Vec3{0.1f * s, 0, 0}, 0.28f, 0.30f, 0.05f});
        parts.push_back({upperArm, Uniform, kBones[upperArm].joint, kBones[lowerArm].joint, 0.27f,
                         0.28f, 0.12f});
        parts.push_back(
            {lowerArm, Uniform, kBones[lowerArm].joint, kBones[hand].joint, 0.22f, 0.23f, 0.10f});
        parts.push_back({hand, Skin, kBones[hand].joint,
                         kBones[hand].joint + Vec3{0.04f * s, -0.62f, -0.04f}, 0.11f, 0.19f,
                         0.04f});
        parts.push_back({upperLeg, Uniform, kBones[upperLeg].joint, kBones[lowerLeg].joint, 0.36f,
                         0.38f, 0.12f});
        parts.push_back({lowerLeg, Uniform, kBones[lowerLeg].joint,
                         kBones[foot].joint + Vec3{0, 0.3f, 0}, 0.29f, 0.30f, 0.10f});
        // The boot shaft starts 0.55 above the ankle joint, at y 1.10, and runs down to y 0.02,
        // just above the ground. The toe part below covers the length of the foot.
        parts.push_back({foot,
                         Gear,
                         kBones[foot].joint + Vec3{0, 0.55f, 0},
                         {kBones[foot].joint.x, 0.02f, 0.02f},
                         0.27f,
                         0.32f,
                         0.0f});
        parts.push_back({toe,
                         Gear,
                         {kBones[foot].joint.x, 0.22f, 0.1f},
                         {kBones[toe].joint.x, 0.18f, -0.85f},
                         0.24f,
                         0.17f,
                         0.0f});
    }
    return parts;
}

// ---------------------------------------------------------------------------------------------
// Mesh

struct Vertex
{
    // Positions stay in modelled units until WriteMesh scales them. Only the first influenceCount
    // entries of bones and weights hold data.
    Vec3 position, normal;
    float u = 0, v = 0;
    std::array<int, 3> bones{};
    std::array<float, 3> weights{};
    int influenceCount = 0;
};

// faceMaterials runs parallel to faces: entry i is the material of face i, so both must grow
// together.
struct Mesh
{
    std::vector<Vertex> vertices;
    std::vector<std::array<int, 3>> faces;
    std::vector<int> faceMaterials;
};

// Each part gets (10 + 1) * (14 + 1) = 165 vertices, because both poles and the seam column are
// stored in full.
constexpr int kRings = 10;    // from one pole to the other
constexpr int kSegments = 14; // around the long axis

// Up to three influences: the part's own bone and its neighbours in the skeleton, by distance.
void Weight(Vertex& vertex, int ownBone)
{
    // The own bone goes in first. On equal weights the stable sort below keeps this order, so ties
    // resolve the same way on every run. A chest vertex has five candidates (chest, spine, neck
    // and both clavicles), which is why the list is cut to three later.
    std::vector<int> candidates = {ownBone};
    if (kBones[ownBone].parent >= 0) candidates.push_back(kBones[ownBone].parent);
    for (int child = 0; child < BoneCount; ++child)
        if (kBones[child].parent == ownBone) candidates.push_back(child);

    struct Influence
    {
        int bone;
        float weight;
    };
    std::vector<Influence> influences;
    for (int bone : candidates)
    {
        float d = DistanceToSegment(vertex.position, kBones[bone].joint, BoneEnd(bone));
        // The influence falls off as a Gaussian of the distance to the bone's segment, with the
        // own bone favoured 2.5 times. At distance 0.30 a neighbour gets exp(-1) = 0.37 and the
        // own bone 0.92. Beyond about 0.48 a neighbour drops under the 0.08 cut.
        float w = std::exp(-(d * d) / (0.30f * 0.30f)) * (bone == ownBone ? 2.5f : 1.0f);
        influences.push_back({bone, w});
    }
    std::stable_sort(influences.begin(), influences.end(),
                     [](const Influence& a, const Influence& b) { return a.weight > b.weight; });
    // Keep the strongest three; drop the negligible ones; the own bone always counts.
    float total = 0;
    vertex.influenceCount = 0;
    for (const Influence& influence : influences)
    {
        if (vertex.influenceCount == 3) break;
        // The own bone is exempt from the cut. For a vertex far from every segment it can then be
        // the only influence left, and it ends up with weight 1.
        if (influence.bone != ownBone && influence.weight < 0.08f) continue;
        vertex.bones[vertex.influenceCount] = influence.bone;
        // The floor of 0.001 keeps total above zero even when the exponential underflows, so the
        // division below stays defined.
        vertex.weights[vertex.influenceCount] = std::max(influence.weight, 1e-3f);
        total += vertex.weights[vertex.influenceCount];
        ++vertex.influenceCount;
    }
    // Weights are made relative to the kept ones only, then rounded to four decimals. Their sum
    // can therefore differ slightly from 1: three equal influences become 0.3333 each.
    for (int i = 0; i < vertex.influenceCount; ++i)
        vertex.weights[i] = std::round(vertex.weights[i] / total * 10000.0f) / 10000.0f;
}

void AddPart(Mesh& mesh, const Part& part)
{
    // axes: e2 along the part, e1 across the body, e3 front to back
    Vec3 e2 = Normalize(part.to - part.from);
    // The reference must not be nearly parallel to the long axis, or the cross product would
    // shrink towards zero. The toe parts lie along z and take the x reference, which makes e1
    // vertical: for them radiusX is the height and radiusZ the width.
    Vec3 reference = std::fabs(e2.z) > 0.9f ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
    Vec3 e1 = Normalize(Cross(e2, reference));
    // For parts that do not run sideways, e1 is turned towards +x, so the angle around the axis
    // starts on the same side of the body whichever way the part points. Turning e1 also turns e3,
    // so the three axes keep their handedness.
    if (Dot(e1, Vec3{1, 0, 0}) < 0 && std::fabs(e2.x) < 0.9f) e1 = e1 * -1.0f;
    Vec3 e3 = Cross(e1, e2);
    Vec3 center = (part.from + part.to) * 0.5f;
    Vec3 half = part.to - part.from;
    // The radius along the part is half the distance between the end points plus the overlap. The
    // hips part, from y 4.75 to 5.75 with overlap 0.05, gets 0.55.
    float r2 = std::sqrt(Dot(half, half)) * 0.5f + part.overlap;
    float r1 = part.radiusX, r3 = part.radiusZ;

    const int first = int(mesh.vertices.size());
    for (int ring = 0; ring <= kRings; ++ring)
    {
        float theta = kPi * float(ring) / kRings;
        // The loop includes kSegments, so the seam is stored twice at the same place, once with u
        // = 0 and once with u = 1. With a shared column the last strip would run the texture
        // backwards.
        for (int segment = 0; segment <= kSegments; ++segment)
        {
            float phi = 2.0f * kPi * float(segment) / kSegments;
            // The minus sign puts ring 0 at the from end and the last ring at the to end, so v
            // runs from 1 at from down to 0 at to.
            float a = std::sin(theta) * std::cos(phi), b = -std::cos(theta),
                  c = std::sin(theta) * std::sin(phi);
            Vertex vertex;
            vertex.position = center + e1 * (a * r1) + e2 * (b * r2) + e3 * (c * r3);
            // An ellipsoid's normal follows its gradient, so the unit-sphere coordinates are
            // divided by the radii where the position multiplies by them. Using the position's
            // direction instead would tilt the shading on flattened parts.
            vertex.normal = Normalize(e1 * (a / r1) + e2 * (b / r2) + e3 * (c / r3));
            vertex.u = float(segment) / kSegments;
            vertex.v = 1.0f - float(ring) / kRings;
            // Weight measures distances from vertex.position, so the position has to be set before
            // this call and still be unscaled.
            Weight(vertex, part.bone);
            mesh.vertices.push_back(vertex);
        }
    }
    // A row holds 15 vertices, seam included. With first = 165, ring 1 and segment 2 give 165 + 15
    // + 2 = 182.
    auto index = [&](int ring, int segment) { return first + ring * (kSegments + 1) + segment; };
    for (int ring = 0; ring < kRings; ++ring)
        for (int segment = 0; segment < kSegments; ++segment)
        {
            int a = index(ring, segment), b = index(ring, segment + 1);
            int c = index(ring + 1, segment), d = index(ring + 1, segment + 1);
            // Each grid cell splits into two triangles along the edge from b to c. In the first
            // row a and b coincide at the pole, and in the last row c and d do, so one triangle of
            // each such cell has no area and is skipped below.
            for (std::array<int, 3> face :
                 {std::array<int, 3>{a, c, b}, std::array<int, 3>{b, c, d}})
            {
                const Vec3& p0 = mesh.vertices[face[0]].position;
                const Vec3& p1 = mesh.vertices[face[1]].position;
                const Vec3& p2 = mesh.vertices[face[2]].position;
                Vec3 normal = Cross(p1 - p0, p2 - p0);
                if (Dot(normal, normal) < 1e-12f) continue; // the collapsed triangles at the poles
                // front faces run clockwise as seen from outside (left-handed)
                Vec3 outward = mesh.vertices[face[0]].normal + mesh.vertices[face[1]].normal +
                               mesh.vertices[face[2]].normal;
                if (Dot(normal, outward) < 0) std::swap(face[1], face[2]);
                mesh.faces.push_back(face);
                mesh.faceMaterials.push_back(part.material);
            }
        }
}

// ---------------------------------------------------------------------------------------------
// Animation

struct Quaternion
{
    float x = 0, y = 0, z = 0, w = 1;
};

Quaternion Multiply(Quaternion a, Quaternion b) // a then b, for row vectors
{
    // The product is written so that calls read in the order the turns happen, left to right.
    // Swapping the arguments changes the pose wherever the two turns have different axes.
    return {a.w * b.x + a.x * b.w + a.z * b.y - a.y * b.z,
            a.w * b.y + a.y * b.w + a.x * b.z - a.z * b.x,
            a.w * b.z + a.z * b.w + a.y * b.x - a.x * b.y,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Rotation by angle (degrees) about an axis, as a row-vector rotation.
Quaternion AxisAngle(Vec3 axis, float degrees)
{
    // A quaternion holds half the angle, hence 360 and not 180: 90 degrees gives pi / 4, with sine
    // and cosine both 0.7071.
    float half = degrees * kPi / 360.0f;
    Vec3 n = Normalize(axis) * std::sin(half);
    return {n.x, n.y, n.z, std::cos(half)};
}

Quaternion Euler(float pitchX, float yawY, float rollZ)
{
    // The roll about z is applied first, then the pitch about x, then the yaw about y. A limb is
    // thus spread sideways before it swings.
    return Multiply(Multiply(AxisAngle({0, 0, 1}, rollZ), AxisAngle({1, 0, 0}, pitchX)),
                    AxisAngle({0, 1, 0}, yawY));
}

// A pose is relative to the parent bone. The translation is in modelled units, and
// WriteAnimationSet scales it on output.
struct BonePose
{
    Quaternion rotation;
    Vec3 translation;
};

// Every bone at its joint, unturned.
std::array<BonePose, BoneCount> BindPose()
{
    // Rotations keep their default, the identity. The walk and the idle start from this pose and
    // move only the hips' translation, so every other bone keeps its bind offset and the limbs
    // keep their length.
    std::array<BonePose, BoneCount> pose;
    for (int bone = 0; bone < BoneCount; ++bone)
        pose[bone].translation = LocalOffset(bone);
    return pose;
}

// The pose of every bone at phase t in [0, 1) of the walk cycle.
std::array<BonePose, BoneCount> WalkPose(float t)
{
    std::array<BonePose, BoneCount> pose = BindPose();
    const float w = 2.0f * kPi * t;
    const float swing = std::sin(w);
    // The body rises and falls twice per cycle, once for each step. The offset is +0.06 at t = 0,
    // when the legs pass each other, and -0.18 at t = 0.25, when they are furthest apart.
    pose[Hips].translation.y += 0.12f * std::cos(2.0f * w) - 0.06f;
    pose[Hips].rotation = Euler(0, 6.0f * swing, 2.0f * std::cos(2.0f * w));
    // Spine and chest turn against the hips. At full swing the yaws 6, -4 and -5 leave the chest
    // at about -3 degrees, and the head's +5 brings the face back to about +2.
    pose[Spine].rotation = Euler(4.0f, -4.0f * swing, 0);
    pose[Chest].rotation = Euler(0, -5.0f * swing, -1.5f * std::cos(2.0f * w));
    pose[Head].rotation = Euler(-3.0f, 5.0f * swing, 0);
    for (int side = 0; side < 2; ++side)
    {
        float s = side ? -1.0f : 1.0f;          // mirror for the right side
        float legSwing = side ? -swing : swing; // legs in opposite phase
        // sin(w + pi) equals -sin(w), so phase and legSwing describe the same half-cycle shift for
        // the right leg. Changing one without the other would put knee and foot out of step with
        // the thigh.
        float phase = side ? w + kPi : w;
        int upperLeg = side ? RightUpperLeg : LeftUpperLeg;
        int lowerLeg = side ? RightLowerLeg : LeftLowerLeg;
        int foot = side ? RightFoot : LeftFoot;
        int upperArm = side ? RightUpperArm : LeftUpperArm;
        int lowerArm = side ? RightLowerArm : LeftLowerArm;
        int hand = side ? RightHand : LeftHand;
        // a positive turn about x swings a hanging limb forward (towards -z)
        pose[upperLeg].rotation = Euler(28.0f * legSwing, 0, 0);
        // The clamp leaves the knee at rest for half of the cycle and bends it during the other
        // half. With the constant -4 below, the lower leg turns between -4 and -54 degrees, and
        // the leg is never quite straight.
        float knee = std::max(0.0f, std::sin(phase + 1.2f));
        pose[lowerLeg].rotation = Euler(-50.0f * knee - 4.0f, 0, 0);
        pose[foot].rotation = Euler(12.0f * std::sin(phase - 0.6f), 0, 0);
        // Each arm swings against the leg of its own side. The roll is multiplied by s so that
        // both arms stand away from the body.
        pose[upperArm].rotation = Euler(-24.0f * legSwing, 0, 6.0f * s);
        pose[lowerArm].rotation = Euler(18.0f - 10.0f * legSwing, 0, 0);
        pose[hand].rotation = Euler(6.0f, 0, 0);
    }
    return pose;
}

// The idle: breathing, a slow look around, arms at rest.
std::array<BonePose, BoneCount> IdlePose(float t)
{
    std::array<BonePose, BoneCount> pose = BindPose();
    // The moving terms all use sin(w), so they are zero at t = 0 and return there at the end of
    // the cycle. The head reaches 22 degrees to one side at t = 0.25 and to the other at t = 0.75.
    const float w = 2.0f * kPi * t;
    pose[Hips].translation.y += 0.03f * std::sin(w);
    pose[Chest].rotation = Euler(-2.0f * std::sin(w), 0, 0);
    // The neck turns against the chest, taking back 1.5 of its 2 degrees, so the head nods less
    // than the chest moves.
    pose[Neck].rotation = Euler(1.5f * std::sin(w), 0, 0);
    pose[Head].rotation = Euler(0, 22.0f * std::sin(w), 3.0f * std::sin(w));
    for (int side = 0; side < 2; ++side)
    {
        float s = side ? -1.0f : 1.0f;
        pose[side ? RightClavicle : LeftClavicle].rotation = Euler(0, 0, 2.5f * s * std::sin(w));
        pose[side ? RightUpperArm : LeftUpperArm].rotation = Euler(3.0f, 0, 5.0f * s);
        pose[side ? RightLowerArm : LeftLowerArm].rotation =
            Euler(10.0f + 3.0f * std::sin(w), 0, 0);
    }
    return pose;
}

// ---------------------------------------------------------------------------------------------
// Writing

class Writer
{
public:
    // The writer borrows the file and never closes it; main does that after the last line.
    explicit Writer(std::FILE* file) : file(file) {}

    void Line(const std::string& text)
    {
        for (int i = 0; i < depth; ++i)
            std::fputs("  ", file);
        std::fputs(text.c_str(), file);
        std::fputc('\n', file);
    }
    void Open(const std::string& text)
    {
        // The header is printed at the current depth and only then does the depth grow. Close
        // lowers it first, so both braces of a block line up. Every Open needs its Close, or the
        // nesting in the file breaks.
        Line(text + " {");
        ++depth;
    }
    void Close()
    {
        --depth;
        Line("}");
    }

private:
    std::FILE* file;
    int depth = 0;
};

std::string Number(float value)
{
    // Values this small would print as zeros anyway; without this step the negative ones would
    // keep their sign.
    if (std::fabs(value) < 5e-7f) value = 0.0f; // never "-0.000000"
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

// Separators go between the values only. The caller adds the closing ones, since their number
// depends on how deep the values are nested in the file: {1, 2} gives "1.000000;2.000000".
std::string Numbers(std::initializer_list<float> values, const char* separator = ";")
{
    std::string text;
    for (float value : values)
    {
        if (!text.empty()) text += separator;
        text += Number(value);
    }
    return text;
}

// The functions below write their values in the member order declared here, counts before arrays.
// A change to a template needs the same change in the function that writes it. main puts this text
// ahead of all data objects.
const char* const kTemplates = R"(template Vector {
  <3D82AB5E-62DA-11cf-AB39-0020AF71E433>
  FLOAT x;
  FLOAT y;
  FLOAT z;
}

template Coords2d {
  <F6F23F44-7686-11cf-8F52-0040333594A3>
  FLOAT u;
  FLOAT v;
}

template Matrix4x4 {
  <F6F23F45-7686-11cf-8F52-0040333594A3>
  array FLOAT matrix[16];
}

template ColorRGBA {
  <35FF44E0-6C7C-11cf-8F52-0040333594A3>
  FLOAT red;
  FLOAT green;
  FLOAT blue;
  FLOAT alpha;
}

template ColorRGB {
  <D3E16E81-7835-11cf-8F52-0040333594A3>
  FLOAT red;
  FLOAT green;
  FLOAT blue;
}

template TextureFilename {
  <A42790E1-7810-11cf-8F52-0040333594A3>
  STRING filename;
}

template Material {
  <3D82AB4D-62DA-11cf-AB39-0020AF71E433>
  ColorRGBA faceColor;
  FLOAT power;
  ColorRGB specularColor;
  ColorRGB emissiveColor;
  [...]
}

template MeshFace {
  <3D82AB5F-62DA-11cf-AB39-0020AF71E433>
  DWORD nFaceVertexIndices;
  array DWORD faceVertexIndices[nFaceVertexIndices];
}

template MeshTextureCoords {
  <F6F23F40-7686-11cf-8F52-0040333594A3>
  DWORD nTextureCoords;
  array Coords2d textureCoords[nTextureCoords];
}

template MeshMaterialList {
  <F6F23F42-7686-11cf-8F52-0040333594A3>
  DWORD nMaterials;
  DWORD nFaceIndexes;
  array DWORD faceIndexes[nFaceIndexes];
  [Material <3D82AB4D-62DA-11cf-AB39-0020AF71E433>]
}

template MeshNormals {
  <F6F23F43-7686-11cf-8F52-0040333594A3>
  DWORD nNormals;
  array Vector normals[nNormals];
  DWORD nFaceNormals;
  array MeshFace faceNormals[nFaceNormals];
}

template Mesh {
  <3D82AB44-62DA-11cf-AB39-0020AF71E433>
  DWORD nVertices;
  array Vector vertices[nVertices];
  DWORD nFaces;
  array MeshFace faces[nFaces];
  [...]
}

template FrameTransformMatrix {
  <F6F23F41-7686-11cf-8F52-0040333594A3>
  Matrix4x4 frameMatrix;
}

template Frame {
  <3D82AB46-62DA-11cf-AB39-0020AF71E433>
  [...]
}

template XSkinMeshHeader {
  <3CF169CE-FF7C-44ab-93C0-F78F62D172E2>
  WORD nMaxSkinWeightsPerVertex;
  WORD nMaxSkinWeightsPerFace;
  WORD nBones;
}

template SkinWeights {
  <6F0D123B-BAD2-4167-A0D0-80224F25FABB>
  STRING transformNodeName;
  DWORD nWeights;
  array DWORD vertexIndices[nWeights];
  array FLOAT weights[nWeights];
  Matrix4x4 matrixOffset;
}

template AnimTicksPerSecond {
  <9E415A43-7BA6-4a73-8743-B73D47E88476>
  DWORD AnimTicksPerSecond;
}

template FloatKeys {
  <10DD46A9-775B-11cf-8F52-0040333594A3>
  DWORD nValues;
  array FLOAT values[nValues];
}

template TimedFloatKeys {
  <F406B180-7B3B-11cf-8F52-0040333594A3>
  DWORD time;
  FloatKeys tfkeys;
}

template AnimationKey {
  <10DD46A8-775B-11cf-8F52-0040333594A3>
  DWORD keyType;
  DWORD nKeys;
  array TimedFloatKeys keys[nKeys];
}

template AnimationOptions {
  <E2BF56C0-840F-11cf-8F52-0040333594A3>
  DWORD openclosed;
  DWORD positionquality;
}

template Animation {
  <3D82AB4F-62DA-11cf-AB39-0020AF71E433>
  [...]
}

template AnimationSet {
  <3D82AB50-62DA-11cf-AB39-0020AF71E433>
  [Animation <3D82AB4F-62DA-11cf-AB39-0020AF71E433>]
}
)";

void WriteMatrix(Writer& out, const std::array<float, 16>& m)
{
    for (int row = 0; row < 4; ++row)
    {
        // The sixteen values are taken row by row, with a translation in the last row, as row
        // vectors need. The last row ends with two semicolons: one closes the array and one the
        // matrix member around it.
        std::string text =
            Numbers({m[row * 4], m[row * 4 + 1], m[row * 4 + 2], m[row * 4 + 3]}, ",");
        out.Line(text + (row == 3 ? ";;" : ","));
    }
}

// A translation of the model's space as written to the file.
std::array<float, 16> Translation(Vec3 t)
{
    // Scaling happens here, so callers pass modelled units. The hips' height of 5.20 is written as
    // 15.6.
    t = t * kFileScale;
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, t.x, t.y, t.z, 1};
}

// Children are written inside their parent's braces, and that nesting is the only record of the
// hierarchy in the file. Starting from Hips, the recursion reaches all bones and stops at those
// without children.
void WriteFrames(Writer& out, int bone)
{
    out.Open(std::string("Frame ") + kBones[bone].name);
    out.Open("FrameTransformMatrix");
    WriteMatrix(out, Translation(LocalOffset(bone)));
    out.Close();
    for (int child = 0; child < BoneCount; ++child)
        if (kBones[child].parent == bone) WriteFrames(out, child);
    out.Close();
}

struct MaterialInfo
{
    const char* name;
    float r, g, b, power, specular;
    const char* texture;
};

// Entries stand in MaterialId order, because the face list refers to them by number. The texture
// names must match the files that WriteTextures creates.
const std::array<MaterialInfo, MaterialCount> kMaterials = {{
    {"RangerUniform", 1.0f, 1.0f, 1.0f, 12.0f, 0.08f, "ranger_uniform.bmp"},
    {"RangerSkin", 1.0f, 1.0f, 1.0f, 20.0f, 0.15f, "ranger_skin.png"},
    {"RangerGear", 1.0f, 1.0f, 1.0f, 40.0f, 0.35f, "ranger_gear.png"},
}};

// The vertex count and one record per vertex, the last closing the list.
template <typename Record> void WriteVertexList(Writer& out, const Mesh& mesh, Record record)
{
    out.Line(std::to_string(mesh.vertices.size()) + ";");
    // The record returns its values without a closing separator. A semicolon ends each record, a
    // comma separates it from the next, and a second semicolon ends the list: two vertices give
    // "x;y;z;," and then "x;y;z;;".
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i)
        out.Line(record(mesh.vertices[i]) + (i + 1 == mesh.vertices.size() ? ";;" : ";,"));
}

// The face count and the triangles, as the mesh and its normals both list them.
void WriteFaces(Writer& out, const Mesh& mesh)
{
    out.Line(std::to_string(mesh.faces.size()) + ";");
    for (std::size_t i = 0; i < mesh.faces.size(); ++i)
    {
        const auto& f = mesh.faces[i];
        // The leading 3 is the corner count that each face carries. Triangle 1, 15, 16 becomes
        // "3;1,15,16;,". The same indices serve the normals, because a vertex and its normal share
        // one index.
        out.Line("3;" + std::to_string(f[0]) + "," + std::to_string(f[1]) + "," +
                 std::to_string(f[2]) + (i + 1 == mesh.faces.size() ? ";;" : ";,"));
    }
}

// The material of each face and the materials with their textures.
void WriteMaterialList(Writer& out, const Mesh& mesh)
{
    out.Open("MeshMaterialList");
    out.Line(std::to_string(MaterialCount) + ";");
    out.Line(std::to_string(mesh.faceMaterials.size()) + ";");
    // These are plain numbers, not structures, so a comma alone separates them and a single
    // semicolon ends the list.
    for (std::size_t i = 0; i < mesh.faceMaterials.size(); ++i)
        out.Line(std::to_string(mesh.faceMaterials[i]) +
                 (i + 1 == mesh.faceMaterials.size() ? ";" : ","));
    for (const MaterialInfo& material : kMaterials)
    {
        out.Open(std::string("Material ") + material.name);
        // One semicolon ends the last colour component and the second ends the colour itself. The
        // power on the next line is a bare number and takes just one.
        out.Line(Numbers({material.r, material.g, material.b, 1.0f}) + ";;");
        out.Line(Number(material.power) + ";");
        out.Line(Numbers({material.specular, material.specular, material.specular}) + ";;");
        out.Line(Numbers({0, 0, 0}) + ";;");
        out.Open("TextureFilename");
        out.Line(std::string("\"") + material.texture + "\";");
        out.Close();
        out.Close();
    }
    out.Close();
}

// The skin header: the most bones on one vertex and on one face, and the bone count.
void WriteSkinHeader(Writer& out, const Mesh& mesh)
{
    int maxPerVertex = 0;
    for (const Vertex& vertex : mesh.vertices)
        maxPerVertex = std::max(maxPerVertex, vertex.influenceCount);
    int maxPerFace = 0;
    for (const auto& face : mesh.faces)
    {
        // Bones shared between corners count once, so three corners using {Hips, Spine}, {Hips,
        // Spine} and {Spine, Chest} give 3. The upper limit is nine, three for each corner.
        std::vector<int> bones;
        for (int corner : face)
            for (int i = 0; i < mesh.vertices[corner].influenceCount; ++i)
                if (std::find(bones.begin(), bones.end(), mesh.vertices[corner].bones[i]) ==
                    bones.end())
                    bones.push_back(mesh.vertices[corner].bones[i]);
        maxPerFace = std::max(maxPerFace, int(bones.size()));
    }
    out.Open("XSkinMeshHeader");
    out.Line(std::to_string(maxPerVertex) + ";");
    out.Line(std::to_string(maxPerFace) + ";");
    out.Line(std::to_string(BoneCount) + ";");
    out.Close();
}

// One SkinWeights per bone: the vertices it moves, their weights and its offset matrix.
void WriteSkinWeights(Writer& out, const Mesh& mesh, int bone)
{
    // The two lists are filled in step, since the file pairs the n-th index with the n-th weight.
    // A bone appears at most once per vertex, so no index repeats.
    std::vector<int> indices;
    std::vector<float> weights;
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v)
        for (int i = 0; i < mesh.vertices[v].influenceCount; ++i)
            if (mesh.vertices[v].bones[i] == bone)
            {
                indices.push_back(int(v));
                weights.push_back(mesh.vertices[v].weights[i]);
            }
    out.Open("SkinWeights");
    // The name ties these weights to the frame of the same name from WriteFrames. Both take it
    // from kBones, as do the animations.
    out.Line(std::string("\"") + kBones[bone].name + "\";");
    out.Line(std::to_string(indices.size()) + ";");
    for (std::size_t i = 0; i < indices.size(); ++i)
        out.Line(std::to_string(indices[i]) + (i + 1 == indices.size() ? ";" : ","));
    for (std::size_t i = 0; i < weights.size(); ++i)
        out.Line(Number(weights[i]) + (i + 1 == weights.size() ? ";" : ","));
    // the offset takes mesh space into the bone's space: the inverse of its bind transform
    WriteMatrix(out, Translation(kBones[bone].joint * -1.0f));
    out.Close();
}

void WriteMesh(Writer& out, const Mesh& mesh)
{
    out.Open("Mesh RangerBody");
    WriteVertexList(out, mesh,
                    [](const Vertex& vertex)
                    {
                        // Positions get the same scale as the frame and offset matrices. If only
                        // one of them were scaled, the skin would come away from the skeleton.
                        const Vec3 p = vertex.position * kFileScale;
                        return Numbers({p.x, p.y, p.z});
                    });
    WriteFaces(out, mesh);

    out.Open("MeshNormals");
    WriteVertexList(out, mesh,
                    [](const Vertex& vertex)
                    {
                        // A uniform scale does not change directions, so normals are written as
                        // they are.
                        const Vec3& n = vertex.normal;
                        return Numbers({n.x, n.y, n.z});
                    });
    WriteFaces(out, mesh);
    out.Close();

    out.Open("MeshTextureCoords");
    WriteVertexList(out, mesh, [](const Vertex& vertex) { return Numbers({vertex.u, vertex.v}); });
    out.Close();

    WriteMaterialList(out, mesh);
    WriteSkinHeader(out, mesh);
    // One block per bone, in table order, which matches the bone count announced in the skin
    // header.
    for (int bone = 0; bone < BoneCount; ++bone)
        WriteSkinWeights(out, mesh, bone);
    out.Close();
}

using PoseFunction = std::array<BonePose, BoneCount> (*)(float);

void WriteAnimationSet(Writer& out, const char* name, PoseFunction pose, float seconds,
                       int keyCount)
{
    std::vector<std::array<BonePose, BoneCount>> poses;
    // The modulo sends the last key back to phase 0, so it repeats the first pose exactly and the
    // loop closes without a jump. With 17 keys, key 8 samples 0.5 and key 16 samples 0. keyCount
    // must be at least 2, as the divisor is keyCount - 1.
    for (int key = 0; key < keyCount; ++key)
        poses.push_back(pose(float(key % (keyCount - 1)) / float(keyCount - 1)));
    // Keys are spread evenly from tick 0 to the full length. For the walk key 1 falls on tick 300
    // and key 16 on 4800; for the idle key 1 falls on 1200 and key 8 on 9600.
    auto tick = [&](int key)
    { return int(std::lround(seconds * kTicksPerSecond * key / (keyCount - 1))); };

    out.Open(std::string("AnimationSet ") + name);
    for (int bone = 0; bone < BoneCount; ++bone)
    {
        out.Open(std::string("Animation ") + name + "_" + kBones[bone].name);
        // The braces refer to the frame of this name, already written, rather than defining a new
        // object.
        out.Line(std::string("{ ") + kBones[bone].name + " }");
        // rotation keys are stored as (w, x, y, z) conjugates of the row-vector rotation
        out.Open("AnimationKey");
        // Key type 0 is rotation, with four values per key. Type 2, further down, is translation,
        // with three.
        out.Line("0;");
        out.Line(std::to_string(keyCount) + ";");
        for (int key = 0; key < keyCount; ++key)
        {
            const Quaternion& q = poses[key][bone].rotation;
            out.Line(std::to_string(tick(key)) + ";4;" + Numbers({q.w, -q.x, -q.y, -q.z}, ",") +
                     (key + 1 == keyCount ? ";;;" : ";;,"));
        }
        out.Close();
        out.Open("AnimationKey");
        out.Line("2;");
        out.Line(std::to_string(keyCount) + ";");
        for (int key = 0; key < keyCount; ++key)
        {
            // The keys take the place of the frame's own offset during playback, so they carry the
            // full local translation at file scale and not just the change from the bind pose.
            const Vec3 t = poses[key][bone].translation * kFileScale;
            out.Line(std::to_string(tick(key)) + ";3;" + Numbers({t.x, t.y, t.z}, ",") +
                     (key + 1 == keyCount ? ";;;" : ";;,"));
        }
        out.Close();
        out.Open("AnimationOptions");
        out.Line("1;");
        out.Line("1;");
        out.Close();
        out.Close();
    }
    out.Close();
}

// ---------------------------------------------------------------------------------------------
// Textures

bool WriteTextures(const std::string& directory)
{
    // woodland camouflage over olive drab cloth
    sample::Image uniform{128, 128, std::vector<std::uint8_t>(128 * 128 * 3)};
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            // The two layers have weights 0.6 and 0.4, so the sum stays within [0, 1], where the
            // thresholds below apply. Separate seeds keep the coarse and the fine pattern from
            // lining up.
            float blotch = sample::ValueNoise(float(x), float(y), 16.0f, 11) * 0.6f +
                           sample::ValueNoise(float(x), float(y), 6.0f, 12) * 0.4f;
            // Diagonal stripes, two pixels at full brightness and two at 93 percent, stand for the
            // weave of the cloth. A red of 92 drops to 85 after truncation.
            float weave = ((x + y) % 4 < 2) ? 1.0f : 0.93f;
            int r = 92, g = 98, b = 62; // olive drab
            if (blotch > 0.62f)
                r = 58, g = 64, b = 40;
            else if (blotch < 0.33f)
                r = 120, g = 108, b = 78;
            uniform.Set(x, y, int(r * weave), int(g * weave), int(b * weave));
        }

    // sun-tanned skin with a little grain
    sample::Image skin{64, 64, std::vector<std::uint8_t>(64 * 64 * 3)};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            // Noise in [0, 1] becomes an offset from -7 to +7, added alike to all three channels,
            // so the grain changes the brightness and hardly the hue.
            float grain = sample::ValueNoise(float(x), float(y), 4.0f, 21) * 14.0f - 7.0f;
            skin.Set(x, y, int(196 + grain), int(150 + grain), int(118 + grain));
        }

    // dark leather and webbing with stitch lines
    sample::Image gear{64, 64, std::vector<std::uint8_t>(64 * 64 * 3)};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            float grain = sample::ValueNoise(float(x), float(y), 3.0f, 31) * 18.0f;
            // Stitches are dashes of two pixels with gaps of two, on rows 2, 18, 34 and 50.
            bool stitch = (y % 16 == 2) && (x % 4 < 2);
            int shade = stitch ? 150 : int(52 + grain);
            // Green and blue are fixed fractions of the shade, which keeps light and dark pixels
            // in the same brown: shade 60 gives 60, 49, 37.
            gear.Set(x, y, shade, int(shade * 0.82f), int(shade * 0.62f));
        }

    // The chain stops at the first file that fails, and the later ones are then not attempted.
    return sample::WriteBmp(directory + "/ranger_uniform.bmp", uniform) &&
           sample::WritePng(directory + "/ranger_skin.png", skin) &&
           sample::WritePng(directory + "/ranger_gear.png", gear);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make-sample-model DIRECTORY\n");
        return 2;
    }
    const std::string directory = argv[1];
    const std::string path = directory + "/US Ranger.x";

    Mesh mesh;
    // The order of the parts decides the vertex and face numbers in the file, so reordering
    // BuildParts changes the output even when the shape stays the same.
    for (const Part& part : BuildParts())
        AddPart(mesh, part);

    // Binary mode stops the C library from translating line ends, so the bytes do not depend on
    // the platform.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
    {
        std::fprintf(stderr, "make-sample-model: %s: cannot write\n", path.c_str());
        return 1;
    }
    // This signature has to be the first thing in the file, since loaders recognise a text .x file
    // by it.
    std::fputs("xof 0303txt 0032\n", file);
    std::fputs(
        "// US Ranger: Morlith's sample figure, made by tools/sample/make_sample_model.cpp\n\n",
        file);
    std::fputs(kTemplates, file);
    std::fputc('\n', file);

    Writer out(file);
    out.Open("AnimTicksPerSecond");
    out.Line(std::to_string(kTicksPerSecond) + ";");
    out.Close();

    // the root turns the figure to face the start-up camera and lowers it so that the camera's
    // pivot, the origin, is at its middle
    out.Open("Frame Ranger");
    out.Open("FrameTransformMatrix");
    // A turn about y in row-vector form. With 145 degrees c is -0.819 and s is 0.574, so the
    // modelled facing direction (0, 0, -1) becomes (-0.574, 0, 0.819).
    float yaw = kFacingYawDegrees * kPi / 180.0f, c = std::cos(yaw), s = std::sin(yaw);
    // The middle at 5 modelled units is 15 in the file, so the figure moves down by 15. This
    // matrix is written directly and not through Translation, hence the scale here.
    const float lowered = -kMiddleHeight * kFileScale;
    WriteMatrix(out, {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, lowered, 0, 1});
    out.Close();
    out.Open("Frame RangerMesh");
    out.Open("FrameTransformMatrix");
    // A zero translation gives the identity. The mesh frame and the skeleton are siblings under
    // the root, so both take on its turn and its lowering equally.
    WriteMatrix(out, Translation({0, 0, 0}));
    out.Close();
    WriteMesh(out, mesh);
    out.Close();
    WriteFrames(out, Hips);
    out.Close();

    // The key counts include the repeated closing key, so these are 16 and 8 intervals.
    WriteAnimationSet(out, "Walk", WalkPose, 1.0f, 17);
    WriteAnimationSet(out, "Idle", IdlePose, 2.0f, 9);

    // The model file is closed before the textures are written, and they are skipped if closing
    // reports an error.
    bool written = std::fclose(file) == 0 && WriteTextures(directory);
    if (!written)
    {
        std::fprintf(stderr, "make-sample-model: %s: write failed\n", directory.c_str());
        return 1;
    }
    // The 25 parts of 165 vertices make 4125. Each part keeps 252 of its 280 triangles once the 28
    // at the poles are dropped, which makes 6300.
    std::printf("make-sample-model: %s: %zu vertices, %zu triangles, %d bones\n", path.c_str(),
                mesh.vertices.size(), mesh.faces.size(), int(BoneCount));
    return 0;
}
