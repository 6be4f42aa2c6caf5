/*
 * Evaluates a glTF asset on the CPU, so that a test can ask where each vertex stands at a given
 * time. ReadGlb has to fill the JSON and the binary bytes first, since the accessor reads index
 * into both. WorldMatrices starts from the nodes' resting transforms, overwrites the parts an
 * animation drives and composes them down the hierarchy. Its result goes to PosedPositions, which
 * places or skins the vertices of one primitive. Indices and offsets are used as they stand, so
 * the asset must be consistent.
 */
#include "tests/export/gltf_asset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace gltf_test
{
namespace
{

using Quat = std::array<float, 4>; // x, y, z, w

Mat4 Identity()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// The product applies b first and then a, with the element of column c and row r at c * 4 + r. If
// b scales by 2 and a moves by 1 along x, x = 3 becomes 7.
Mat4 Multiply(const Mat4& a, const Mat4& b)
{
    Mat4 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
        {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = s;
        }
    return r;
}

// Builds translation times rotation times scale; the quaternion must have unit length. For (0, 0,
// 0.7071, 0.7071) the first column is (0, 1, 0), a quarter turn that takes x to y.
Mat4 Compose(const Vec3& t, const Quat& q, const Vec3& s)
{
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                        2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                        2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
    Mat4 m = Identity();
    // Each scale factor multiplies a whole column, so scaling happens before rotation, along the
    // node's own axes.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            m[c * 4 + row] = r[c * 3 + row] * s[c];
    m[12] = t[0], m[13] = t[1], m[14] = t[2];
    return m;
}

// Treats v as a point, so the translation is added. The fourth row is taken to be 0, 0, 0, 1.
Vec3 Transform(const Mat4& m, const Vec3& v)
{
    return {m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12],
            m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13],
            m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14]};
}

Quat Slerp(Quat a, Quat b, float t)
{
    float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // A quaternion and its negative are the same rotation. A negative dot product means the long
    // way round, so flipping b picks the shorter arc.
    if (dot < 0)
    {
        for (float& v : b)
            v = -v;
        dot = -dot;
    }
    float wa = 1 - t, wb = t;
    // Close to parallel the sine nears zero and the division would blow up, so the linear weights
    // stay. At a right angle between a and b and t = 0.5, both weights are 0.7071.
    if (dot < 0.9995f)
    {
        const float theta = std::acos(dot), sine = std::sin(theta);
        wa = std::sin((1 - t) * theta) / sine;
        wb = std::sin(t * theta) / sine;
    }
    Quat r;
    for (int k = 0; k < 4; ++k)
        r[k] = wa * a[k] + wb * b[k];
    // Linear weights shorten the result slightly, and Compose needs unit length.
    const float length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
    for (float& v : r)
        v /= length;
    return r;
}

// The last return is the size of MAT4, the type of the inverse bind matrices.
size_t ComponentsOf(const std::string& type)
{
    if (type == "SCALAR") return 1;
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4") return 4;
    return 16;
}

// Keeps translation, rotation and scale apart because a channel replaces one of them at a time.
// The defaults give the identity, and the flag makes ComposeWorld take m instead of the three
// parts.
struct Local
{
    Vec3 t{0, 0, 0};
    Quat r{0, 0, 0, 1};
    Vec3 s{1, 1, 1};
    bool matrix = false;
    Mat4 m = Identity();
};

// Each node's own transform as the file gives it.
std::vector<Local> ReadLocals(const nlohmann::json& nodes)
{
    std::vector<Local> locals(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const auto& node = nodes[i];
        if (node.contains("matrix"))
        {
            locals[i].matrix = true;
            for (int k = 0; k < 16; ++k)
                locals[i].m[k] = node["matrix"][k];
        }
        if (node.contains("translation"))
            for (int k = 0; k < 3; ++k)
                locals[i].t[k] = node["translation"][k];
        if (node.contains("rotation"))
            for (int k = 0; k < 4; ++k)
                locals[i].r[k] = node["rotation"][k];
        if (node.contains("scale"))
            for (int k = 0; k < 3; ++k)
                locals[i].s[k] = node["scale"][k];
    }
    return locals;
}

