// The .x model mapping: frames, mesh containers, materials, skins and animation sets.
#include "export/model_export.h"

#include "export/handedness.h"
#include "mesh/indexed_mesh.h"
#include "model/model_animation_set.h"
#include "platform/host/path_mapping.h"
#include "json/json_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{

// Writes an animated .x model into a glTF document. Constructing the writer exports the meshes and
// materials once; Place then builds a node tree for the frames at a given world transform, so
// several placements share the same meshes. Skins are made anew for each placement, since their
// joints are that placement's nodes. AddAnimations comes last: it adds one channel per track for
// the nodes recorded by the placements made so far. The frame to node maps and the container to
// mesh list carry the indices between these steps.
std::string DirectoryOf(const char* path)
{
    const std::string text = path ? path : "";
    const size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}

bool IsIdentity(const D3DXMATRIX& m)
{
    // Compared bit by bit, so a matrix with a -0 entry does not count as identity; the cost is one
    // more node in Place.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    return std::memcmp(&m, &identity, sizeof m) == 0;
}

// The material an attribute id of a container stands for (the default material beyond the
// file's list), as the model draws it.
D3DMATERIAL9 DefaultMaterial()
{
    // The members not set here stay zero, so this exports as opaque white without emission and
    // with roughness 1.
    D3DMATERIAL9 material{};
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {1, 1, 1, 1};
    return material;
}

// Influences of each vertex: the four strongest, normalised; a vertex no bone moves follows
// bone 0 alone, as Direct3D's software skinning treats it.
std::vector<VertexJoints> JointsOf(ID3DXSkinInfo* skin, size_t vertexCount)
{
    // Collected per vertex because the skin lists its weights per bone. The bone number becomes
    // the joint index, so AddSkin must list its joints in bone order.
    std::vector<std::vector<std::pair<float, DWORD>>> influences(vertexCount);
    for (DWORD bone = 0; bone < skin->GetNumBones(); ++bone)
    {
        const DWORD count = skin->GetNumBoneInfluences(bone);
        if (count == 0) continue;
        std::vector<DWORD> vertices(count);
        std::vector<float> weights(count);
        // A bone whose influences cannot be read is passed over; the remaining bones still count.
        if (FAILED(skin->GetBoneInfluence(bone, vertices.data(), weights.data()))) continue;
        for (DWORD i = 0; i < count; ++i)
        {
            // The negated test also drops NaN, for which any comparison is false.
            if (vertices[i] >= vertexCount || !(weights[i] > 0) || !std::isfinite(weights[i]))
                continue;
            auto& list = influences[vertices[i]];
            // A bone listed twice for a vertex is summed into one entry, so it cannot take up two
            // of the four slots.
            auto same = std::find_if(list.begin(), list.end(),
                                     [&](const auto& entry) { return entry.second == bone; });
            if (same != list.end())
                same->first += weights[i];
            else
                list.push_back({weights[i], bone});
        }
    }
    std::vector<VertexJoints> joints(vertexCount);
    for (size_t v = 0; v < vertexCount; ++v)
    {
        auto& list = influences[v];
        // The stable sort leaves equal weights in bone order, so the lower bone wins the last
        // slot.
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        if (list.size() > 4) list.resize(4);
        // The total is taken after the cut so that the kept weights sum to one: 0.4, 0.2, 0.2,
        // 0.1, 0.1 loses the last and is divided by 0.9.
        float total = 0;
        for (const auto& entry : list)
            total += entry.first;
        if (list.empty() || !(total > 0)) continue; // bone 0, weight 1
        for (size_t k = 0; k < 4; ++k)
        {
            // Unused slots get joint 0 with weight 0, which also overwrites the default weight.
            joints[v].joints[k] = k < list.size() ? static_cast<std::uint16_t>(list[k].second) : 0;
            joints[v].weights[k] = k < list.size() ? list[k].first / total : 0.0f;
        }
    }
    return joints;
}

