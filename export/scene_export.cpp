// The IWF scene mapping: static meshes, placed models, lights and the sky box.
#include "export/gltf_export.h"

#include "export/gltf_document.h"
#include "export/handedness.h"
#include "export/light_export.h"
#include "export/material_export.h"
#include "export/mesh_export.h"
#include "export/model_export.h"
#include "model/animated_model.h"
#include "platform/host/path_mapping.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <memory>

namespace
{

// The extent of the scene's static geometry in Direct3D's space.
struct Bounds
{
    // Starts inside out, so the first Add makes both corners that point. A box that got no point
    // keeps min.x > max.x, which Empty tests; a single point gives min.x == max.x and counts as
    // filled.
    D3DXVECTOR3 min{FLT_MAX, FLT_MAX, FLT_MAX}, max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    void Add(const D3DXVECTOR3& p)
    {
        min = D3DXVECTOR3(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
        max = D3DXVECTOR3(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
    }
    bool Empty() const { return min.x > max.x; }
};

// Prefers the plain mesh and falls back to the progressive one. The result carries a reference
// that the caller must give back, as ReadIndexedMesh does once the arrays are read.
ID3DXBaseMesh* DrawnMeshOf(IndexedMesh& mesh)
{
    if (ID3DXMesh* plain = mesh.GetMesh()) return plain;
    return mesh.GetProgressiveMesh();
}

bool ReadIndexedMesh(IndexedMesh& mesh, MeshArrays& arrays)
{
    ID3DXBaseMesh* drawn = DrawnMeshOf(mesh);
    const bool read = ReadMesh(drawn, arrays);
    if (drawn) drawn->Release();
    return read;
}

// Collects one scene into the document. WriteObjects must run before WriteSkyBox, because it
// gathers the bounds that place and size the sky box. Static meshes, models and the sky box share
// one material table.
class SceneWriter
{
public:
    SceneWriter(Scene& scene, GltfDocument& document)
        : scene(scene), document(document), materials(document)
    {
    }

    bool WriteObjects(std::string* reason);
    void WriteLights();
    void WriteSkyBox();

private:
    std::string TexturePath(int32_t textureIndex) const;
    int MaterialOfAttribute(DWORD attribute);
    int StaticMesh(IndexedMesh* mesh);

    Scene& scene;
    GltfDocument& document;
    MaterialTable materials;
    // Holds -1 for a mesh that could not be written, so it is not tried again for the next object.
    std::map<IndexedMesh*, int> staticMeshes;
    // The reloaded copies that the writers refer to. Declared before writers so that they are
    // destroyed after them.
    std::vector<std::unique_ptr<AnimatedModel>> models;
    // The writer of each placed model, in the order of first placement.
    std::vector<std::pair<AnimatedModel*, std::unique_ptr<ModelWriter>>> writers;
    Bounds bounds;
};

std::string SceneWriter::TexturePath(int32_t textureIndex) const
{
    if (textureIndex < 0 || uint32_t(textureIndex) >= scene.textureCount) return "";
    const TextureEntry* entry = scene.textures[textureIndex];
    if (!entry || !entry->name) return "";
    // Directory and name are joined as they stand, so any separator between them must already be
    // part of one of the two.
    return host::MapPath(
        (std::string(scene.directory ? scene.directory : "") + entry->name).c_str());
}

// Falls back in two ways: an attribute past the table gets the default material without a texture,
// while a binding whose material index is out of range gets the default material but keeps its own
// texture.
int SceneWriter::MaterialOfAttribute(DWORD attribute)
{
    if (attribute >= scene.attributeCount) return materials.Get(scene.defaultMaterial, "");
    const AttributeBinding& binding = scene.attributes[attribute];
    const D3DMATERIAL9& material =
        binding.materialIndex >= 0 && uint32_t(binding.materialIndex) < scene.materialCount
            ? scene.materials[binding.materialIndex]
            : scene.defaultMaterial;
    return materials.Get(material, TexturePath(binding.textureIndex));
}

// Writes a mesh on the first request and returns the same index afterwards, so objects that share
// an IndexedMesh share one glTF mesh and differ only in their nodes.
int SceneWriter::StaticMesh(IndexedMesh* mesh)
{
    const auto known = staticMeshes.find(mesh);
    if (known != staticMeshes.end()) return known->second;
    MeshArrays arrays;
    int index = -1;
    if (ReadIndexedMesh(*mesh, arrays))
        index = AddMesh(document, "", arrays, nullptr,
                        [&](DWORD attribute) { return MaterialOfAttribute(attribute); });
    staticMeshes[mesh] = index;
    return index;
}

bool SceneWriter::WriteObjects(std::string* reason)
{
    for (uint32_t i = 0; i < scene.objectCount; ++i)
    {
        SceneObject* object = scene.objects[i];
        if (!object) continue;
        if (object->mesh)
        {
            const int mesh = StaticMesh(object->mesh);
            // A mesh that cannot be written drops just this object, whereas a model that cannot be
            // loaded ends the export.
            if (mesh < 0) continue;
            const int node = document.AddNode("");
            document.Node(node).mesh = mesh;
            // Nothing animates this node, so a world matrix that does not split into translation,
            // rotation and scale may stay a matrix.
            SetNodeTransform(document.Node(node), ToRightHanded(object->world), false);
            document.AddSceneRoot(node);
            MeshArrays arrays;
            // The positions are read again for each object, since StaticMesh keeps only an index
            // and every object moves the vertices by its own world matrix.
            if (ReadIndexedMesh(*object->mesh, arrays))
                for (const D3DXVECTOR3& p : arrays.positions)
                {
                    D3DXVECTOR3 world;
                    D3DXVec3TransformCoord(&world, &p, &object->world);
                    bounds.Add(world);
                }
        }
        else if (object->model)
        {
            // The key is the scene's model, not the reloaded copy, so a later object with the same
            // model only adds a placement.
            auto found =
                std::find_if(writers.begin(), writers.end(),
                             [&](const auto& entry) { return entry.first == object->model; });
            if (found == writers.end())
            {
                // The model again from its file, skinned in software so its vertices keep the
                // file's order, with its own materials.
                auto copy = std::make_unique<AnimatedModel>();
                copy->skinningMethod = SkinningMethod::Software;
                const HRESULT loaded = copy->Load(object->model->GetFilePath(), D3DXMESH_SYSTEMMEM,
                                                  scene.device, true);
                if (FAILED(loaded))
                {
                    *reason = std::string("cannot read the model ") + object->model->GetFilePath() +
                              " again";
                    return false;
                }
                auto writer = std::make_unique<ModelWriter>(document, materials, *copy);
                // Moving the unique_ptr leaves the model at its address, so the reference the
                // writer took from *copy stays valid.
                models.push_back(std::move(copy));
                writers.emplace_back(object->model, std::move(writer));
                // emplace_back may have moved the vector's storage, so the iterator is taken anew,
                // at the entry just added.
                found = writers.end() - 1;
            }
            found->second->Place(object->world);
            // A model adds only its origin to the bounds, not the extent of its meshes.
            bounds.Add(D3DXVECTOR3(object->world._41, object->world._42, object->world._43));
        }
    }
    // Waits until every object is placed, because an animation needs channels for all placements
    // of its model.
    for (auto& [model, writer] : writers)
        writer->AddAnimations();
    return true;
}

void SceneWriter::WriteLights()
{
    for (uint32_t i = 0; i < scene.lightCount; ++i)
        AddPunctualLight(document, scene.lights[i], "light " + std::to_string(i + 1));
}

void SceneWriter::WriteSkyBox()
{
    MeshArrays arrays;
    if (!ReadIndexedMesh(scene.skyBox, arrays) || arrays.indices.empty()) return;
    arrays.normals.clear(); // unlit
    AttributeRecord* records = scene.skyBox.GetAttributeRecords();
    const int mesh = AddMesh(document, "sky box", arrays, nullptr,
                             [&](DWORD attribute)
                             {
                                 std::string path;
                                 // The record holds the texture itself while TexturePath wants an
                                 // index, so the scene's table is searched for the same texture.
                                 // The last match wins, and no match leaves the path empty.
                                 if (records && attribute < 6 && records[attribute].texture)
                                     for (uint32_t t = 0; t < scene.textureCount; ++t)
                                         if (scene.textures[t] && scene.textures[t]->texture ==
                                                                      records[attribute].texture)
                                             path = TexturePath(int32_t(t));
                                 D3DMATERIAL9 white{};
                                 white.Diffuse = {1, 1, 1, 1};
                                 return materials.Get(white, path, true);
                             });
    if (mesh < 0) return;

    // The viewer keeps the sky box around the camera; here it surrounds the whole scene.
    float extent = 1.0f;
    // Finds the sky mesh's largest coordinate on any axis. Starting from 1 keeps the division
    // below away from zero.
    for (const D3DXVECTOR3& p : arrays.positions)
        extent = std::max({extent, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    D3DXVECTOR3 centre(0, 0, 0);
    float radius = 100.0f;
    if (!bounds.Empty())
    {
        centre = (bounds.min + bounds.max) * 0.5f;
        const D3DXVECTOR3 half = (bounds.max - bounds.min) * 0.5f;
        // Half the diagonal of the bounds, at least 1 so that a scene reduced to one point still
        // gets a sky box of some size.
        radius = std::max(1.0f, std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z));
    }
    // Puts the sky mesh's outermost coordinate two radii from the centre. With half = (30, 0, 40)
    // the radius is 50, and a sky mesh reaching 10 is scaled by 2 * 50 / 10 = 10, so it reaches
    // 100.
    const float scale = 2.0f * radius / extent;
    const int node = document.AddNode("sky box");
    GltfNode& sky = document.Node(node);
    sky.mesh = mesh;
    // Only the centre needs converting, as a uniform scale is the same in either handedness.
    const D3DXVECTOR3 at = ToRightHanded(centre);
    sky.translation[0] = at.x, sky.translation[1] = at.y, sky.translation[2] = at.z;
    sky.scale[0] = sky.scale[1] = sky.scale[2] = scale;
    document.AddSceneRoot(node);
}

} // namespace

bool ExportGltf(Scene& scene, bool fromIwf, const std::string& outPath, std::string* reason)
{
    std::string ignored;
    // Lets the code below write through reason without testing for null.
    if (!reason) reason = &ignored;
    GltfDocument document;
    SceneWriter writer(scene, document);
    // Returns before Write, so a failed model leaves outPath untouched.
    if (!writer.WriteObjects(reason)) return false;
    if (fromIwf)
    {
        writer.WriteLights();
        writer.WriteSkyBox();
    }
    return document.Write(outPath, reason);
}