// The channel's value at `seconds`, linear (spherical for rotations) between its keys, set on
// its node.
void ApplyChannel(const GltfAsset& asset, const nlohmann::json& anim, const nlohmann::json& channel,
                  float seconds, std::vector<Local>& locals)
{
    const auto& sampler = anim["samplers"][channel["sampler"].get<int>()];
    const std::vector<float> times = asset.Floats(sampler["input"]);
    const std::vector<float> values = asset.Floats(sampler["output"]);
    const std::string path = channel["target"]["path"];
    // Finds the keys i and j around the time and the share of the way between them. For keys at 0,
    // 1 and 3 and a time of 2, i is 1, j is 2 and share is 0.5. Before the first key or after the
    // last, share stays 0 and the end value holds. There must be at least one key.
    size_t i = 0;
    float share = 0;
    if (seconds >= times.back())
        i = times.size() - 1;
    else if (seconds > times.front())
    {
        // Stops at the last key not later than the time, so the next key is strictly later and the
        // divisor below is positive even when two keys share a time.
        while (i + 1 < times.size() && times[i + 1] <= seconds)
            ++i;
        if (i + 1 < times.size()) share = (seconds - times[i]) / (times[i + 1] - times[i]);
    }
    // At the last key j equals i, which keeps the reads inside the values.
    const size_t j = std::min(i + 1, times.size() - 1);
    Local& local = locals[channel["target"]["node"].get<int>()];
    if (path == "rotation")
    {
        const Quat a{values[i * 4], values[i * 4 + 1], values[i * 4 + 2], values[i * 4 + 3]};
        const Quat b{values[j * 4], values[j * 4 + 1], values[j * 4 + 2], values[j * 4 + 3]};
        local.r = Slerp(a, b, share);
        return;
    }
    Vec3 v;
    for (size_t k = 0; k < 3; ++k)
        v[k] = values[i * 3 + k] + share * (values[j * 3 + k] - values[i * 3 + k]);
    (path == "translation" ? local.t : local.s) = v;
}

// Every node's world matrix: its parents' composed with its own.
std::vector<Mat4> ComposeWorld(const nlohmann::json& nodes, const std::vector<Local>& locals)
{
    std::vector<Mat4> world(nodes.size(), Identity());
    // The file lists children, but composing needs parents, so the links are turned round first;
    // -1 marks a root.
    std::vector<int> parent(nodes.size(), -1);
    for (size_t i = 0; i < nodes.size(); ++i)
        for (const auto& child : nodes[i].value("children", nlohmann::json::array()))
            parent[child.get<int>()] = static_cast<int>(i);
    std::vector<bool> done(nodes.size(), false);
    // Resolves parents before children whatever the order of the nodes, and computes each matrix
    // once. The lambda receives itself as an argument in order to recurse. The returned references
    // stay valid because world is never resized; the links must form no cycle.
    auto resolve = [&](auto&& self, size_t i) -> const Mat4&
    {
        if (!done[i])
        {
            const Local& l = locals[i];
            const Mat4 local = l.matrix ? l.m : Compose(l.t, l.r, l.s);
            world[i] = parent[i] < 0 ? local : Multiply(self(self, parent[i]), local);
            done[i] = true;
        }
        return world[i];
    };
    for (size_t i = 0; i < nodes.size(); ++i)
        resolve(resolve, i);
    return world;
}

} // namespace

// Components are read one after another from the sum of the two offsets, so the data must be
// tightly packed. A normalised byte of 51 becomes 0.2.
std::vector<float> GltfAsset::Floats(int index) const
{
    const auto& accessor = json["accessors"][index];
    const auto& view = json["bufferViews"][accessor["bufferView"].get<int>()];
    const size_t offset =
        view.value("byteOffset", size_t(0)) + accessor.value("byteOffset", size_t(0));
    const size_t count = accessor["count"].get<size_t>() * ComponentsOf(accessor["type"]);
    const int type = accessor["componentType"];
    const bool normalized = accessor.value("normalized", false);
    std::vector<float> out(count);
    for (size_t i = 0; i < count; ++i)
    {
        const std::uint8_t* at = bin.data() + offset;
        if (type == 5126)
            std::memcpy(&out[i], at + 4 * i, 4);
        else if (type == 5121)
            out[i] = at[i] / (normalized ? 255.0f : 1.0f);
        else
        {
            std::uint16_t v;
            // Copying bytes avoids a misaligned read, as the offset need not be a multiple of the
            // value's size.
            std::memcpy(&v, at + 2 * i, 2);
            out[i] = v / (normalized ? 65535.0f : 1.0f);
        }
    }
    return out;
}

// Widens one- and two-byte values to 32 bits and copies four-byte ones, with no scaling.
std::vector<std::uint32_t> GltfAsset::Integers(int index) const
{
    const auto& accessor = json["accessors"][index];
    const auto& view = json["bufferViews"][accessor["bufferView"].get<int>()];
    const size_t offset =
        view.value("byteOffset", size_t(0)) + accessor.value("byteOffset", size_t(0));
    const size_t count = accessor["count"].get<size_t>() * ComponentsOf(accessor["type"]);
    const int type = accessor["componentType"];
    std::vector<std::uint32_t> out(count);
    const std::uint8_t* at = bin.data() + offset;
    for (size_t i = 0; i < count; ++i)
    {
        if (type == 5121)
            out[i] = at[i];
        else if (type == 5123)
        {
            std::uint16_t v;
            std::memcpy(&v, at + 2 * i, 2);
            out[i] = v;
        }
        else
            std::memcpy(&out[i], at + 4 * i, 4);
    }
    return out;
}

// Raw bytes are copied without conversion, so the accessor must hold 32-bit floats. Another
// accessor over the same bytes sees the change too.
void GltfAsset::SetFloats(int index, const std::vector<float>& values)
{
    const auto& accessor = json["accessors"][index];
    const auto& view = json["bufferViews"][accessor["bufferView"].get<int>()];
    const size_t offset =
        view.value("byteOffset", size_t(0)) + accessor.value("byteOffset", size_t(0));
    std::memcpy(bin.data() + offset, values.data(), values.size() * 4);
}