// One sampler track in glTF seconds: keys sorted, the later of keys at one time kept, the last
// key held before the first (as the model samples) and up to the period.
struct Track
{
    // Strictly increasing, as glTF requires of sampler input; values holds as many floats per time
    // as components says.
    std::vector<float> times;
    std::vector<float> values;
    int components = 0;
};

// Converts keys with ticks into seconds through one push step that keeps the times increasing. The
// keys are taken by value because they are sorted here, and convert writes one key's components,
// at most four.
template <typename Key, typename Convert>
Track MakeTrack(std::vector<Key> keys, double ticksPerSecond, double period, int components,
                Convert convert)
{
    Track track;
    track.components = components;
    // Stable, so that keys at the same time stay in file order and the later one can replace the
    // earlier.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key& a, const Key& b) { return a.Time < b.Time; });
    // Without a usable tick rate the times mean nothing, and the track becomes a single key at 0.
    const bool timed = ticksPerSecond > 0 && std::isfinite(ticksPerSecond);
    auto push = [&](float time, const Key& key)
    {
        // A time that does not advance replaces the entry before it. This also covers ticks that
        // differ but round to the same float second.
        if (!track.times.empty() && !(time > track.times.back()))
        {
            track.values.resize(track.values.size() - components);
            track.times.pop_back();
        }
        float value[4];
        convert(key, value);
        track.times.push_back(time);
        track.values.insert(track.values.end(), value, value + components);
    };
    if (keys.empty()) return track;
    const float first = timed ? static_cast<float>(keys.front().Time / ticksPerSecond) : 0.0f;
    // With the first key at 1 s, the last key is written at 0 and just below 1 s, so the value
    // holds and then jumps instead of blending into the first key.
    if (timed && first > 0)
    {
        push(0.0f, keys.back());
        push(std::nextafter(first, 0.0f), keys.back());
    }
    for (const Key& key : keys)
    {
        const double seconds = timed ? key.Time / ticksPerSecond : 0.0;
        // Negative times collapse to 0, where the latest of them remains.
        push(std::isfinite(seconds) ? std::max(0.0f, static_cast<float>(seconds)) : 0.0f, key);
        if (!timed) break;
    }
    // With the last key at 2 s and a period of 3 s, a copy at 3 s makes the track last the whole
    // period. At least one time exists here, as empty input has returned.
    if (timed && std::isfinite(period) && static_cast<float>(period) > track.times.back())
        push(static_cast<float>(period), keys.back());
    return track;
}

// Rotation keys made continuous: each on the hemisphere of the one before, so that any
// interpolation takes the short arc the model takes.
void MakeContinuous(Track& rotations)
{
    // A quaternion and its negative are the same rotation. Going forward compares each key with
    // its already corrected neighbour: after (0, 0, 0, 1), a key (0, 0, 0, -1) has dot product -1
    // and is negated.
    for (size_t i = 4; i + 3 < rotations.values.size(); i += 4)
    {
        float* q = &rotations.values[i];
        const float* p = q - 4;
        if (p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + p[3] * q[3] < 0)
            for (int k = 0; k < 4; ++k)
                q[k] = -q[k];
    }
}

