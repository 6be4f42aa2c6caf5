// D3DXLoadMeshHierarchyFromX: the .x reader's model turned into frames and mesh containers made
// by the caller's allocator, D3DX meshes with their materials, effect instances, adjacency and
// skin information, and an animation controller with one keyframed set per AnimationSet.
//
// Rotation keys. The public models' first keys restate their frames' FrameTransformMatrix, and
// there the frame's rotation is D3DXMatrixRotationQuaternion of the conjugate of the stored
// (w, x, y, z), not of the stored quaternion itself. The keys are registered as stored; the
// keyframed set and the model's own set sample their conjugates.
#include "platform/d3dx9/d3dx9anim.h"

#include "platform/d3dx9/mesh/mesh_object.h"

#include "platform/d3dx9/xfile/xfile_reader.h"
#include "platform/host/load_progress.h"
#include "platform/host/load_report.h"
#include "platform/host/path_mapping.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace
{

// Releases a counted object at the end of a scope.
template <class T> struct Held
{
    T* object = nullptr;
    // Does nothing while object is null, so a create call that failed without filling the pointer
    // needs no cleanup. To keep the object past the scope, copy the pointer out and set object to
    // null, as CreateController does at its end.
    ~Held()
    {
        if (object) object->Release();
    }
};

// The result borrows the string's buffer, so it holds only while the model's string lives
// unchanged. An empty name becomes null, so the allocator is told that there is no name rather
// than given a name of zero length.
const char* NameOrNone(const std::string& name)
{
    return name.empty() ? nullptr : name.c_str();
}

// Positions are always present and the other fields depend on the mesh's flags. CreateMesh writes
// its vertices in this same field order, so a field added here needs a matching copy there. With
// every flag set a vertex takes 12 + 12 + 4 + 8 = 36 bytes.
DWORD MeshFvf(const d3dx::Mesh& mesh)
{
    DWORD fvf = D3DFVF_XYZ;
    if (mesh.hasNormals) fvf |= D3DFVF_NORMAL;
    if (mesh.hasColors) fvf |= D3DFVF_DIFFUSE;
    if (mesh.hasTexcoords) fvf |= D3DFVF_TEX1;
    return fvf;
}

// Writes the model's vertices, indices and attribute ids into a new mesh.
HRESULT CreateMesh(const d3dx::Mesh& source, DWORD options, IDirect3DDevice9* device,
                   ID3DXMesh** result)
{
    const DWORD fvf = MeshFvf(source);
    const DWORD vertexCount = source.VertexCount();
    // 65535 vertices use indices 0 to 65534, which fit in 16 bits; from 65536 vertices on, the
    // mesh is asked for 32-bit indices. The options are a by-value copy, so the caller's flags
    // stay as they were.
    if (vertexCount > 0xFFFF) options |= D3DXMESH_32BIT;
    HRESULT hr = D3DXCreateMeshFVF(source.FaceCount(), vertexCount, options, fvf, device, result);
    if (FAILED(hr)) return hr;
    ID3DXMesh* mesh = *result;
    // The step between vertices comes from the mesh itself, so the loop below follows the layout
    // that was really created.
    const DWORD stride = mesh->GetNumBytesPerVertex();

    void* vertices = nullptr;
    hr = mesh->LockVertexBuffer(0, &vertices);
    if (SUCCEEDED(hr))
    {
        auto* out = static_cast<std::uint8_t*>(vertices);
        for (DWORD v = 0; v < vertexCount; ++v, out += stride)
        {
            // A second pointer walks the fields while out stays at the vertex start. With all
            // fields present the normal lies at offset 12, the colour at 24 and the texture
            // coordinates at 28; without a normal the later fields move down by 12.
            std::uint8_t* o = out;
            std::memcpy(o, &source.positions[v], 12);
            o += 12;
            if (source.hasNormals)
            {
                std::memcpy(o, &source.normals[v], 12);
                o += 12;
            }
            if (source.hasColors)
            {
                std::memcpy(o, &source.colors[v], 4);
                o += 4;
            }
            if (source.hasTexcoords) std::memcpy(o, &source.texcoords[v], 8);
        }
        mesh->UnlockVertexBuffer();
        void* indices = nullptr;
        hr = mesh->LockIndexBuffer(0, &indices);
        if (SUCCEEDED(hr))
        {
            // The mesh is asked for its index width because the caller's own options may have
            // requested 32 bits for a small mesh. In the 16-bit case the narrowing loses nothing,
            // as long as each index is below the vertex count.
            if (mesh->GetOptions() & D3DXMESH_32BIT)
                std::memcpy(indices, source.indices.data(), source.indices.size() * 4);
            else
                for (std::size_t i = 0; i < source.indices.size(); ++i)
                    static_cast<std::uint16_t*>(indices)[i] =
                        static_cast<std::uint16_t>(source.indices[i]);
            mesh->UnlockIndexBuffer();
        }
    }
    if (SUCCEEDED(hr))
    {
        DWORD* attributes = nullptr;
        hr = mesh->LockAttributeBuffer(0, &attributes);
        if (SUCCEEDED(hr))
        {
            // One DWORD per face. The byte count comes from the source array, so it must hold no
            // more entries than the mesh has faces.
            std::memcpy(attributes, source.attributes.data(), source.attributes.size() * 4);
            mesh->UnlockAttributeBuffer();
        }
    }
    // Every failure after creation ends here. A buffer that was locked has been unlocked by now,
    // so the half-filled mesh can be released, and the caller's pointer is cleared so that it
    // cannot be released twice.
    if (FAILED(hr))
    {
        mesh->Release();
        *result = nullptr;
    }
    return hr;
}

// Bone number b in the skin is the position in source.bones. The caller must pass a pointer that
// starts as null, since the cleanup tests *result even when creation itself failed.
HRESULT CreateSkinInfo(const d3dx::Mesh& source, DWORD fvf, ID3DXSkinInfo** result)
{
    HRESULT hr = D3DXCreateSkinInfoFVF(source.VertexCount(), fvf,
                                       static_cast<DWORD>(source.bones.size()), result);
    // Success is part of the loop condition, so a failed creation never reaches the dereference of
    // *result, and the first bone that fails ends the loop.
    for (DWORD b = 0; SUCCEEDED(hr) && b < source.bones.size(); ++b)
    {
        const d3dx::Bone& bone = source.bones[b];
        hr = (*result)->SetBoneName(b, bone.frameName.c_str());
        if (SUCCEEDED(hr)) hr = (*result)->SetBoneOffsetMatrix(b, &bone.offset);
        if (SUCCEEDED(hr))
            hr = (*result)->SetBoneInfluence(b, static_cast<DWORD>(bone.vertices.size()),
                                             bone.vertices.data(), bone.weights.data());
    }
    if (FAILED(hr) && *result)
    {
        (*result)->Release();
        *result = nullptr;
    }
    return hr;
}

// The published records of one mesh's materials and effect instances, pointing into the model.
struct MaterialRecords
{
    std::vector<D3DXMATERIAL> materials;
    std::vector<D3DXEFFECTINSTANCE> effects;
    // One inner array per material; each effect record's pDefaults points into its own, so these
    // arrays must live as long as the effect records are in use.
    std::vector<std::vector<D3DXEFFECTDEFAULT>> defaults;
};

// Copies no strings or parameter values: the records hold pointers into the mesh, which must stay
// in place and unchanged while they are used. Materials and effects are paired by index, so
// mesh.effects needs at least as many entries as mesh.materials.
void FillMaterials(const d3dx::Mesh& mesh, MaterialRecords& records)
{
    records.materials.resize(mesh.materials.size());
    records.effects.resize(mesh.materials.size());
    records.defaults.resize(mesh.materials.size());
    for (std::size_t i = 0; i < mesh.materials.size(); ++i)
    {
        const d3dx::Material& m = mesh.materials[i];
        D3DXMATERIAL& out = records.materials[i];
        out.MatD3D = {};
        out.MatD3D.Diffuse = m.diffuse;
        // The model's material supplies no ambient colour here, so opaque black is used.
        out.MatD3D.Ambient = {0, 0, 0, 1};
        out.MatD3D.Specular = m.specular;
        out.MatD3D.Emissive = m.emissive;
        out.MatD3D.Power = m.power;
        // an empty texture name means no texture
        out.pTextureFilename = m.hasTexture && !m.textureFilename.empty()
                                   ? const_cast<char*>(m.textureFilename.c_str())
                                   : nullptr;

        const d3dx::EffectInstance& effect = mesh.effects[i];
        std::vector<D3DXEFFECTDEFAULT>& defaults = records.defaults[i];
        // The parameter must be taken by reference: the Dword case stores the address of its
        // member, and a loop copy would leave that pointer dangling.
        for (const d3dx::EffectParameter& p : effect.parameters)
        {
            D3DXEFFECTDEFAULT& d = defaults.emplace_back();
            d.pParamName = const_cast<char*>(p.name.c_str());
            switch (p.type)
            {
            case d3dx::EffectParameterType::String:
                d.Type = D3DXEDT_STRING;
                // The size includes the terminating zero, so "abc" gives 4 bytes.
                d.NumBytes = static_cast<DWORD>(p.stringValue.size() + 1);
                d.pValue = const_cast<char*>(p.stringValue.c_str());
                break;
            case d3dx::EffectParameterType::Floats:
                d.Type = D3DXEDT_FLOATS;
                // The size is in bytes, not elements: three floats give 12.
                d.NumBytes = static_cast<DWORD>(p.floats.size() * 4);
                d.pValue = const_cast<float*>(p.floats.data());
                break;
            case d3dx::EffectParameterType::Dword:
                d.Type = D3DXEDT_DWORD;
                d.NumBytes = 4;
                d.pValue = const_cast<std::uint32_t*>(&p.dword);
                break;
            }
        }
        records.effects[i].pEffectFilename = effect.effectFilename.empty()
                                                 ? nullptr
                                                 : const_cast<char*>(effect.effectFilename.c_str());
        records.effects[i].NumDefaults = static_cast<DWORD>(defaults.size());
        // Taken only after the parameter loop, because emplace_back can move the array while it
        // grows.
        records.effects[i].pDefaults = defaults.empty() ? nullptr : defaults.data();
    }
}

// Holds the state of one build. The model is held by a non-const reference because its geometry is
// emptied on the way, so it cannot be built from again afterwards. The frames belong to the caller
// once Build has set root, on failure as well as on success.
class HierarchyBuilder
{
public:
    // The builder lets go of each mesh's geometry once its last frame has its container.
    HierarchyBuilder(d3dx::Model& model, DWORD options, IDirect3DDevice9* device,
                     ID3DXAllocateHierarchy* allocator)
        : model(model), options(options), device(device), allocator(allocator)
    {
    }

    // Creates the frames in file order with their mesh containers, then links them; on a
    // failure what was made is linked all the same, so that it can be destroyed.
    HRESULT Build(D3DXFRAME*& root)
    {
        // Null marks a frame that was not made; the linking loop stops at the first one.
        created.assign(model.frames.size(), nullptr);
        usesLeft.assign(model.meshes.size(), 0);
        meshesToBuild = 0;
        // Counts uses, not distinct meshes. A mesh named by two frames is built twice, adds 2 to
        // the total, and has its geometry freed during the second build.
        for (const d3dx::Frame& frame : model.frames)
            for (std::uint32_t m : frame.meshes)
            {
                ++usesLeft[m];
                ++meshesToBuild;
            }
        HRESULT hr = S_OK;
        for (std::uint32_t i = 0; i < model.frames.size() && SUCCEEDED(hr); ++i)
        {
            const d3dx::Frame& source = model.frames[i];
            D3DXFRAME* frame = nullptr;
            hr = allocator->CreateFrame(NameOrNone(source.name), &frame);
            // An allocator that reports success but hands back no frame is treated as a failure,
            // since the frame is written to just below.
            if (SUCCEEDED(hr) && !frame) hr = E_FAIL;
            if (FAILED(hr)) break;
            frame->TransformationMatrix = source.transform;
            // The links are cleared before anything can fail. AddMeshContainer walks the container
            // chain to its null end, and D3DXFrameDestroy follows all three pointers.
            frame->pMeshContainer = nullptr;
            frame->pFrameSibling = nullptr;
            frame->pFrameFirstChild = nullptr;
            // Recorded before the containers are added, so a frame whose mesh fails is still
            // linked and destroyed.
            created[i] = frame;
            try
            {
                // The count is lowered before the call, so the last frame to use a mesh passes
                // true. The break leaves only this loop; the failed hr then ends the frame loop.
                for (std::uint32_t m : source.meshes)
                    if (FAILED(hr = AddMeshContainer(model.meshes[m], frame, --usesLeft[m] == 0)) ||
                        FAILED(hr = ReportMeshBuilt()))
                        break;
            }
            catch (const std::bad_alloc&)
            {
                // Caught here rather than in the loader because root is set only after linking. If
                // the exception left this method, the loader would have no tree to destroy and the
                // frames made so far would leak.
                hr = E_OUTOFMEMORY;
            }
        }
        // frames come in file order, so a frame not made is followed by none that was
        for (std::uint32_t i = 0; i < model.frames.size() && created[i]; ++i)
        {
            const d3dx::Frame& source = model.frames[i];
            // The linked frame may come later in the file and not have been made after a failure;
            // its entry is then null, which is a valid end of the chain.
            if (source.firstChild != d3dx::NoIndex)
                created[i]->pFrameFirstChild = created[source.firstChild];
            if (source.nextSibling != d3dx::NoIndex)
                created[i]->pFrameSibling = created[source.nextSibling];
        }
        // The rest of the tree is reached from frame 0, further top-level frames through its
        // sibling chain.
        root = created.empty() ? nullptr : created[0];
        return hr;
    }

private:
    // One more mesh built, for whoever watches the load; E_ABORT when it is to stop.
    HRESULT ReportMeshBuilt()
    {
        // Incremented before the report, so with three meshes the calls say 1, 2 and 3 of 3. The
        // container is already on its frame at this point, so stopping here still lets the cleanup
        // find it.
        if (host::ReportLoadProgress(++meshesBuilt, meshesToBuild, "building meshes")) return S_OK;
        // Set here so that the loader, which adds its general message only when no reason is
        // present, leaves this one in place.
        host::SetFailureReason(host::kLoadCancelledReason);
        return E_ABORT;
    }

    // Vertices, faces and influences are in the mesh and its skin by now; names and materials
    // stay, the container points at them.
    static void ReleaseGeometry(d3dx::Mesh& mesh)
    {
        // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
        // capacity. The decay strips the reference from the deduced type so that a temporary can
        // be made.
        auto release = [](auto& array) { std::decay_t<decltype(array)>().swap(array); };
        release(mesh.positions);
        release(mesh.normals);
        release(mesh.texcoords);
        release(mesh.colors);
        release(mesh.sourceVertices);
        release(mesh.indices);
        for (d3dx::Bone& bone : mesh.bones)
        {
            release(bone.vertices);
            release(bone.weights);
        }
    }

    // The order matters: the mesh, its adjacency and the skin are made from the source geometry,
    // then the geometry may be freed, and only then is the allocator called. The mesh and skin are
    // held for this scope only, so an allocator that keeps either one needs its own reference.
    HRESULT AddMeshContainer(d3dx::Mesh& source, D3DXFRAME* frame, bool lastUse)
    {
        Held<ID3DXMesh> mesh;
        HRESULT hr = CreateMesh(source, options, device, &mesh.object);
        if (FAILED(hr)) return hr;
        // Three entries per face, one for each edge, so 12 triangles need 36. The face count is
        // widened before the multiplication so that it cannot overflow 32 bits.
        std::vector<DWORD> adjacency(std::size_t{source.FaceCount()} * 3);
        hr = mesh.object->GenerateAdjacency(0.0f, adjacency.data());
        if (FAILED(hr)) return hr;
        d3dx::MeshObject* own = d3dx::AsMeshObject(mesh.object);
        // Noted before the allocator gets the mesh; an unchanged number afterwards shows that the
        // mesh is still the one prepared here. Own may be null, and both uses check for that.
        const uint64_t generation = own ? own->Generation() : 0;
        Held<ID3DXSkinInfo> skin;
        if (!source.bones.empty())
        {
            hr = CreateSkinInfo(source, mesh.object->GetFVF(), &skin.object);
            if (FAILED(hr)) return hr;
        }
        // Done before the allocator runs, so the source arrays do not take up memory beside the
        // new mesh and whatever the allocator makes from it. FillMaterials needs only what is
        // kept.
        if (lastUse) ReleaseGeometry(source);
        MaterialRecords records;
        FillMaterials(source, records);
        D3DXMESHDATA data;
        data.Type = D3DXMESHTYPE_MESH;
        data.pMesh = mesh.object;
        D3DXMESHCONTAINER* container = nullptr;
        hr = allocator->CreateMeshContainer(NameOrNone(source.name), &data,
                                            records.materials.data(), records.effects.data(),
                                            static_cast<DWORD>(records.materials.size()),
                                            adjacency.data(), skin.object, &container);
        // the container has the adjacency itself: the mesh keeps its copy only while processing
        // the mesh goes on from it (a mesh made from it takes it; a welded one has its own)
        if (own && own->Generation() == generation) own->ForgetAdjacency();
        if (FAILED(hr)) return hr;
        if (!container) return E_FAIL;
        container->pNextMeshContainer = nullptr;
        // Walks to the end of the chain through the address of each link, so the first container
        // needs no special case and a frame's containers keep the order of its mesh list.
        D3DXMESHCONTAINER** slot = &frame->pMeshContainer;
        while (*slot)
            slot = &(*slot)->pNextMeshContainer;
        *slot = container;
        return S_OK;
    }

    d3dx::Model& model;
    std::vector<std::uint32_t> usesLeft; // frames still to take each mesh
    DWORD options;
    IDirect3DDevice9* device;
    ID3DXAllocateHierarchy* allocator;
    // Indexed like model.frames. The pointers are not owned: the builder has no destructor that
    // frees them.
    std::vector<D3DXFRAME*> created;
    std::uint64_t meshesToBuild = 0;
    std::uint64_t meshesBuilt = 0;
};

// Lists a frame before its children, and its children before its next sibling. Frames without a
// name are left out, as an animation finds its target by name, but their children are still
// visited. A null root adds nothing.
void CollectNamedFrames(D3DXFRAME* frame, std::vector<D3DXFRAME*>& out)
{
    for (; frame; frame = frame->pFrameSibling)
    {
        if (frame->Name) out.push_back(frame);
        CollectNamedFrames(frame->pFrameFirstChild, out);
    }
}

// Needs at least one animation set, because set 0 is fetched at the end; the loader checks this
// first. The result is written only on full success, and on an early return or exception the
// holders release what was made.
HRESULT CreateController(const d3dx::Model& model, D3DXFRAME* root,
                         ID3DXAnimationController** result)
{
    std::vector<D3DXFRAME*> frames;
    CollectNamedFrames(root, frames);
    const UINT setCount = static_cast<UINT>(model.animationSets.size());
    Held<ID3DXAnimationController> controller;
    // A tree without named frames still asks for room for one output. The controller is made with
    // two tracks and room for 30 events.
    HRESULT hr = D3DXCreateAnimationController(std::max<UINT>(1, static_cast<UINT>(frames.size())),
                                               setCount, 2, 30, &controller.object);
    if (FAILED(hr)) return hr;
    for (D3DXFRAME* frame : frames)
    {
        // The controller is given the address of the frame's own matrix, so advancing it changes
        // the frame directly. The frames must therefore outlive any use of the controller.
        hr = controller.object->RegisterAnimationOutput(frame->Name, &frame->TransformationMatrix,
                                                        nullptr, nullptr, nullptr);
        if (FAILED(hr)) return hr;
    }

    // Shared by all animations and cleared for each, so the memory of earlier keys is reused.
    std::vector<D3DXKEY_VECTOR3> scales, translations;
    std::vector<D3DXKEY_QUATERNION> rotations;
    for (const d3dx::AnimationSet& source : model.animationSets)
    {
        // one animation per frame name; a second one for the same frame is dropped
        std::set<std::string> names;
        std::vector<const d3dx::Animation*> animations;
        // Insert reports whether the name was new. Animations for a, b and a again leave the first
        // two. The filtering comes before the set is created because the set is sized by the
        // number that remain.
        for (const d3dx::Animation& a : source.animations)
            if (!a.frameName.empty() && names.insert(a.frameName).second) animations.push_back(&a);
        Held<ID3DXKeyframedAnimationSet> set;
        hr = D3DXCreateKeyframedAnimationSet(source.name.c_str(), source.ticksPerSecond,
                                             D3DXPLAY_LOOP, static_cast<UINT>(animations.size()), 0,
                                             nullptr, &set.object);
        if (FAILED(hr)) return hr;
        for (const d3dx::Animation* a : animations)
        {
            scales.clear();
            rotations.clear();
            translations.clear();
            // Key times become floats, which hold whole numbers exactly only up to 16777216; later
            // ticks may be rounded.
            for (const d3dx::VectorKey& k : a->scaleKeys)
                scales.push_back({static_cast<float>(k.time), k.value});
            for (const d3dx::RotationKey& k : a->rotationKeys)
                rotations.push_back({static_cast<float>(k.time), k.value});
            for (const d3dx::VectorKey& k : a->translationKeys)
                translations.push_back({static_cast<float>(k.time), k.value});
            hr = set.object->RegisterAnimationSRTKeys(
                a->frameName.c_str(), static_cast<UINT>(scales.size()),
                static_cast<UINT>(rotations.size()), static_cast<UINT>(translations.size()),
                scales.empty() ? nullptr : scales.data(),
                rotations.empty() ? nullptr : rotations.data(),
                translations.empty() ? nullptr : translations.data(), nullptr);
            if (FAILED(hr)) return hr;
        }
        hr = controller.object->RegisterAnimationSet(set.object);
        if (FAILED(hr)) return hr;
    }

    // the first set plays on track 0
    Held<ID3DXAnimationSet> first;
    // The set returned carries a reference of its own, which the holder releases.
    hr = controller.object->GetAnimationSet(0, &first.object);
    if (SUCCEEDED(hr)) hr = controller.object->SetTrackAnimationSet(0, first.object);
    if (FAILED(hr)) return hr;
    *result = controller.object;
    // Hands the reference to the caller; without this the holder would release the controller on
    // return.
    controller.object = nullptr;
    return S_OK;
}

} // namespace