bool ReadGlb(const std::string& path, GltfAsset& asset, std::string* reason)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // Gives 0 when four bytes don't fit, which then fails the comparisons with the expected marks.
    auto u32 = [&](size_t at)
    {
        std::uint32_t v = 0;
        if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    // The header takes 12 bytes and the first chunk's length and type 8 more. A file that could
    // not be opened yields no bytes and ends here as well.
    if (bytes.size() < 20 || u32(0) != 0x46546C67 || u32(4) != 2 || u32(8) != bytes.size())
    {
        *reason = "not a glTF 2.0 binary file of the stated length";
        return false;
    }
    const size_t jsonLength = u32(12);
    if (u32(16) != 0x4E4F534A || 20 + jsonLength > bytes.size())
    {
        *reason = "no JSON chunk";
        return false;
    }
    asset.json = nlohmann::json::parse(bytes.begin() + 20, bytes.begin() + 20 + jsonLength);
    // With 100 bytes of JSON the next chunk starts at 120, its type is at 124 and its data at 128.
    const size_t binAt = 20 + jsonLength;
    // The binary chunk is optional; without it bin keeps what the caller passed in.
    if (binAt + 8 <= bytes.size() && u32(binAt + 4) == 0x004E4942)
        asset.bin.assign(bytes.begin() + binAt + 8, bytes.begin() + binAt + 8 + u32(binAt));
    return true;
}

std::vector<Mat4> WorldMatrices(const GltfAsset& asset, int animation, float seconds)
{
    const auto& nodes = asset.json["nodes"];
    std::vector<Local> locals = ReadLocals(nodes);
    // A negative animation skips this step and leaves the resting pose. Parts that no channel
    // drives keep their resting values in either case.
    if (animation >= 0)
    {
        const auto& anim = asset.json["animations"][animation];
        for (const auto& channel : anim["channels"])
            ApplyChannel(asset, anim, channel, seconds, locals);
    }
    return ComposeWorld(nodes, locals);
}

std::vector<Vec3> PosedPositions(const GltfAsset& asset, const std::vector<Mat4>& world, int node,
                                 int primitive)
{
    const auto& n = asset.json["nodes"][node];
    const auto& p = asset.json["meshes"][n["mesh"].get<int>()]["primitives"][primitive];
    const std::vector<float> positions = asset.Floats(p["attributes"]["POSITION"]);
    std::vector<Vec3> out(positions.size() / 3);
    if (!n.contains("skin"))
    {
        for (size_t v = 0; v < out.size(); ++v)
            out[v] = Transform(world[node],
                               {positions[v * 3], positions[v * 3 + 1], positions[v * 3 + 2]});
        return out;
    }
    // For a skinned mesh the node's own world matrix is not used, as glTF prescribes; the joints
    // alone place the vertices.
    const auto& skin = asset.json["skins"][n["skin"].get<int>()];
    const std::vector<float> inverse = asset.Floats(skin["inverseBindMatrices"]);
    std::vector<Mat4> joints;
    for (size_t j = 0; j < skin["joints"].size(); ++j)
    {
        Mat4 ibm;
        std::copy(inverse.begin() + j * 16, inverse.begin() + j * 16 + 16, ibm.begin());
        // The inverse bind matrix takes a vertex into the joint's space, and the joint's world
        // matrix then carries it to the pose.
        joints.push_back(Multiply(world[skin["joints"][j].get<int>()], ibm));
    }
    const std::vector<std::uint32_t> jointIds = asset.Integers(p["attributes"]["JOINTS_0"]);
    const std::vector<float> weights = asset.Floats(p["attributes"]["WEIGHTS_0"]);
    for (size_t v = 0; v < out.size(); ++v)
    {
        const Vec3 bind{positions[v * 3], positions[v * 3 + 1], positions[v * 3 + 2]};
        Vec3 sum{0, 0, 0};
        for (int k = 0; k < 4; ++k)
        {
            const float w = weights[v * 4 + k];
            // An unused slot is skipped before its joint number is looked up. That number indexes
            // the skin's joint list, not the nodes.
            if (w == 0) continue;
            const Vec3 moved = Transform(joints.at(jointIds[v * 4 + k]), bind);
            for (int c = 0; c < 3; ++c)
                sum[c] += w * moved[c];
        }
        out[v] = sum;
    }
    return out;
}

float Duration(const GltfAsset& asset, int animation)
{
    float longest = 0;
    for (const auto& sampler : asset.json["animations"][animation]["samplers"])
    {
        const std::vector<float> times = asset.Floats(sampler["input"]);
        // Key times ascend, so the last is the sampler's largest. Samplers that end at 1.2 and 2.5
        // give 2.5.
        if (!times.empty()) longest = std::max(longest, times.back());
    }
    return longest;
}

} // namespace gltf_test