// The translation, rotation and scale tracks of one animated frame, in glTF's space, with no
// value that is not finite. Kinds without keys hold the identity while the set plays.
std::array<Track, 3> FrameTracks(const AnimationKeys& keys, double period)
{
    const D3DXKEY_VECTOR3 unitScale{0.0f, D3DXVECTOR3(1, 1, 1)};
    const D3DXKEY_VECTOR3 noTranslation{0.0f, D3DXVECTOR3(0, 0, 0)};
    const D3DXKEY_QUATERNION noRotation{0.0f, D3DXQUATERNION(0, 0, 0, 1)};
    // Puts a single key at time 0 in place of an empty list, so MakeTrack does not return an empty
    // track here.
    auto orNone = [](const auto& list, const auto& none)
    { return list.empty() ? std::vector<std::decay_t<decltype(none)>>{none} : list; };
    std::array<Track, 3> tracks = {
        MakeTrack(orNone(keys.translationKeys, noTranslation), keys.ticksPerSecond, period, 3,
                  [](const D3DXKEY_VECTOR3& key, float* out)
                  {
                      const D3DXVECTOR3 v = ToRightHanded(key.Value);
                      out[0] = v.x, out[1] = v.y, out[2] = v.z;
                  }),
        MakeTrack(orNone(keys.rotationKeys, noRotation), keys.ticksPerSecond, period, 4,
                  [](const D3DXKEY_QUATERNION& key, float* out)
                  {
                      // The model turns by the conjugate of each stored key.
                      D3DXQUATERNION q(-key.Value.x, -key.Value.y, -key.Value.z, key.Value.w);
                      q = ToRightHanded(q);
                      const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
                      // A key of zero or non-finite length has no direction to normalise and
                      // becomes no rotation.
                      if (!(length > 0) || !std::isfinite(length))
                          q = D3DXQUATERNION(0, 0, 0, 1);
                      else
                          q = D3DXQUATERNION(q.x / length, q.y / length, q.z / length,
                                             q.w / length);
                      out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
                  }),
        MakeTrack(orNone(keys.scaleKeys, unitScale), keys.ticksPerSecond, period, 3,
                  [](const D3DXKEY_VECTOR3& key, float* out)
                  { out[0] = key.Value.x, out[1] = key.Value.y, out[2] = key.Value.z; })};
    // Has to follow the conversion, since the signs are compared on the finished quaternions.
    MakeContinuous(tracks[1]);
    // Catches what the translation and scale conversions let through; the rotations are finite
    // already.
    for (Track& track : tracks)
        for (float& value : track.values)
            if (!std::isfinite(value)) value = 0;
    return tracks;
}

// One linear sampler: the track's times and values as accessors.
void WriteSampler(GltfDocument& document, const Track& track, JsonWriter& samplers)
{
    // The input is one float per key, and glTF requires its minimum and maximum. The output has
    // the same number of entries, each of the track's components.
    const int input = document.AddFloatAccessor(track.times.data(), track.times.size(), 1,
                                                GltfTarget::None, true);
    const int output = document.AddFloatAccessor(track.values.data(), track.times.size(),
                                                 track.components, GltfTarget::None, false);
    samplers.BeginObject();
    samplers.Key("input").Int(input).Key("output").Int(output);
    samplers.Key("interpolation").String("LINEAR");
    samplers.EndObject();
}

// The sampler drives the frame's node in every placement. glTF animates translation, rotation
// and scale, never a matrix, so an animated node's matrix becomes its parts.
void WriteChannels(GltfDocument& document,
                   const std::vector<std::map<const D3DXFRAME*, int>>& placements,
                   ModelFrame* frame, int sampler, const char* path, JsonWriter& channels)
{
    for (const auto& nodes : placements)
    {
        // A frame this placement has no node for gets no channel.
        const auto found = nodes.find(frame);
        if (found == nodes.end()) continue;
        channels.BeginObject();
        channels.Key("sampler").Int(sampler);
        channels.Key("target").BeginObject();
        channels.Key("node").Int(found->second).Key("path").String(path);
        channels.EndObject().EndObject();
        GltfNode& node = document.Node(found->second);
        // The first channel on a node does this; the later ones find the matrix gone. The reset is
        // needed because SetNodeTransform does not clear a matrix itself.
        if (node.matrix)
        {
            node.matrix.reset();
            SetNodeTransform(node, ToRightHanded(frame->TransformationMatrix), true);
        }
    }
}

// The animation object: its name, channels and samplers, and the set's period and looping as
// extras.
std::string AnimationJson(ModelAnimationSet& set, const JsonWriter& channels,
                          const JsonWriter& samplers)
{
    JsonWriter extras;
    extras.BeginObject();
    extras.Key("period").Float(static_cast<float>(set.period));
    extras.Key("loop").Bool(true);
    extras.Key("ticksPerSecond").Float(static_cast<float>(set.ticksPerSecond));
    extras.EndObject();
    // Channels and samplers were gathered side by side in two writers, so the object is joined
    // from their texts.
    std::string json = "{";
    if (set.GetName()) json += "\"name\":" + JsonQuote(set.GetName()) + ",";
    json += "\"channels\":" + channels.Text() + ",\"samplers\":" + samplers.Text() +
            ",\"extras\":" + extras.Text() + "}";
    return json;
}