// Reads the file into a model, builds the frame tree from it, then adds the controller. Both
// outputs are cleared before the arguments are checked, and are set only when everything has
// succeeded. The controller output is optional, the frame output is not.
HRESULT D3DXLoadMeshHierarchyFromX(LPCSTR filename, DWORD meshOptions, IDirect3DDevice9* device,
                                   LPD3DXALLOCATEHIERARCHY allocator, LPD3DXLOADUSERDATA,
                                   LPD3DXFRAME* frameHierarchy,
                                   LPD3DXANIMATIONCONTROLLER* animationController)
{
    if (frameHierarchy) *frameHierarchy = nullptr;
    if (animationController) *animationController = nullptr;
    if (!filename || !device || !allocator || !frameHierarchy) return D3DERR_INVALIDCALL;

    // Declared outside the try block so that the handler below can destroy a tree that was already
    // built.
    D3DXFRAME* root = nullptr;
    // Removes the reason left by an earlier load; the test for an empty reason further down
    // depends on it.
    host::ClearFailureReason();
    try
    {
        d3dx::Model model;
        FileStatus opened;
        const d3dx::Result read = d3dx::ReadFile(filename, model, &opened);
        // a file refused before reading: the opening's reason, which names what it is
        if (!opened) host::SetFailureReason(opened.reason());
        if (read == d3dx::Result::FileNotFound) return D3DXFERR_FILENOTFOUND;
        if (read == d3dx::Result::OutOfMemory) return E_OUTOFMEMORY;
        if (read == d3dx::Result::Cancelled) return E_ABORT;
        if (read != d3dx::Result::Ok) return D3DXFERR_PARSEERROR;
        if (model.frames.empty())
        {
            host::SetFailureReason("the .x file holds no frame and no mesh");
            return D3DXFERR_NOFRAMES;
        }

        HierarchyBuilder builder(model, meshOptions, device, allocator);
        HRESULT hr = builder.Build(root);
        ID3DXAnimationController* controller = nullptr;
        // A model without animation sets is a success with a null controller, and no controller is
        // made when the caller did not ask for one.
        if (SUCCEEDED(hr) && animationController && !model.animationSets.empty())
            hr = CreateController(model, root, &controller);
        if (FAILED(hr))
        {
            // the allocator may have said why; otherwise the stage and the result
            if (host::LastFailureReason().empty())
                host::SetFailureReason("the model could not be built from what was read (" +
                                       host::HexCode(std::uint32_t(hr)) + ")");
            // Root is null when not even the first frame was made, and the destroy loop then does
            // nothing. Its own result is ignored so that the caller gets the original error.
            D3DXFrameDestroy(root, allocator);
            return hr;
        }
        *frameHierarchy = root;
        if (animationController) *animationController = controller;
        return S_OK;
    }
    catch (const std::bad_alloc&)
    {
        // Reached from reading, when root is still null, or from making the controller, when root
        // is the complete tree. The destroy call handles both.
        host::SetFailureReason("out of memory while building the model");
        D3DXFrameDestroy(root, allocator);
        return E_OUTOFMEMORY;
    }
}