ModelAnimationSet* OwnSetOf(ID3DXAnimationSet* set)
{
    void* own = nullptr;
    if (!set || FAILED(set->QueryInterface(IID_ModelAnimationSet, &own)) || !own) return nullptr;
    // The pointer came through void, so it is first cast back to the interface type and then down
    // to the class, which lets the compiler adjust the address if needed.
    auto* result = static_cast<ModelAnimationSet*>(static_cast<ID3DXAnimationSet*>(own));
    result->Release(); // the controller keeps it alive
    return result;
}

} // namespace

// Prefers translation, rotation and scale. When the matrix does not split into them, it is kept
// whole, or with forceTrs decomposed as well as possible; if that fails too, no matrix is set,
// because animated nodes may not have one.
void SetNodeTransform(GltfNode& node, const D3DXMATRIX& rightHanded, bool forceTrs)
{
    if (DecomposeTrs(rightHanded, node.translation, node.rotation, node.scale)) return;
    D3DXVECTOR3 s, t;
    D3DXQUATERNION q;
    // The parts cannot express shear, so for a sheared matrix the result is an approximation.
    if (forceTrs && SUCCEEDED(D3DXMatrixDecompose(&s, &q, &t, &rightHanded)))
    {
        D3DXQuaternionNormalize(&q, &q);
        const float translation[3] = {t.x, t.y, t.z}, rotation[4] = {q.x, q.y, q.z, q.w},
                    scale[3] = {s.x, s.y, s.z};
        std::copy(translation, translation + 3, node.translation);
        std::copy(rotation, rotation + 4, node.rotation);
        std::copy(scale, scale + 3, node.scale);
        return;
    }
    if (!forceTrs) node.matrix = GltfMatrix(rightHanded);
}

// The directory keeps its trailing separator, so MaterialOf can append a texture name directly. A
// model without frames writes no meshes.
ModelWriter::ModelWriter(GltfDocument& document, MaterialTable& materials, AnimatedModel& model)
    : document(document), materials(materials), model(model),
      directory(DirectoryOf(model.GetFilePath()))
{
    WriteMeshes(model.rootFrame);
}

int ModelWriter::MaterialOf(ModelMeshContainer* container, DWORD attribute)
{
    // The attribute id serves as an index into the container's materials, so both an id past the
    // end and a missing list take the default.
    if (attribute >= container->NumMaterials || !container->pMaterials)
        return materials.Get(DefaultMaterial(), "");
    const D3DXMATERIAL& material = container->pMaterials[attribute];
    std::string texture;
    // Texture names are relative to the model's directory; an empty or null name leaves the path
    // empty, which means no texture.
    if (material.pTextureFilename && material.pTextureFilename[0])
        texture = host::MapPath((directory + material.pTextureFilename).c_str());
    return materials.Get(material.MatD3D, texture);
}

// Siblings are walked in the loop and children by recursion, so the depth of the recursion follows
// the tree's depth and not its breadth.
void ModelWriter::WriteMeshes(D3DXFRAME* frame)
{
    for (; frame; frame = frame->pFrameSibling)
    {
        for (D3DXMESHCONTAINER* base = frame->pMeshContainer; base; base = base->pNextMeshContainer)
        {
            auto* container = static_cast<ModelMeshContainer*>(base);
            MeshArrays arrays;
            ID3DXMesh* mesh = container->mesh ? container->mesh->GetMesh() : nullptr;
            const bool read = ReadMesh(mesh, arrays);
            // The reference from GetMesh is given back before the result is tested, so that
            // skipping a container does not leak it. The arrays are copies and no longer need the
            // mesh.
            if (mesh) mesh->Release();
            if (!read) continue;
            std::vector<VertexJoints> joints;
            // Sized by the vertices read, because AddMesh looks up joints by the same vertex
            // number.
            if (container->pSkinInfo)
                joints = JointsOf(container->pSkinInfo, arrays.positions.size());
            const int index =
                AddMesh(document, container->Name ? container->Name : "", arrays,
                        container->pSkinInfo ? &joints : nullptr,
                        [&](DWORD attribute) { return MaterialOf(container, attribute); });
            // Containers that could not be read or have no faces are not recorded, and MeshOf then
            // answers -1 for them.
            if (index >= 0) meshes.push_back({container, index});
        }
        WriteMeshes(frame->pFrameFirstChild);
    }
}

int ModelWriter::MeshOf(const D3DXMESHCONTAINER* container) const
{
    for (const ContainerMesh& written : meshes)
        if (written.container == container) return written.mesh;
    return -1;
}

// Builds the node for a frame and everything below it, and records each frame in nodes for AddSkin
// and WriteChannels. Nodes are looked up by index after each AddNode; a held reference would be
// valid only if adding nodes does not move them.
int ModelWriter::PlaceFrame(D3DXFRAME* frame, std::map<const D3DXFRAME*, int>& nodes)
{
    const int node = document.AddNode(frame->Name ? frame->Name : "");
    nodes[frame] = node;
    SetNodeTransform(document.Node(node), ToRightHanded(frame->TransformationMatrix), false);
    for (D3DXMESHCONTAINER* base = frame->pMeshContainer; base; base = base->pNextMeshContainer)
    {
        const int mesh = MeshOf(base);
        // Skinned containers get their nodes in Place, once the joints exist.
        if (mesh < 0 || base->pSkinInfo) continue;
        // A glTF node holds one mesh. Of three unskinned containers, the first goes on the frame's
        // node and the other two on child nodes.
        if (document.Node(node).mesh < 0)
            document.Node(node).mesh = mesh;
        else
        {
            const int extra = document.AddNode(base->Name ? base->Name : "");
            document.Node(extra).mesh = mesh;
            document.Node(node).children.push_back(extra);
        }
    }
    for (D3DXFRAME* child = frame->pFrameFirstChild; child; child = child->pFrameSibling)
    {
        const int childNode = PlaceFrame(child, nodes);
        document.Node(node).children.push_back(childNode);
    }
    return node;
}

int ModelWriter::AddSkin(ModelMeshContainer* container,
                         const std::map<const D3DXFRAME*, int>& nodes)
{
    ID3DXSkinInfo* skin = container->pSkinInfo;
    std::vector<int> joints;
    std::vector<float> inverseBinds;
    // Adds exactly one joint per bone, in bone order, even when no frame is found; skipping one
    // would shift the joint indices that JointsOf gave the vertices.
    for (DWORD bone = 0; bone < skin->GetNumBones(); ++bone)
    {
        const LPCSTR name = skin->GetBoneName(bone);
        ModelFrame* frame = name ? model.FindFrame(name, nullptr) : nullptr;
        const auto found = frame ? nodes.find(frame) : nodes.end();
        int joint = found != nodes.end() ? found->second : -1;
        // A frame is one joint at most: a second bone on it gets a node of its own there, and
        // a bone without a frame an unmoving node at the root, as the model poses it.
        if (joint >= 0 && std::find(joints.begin(), joints.end(), joint) != joints.end())
        {
            // No transform is set on this child, so it moves with the frame's node while keeping
            // its own inverse bind matrix. The name is not null here, since a frame was found by
            // it.
            const int extra = document.AddNode(name);
            document.Node(joint).children.push_back(extra);
            joint = extra;
        }
        else if (joint < 0)
        {
            joint = document.AddNode(name ? name : "");
            document.AddSceneRoot(joint);
        }
        joints.push_back(joint);
        // The offset matrices must hold an entry for each bone of the skin; they stay parallel to
        // the joints.
        const std::vector<float> inverse =
            GltfMatrix(ToRightHanded(container->boneOffsetMatrices[bone]));
        inverseBinds.insert(inverseBinds.end(), inverse.begin(), inverse.end());
    }
    // glTF does not allow a skin without joints, and Place then leaves the mesh out.
    if (joints.empty()) return -1;
    JsonWriter json;
    json.BeginObject();
    json.Key("inverseBindMatrices").Int(document.AddMatrixAccessor(inverseBinds));
    json.Key("joints").BeginArray();
    for (int joint : joints)
        json.Int(joint);
    json.EndArray();
    json.EndObject();
    return document.AddSkin(json.Text());
}

int ModelWriter::Place(const D3DXMATRIX& world)
{
    if (!model.rootFrame) return -1;
    // A fresh map for each placement, so that its skins and channels refer to its own nodes.
    std::map<const D3DXFRAME*, int> nodes;
    std::vector<int> roots;
    for (D3DXFRAME* frame = model.rootFrame; frame; frame = frame->pFrameSibling)
        roots.push_back(PlaceFrame(frame, nodes));

    int top = roots.front();
    // A single root under an identity world is itself the top. Otherwise a nameless node carries
    // the world transform and gathers the roots.
    if (!IsIdentity(world) || roots.size() > 1)
    {
        top = document.AddNode("");
        SetNodeTransform(document.Node(top), ToRightHanded(world), false);
        document.Node(top).children = roots;
    }
    document.AddSceneRoot(top);

    // Skinned meshes: one node each at the root, skinned by this placement's joints.
    for (const auto& [container, mesh] : meshes)
    {
        if (!container->pSkinInfo) continue;
        const int skin = AddSkin(container, nodes);
        if (skin < 0) continue;
        const int node = document.AddNode(container->Name ? container->Name : "");
        document.Node(node).mesh = mesh;
        document.Node(node).skin = skin;
        document.AddSceneRoot(node);
    }
    // Moved last, because AddSkin reads the map above. Only placements recorded here before
    // AddAnimations are animated.
    placements.push_back(std::move(nodes));
    return top;
}

void ModelWriter::AddAnimations()
{
    ID3DXAnimationController* controller = model.animationController;
    // Without a placement there are no nodes to drive. Each call writes the sets again, so one
    // call after the last Place is enough.
    if (!controller || placements.empty()) return;
    for (UINT s = 0; s < controller->GetNumAnimationSets(); ++s)
    {
        ID3DXAnimationSet* base = nullptr;
        if (FAILED(controller->GetAnimationSet(s, &base)) || !base) continue;
        // Sets of another class do not expose their keys here and are passed over.
        if (ModelAnimationSet* set = OwnSetOf(base)) AddAnimation(*set);
        // Gives back the reference from GetAnimationSet, which must hold until AddAnimation is
        // done with the set.
        base->Release();
    }
}

void ModelWriter::AddAnimation(ModelAnimationSet& set)
{
    static const char* const paths[3] = {"translation", "rotation", "scale"};
    JsonWriter samplers, channels;
    samplers.BeginArray();
    channels.BeginArray();
    int samplerCount = 0;
    for (const AnimationKeys& keys : set.animations)
    {
        ModelFrame* frame = model.FindFrame(keys.name.c_str(), nullptr);
        // Keys for a name the model has no frame for add neither samplers nor channels.
        if (!frame) continue;
        const std::array<Track, 3> tracks = FrameTracks(keys, set.period);
        // The order of paths must match that of FrameTracks. The count rises with each sampler
        // written, so it is the next one's index: the second frame's rotation is sampler 4.
        for (int k = 0; k < 3; ++k)
        {
            WriteSampler(document, tracks[k], samplers);
            WriteChannels(document, placements, frame, samplerCount, paths[k], channels);
            ++samplerCount;
        }
    }
    samplers.EndArray();
    channels.EndArray();
    // A set that matches no frame would have empty arrays, which glTF does not allow, so it is not
    // written.
    if (samplerCount > 0) document.AddAnimation(AnimationJson(set, channels, samplers));
}
