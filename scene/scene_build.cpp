// Building the scene from IWF data, the first three stages: materials, textures, and meshes
// whose surfaces are triangulated under scene-wide attribute ids.
#include "iwf/iwf_reader.h"
#include "platform/host/worker_pool.h"
#include "scene/scene.h"
#include "scene/scene_vertex.h"

#include "platform/host/load_report.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{

D3DCOLORVALUE Colour(const float rgba[4])
{
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

// Vertices a surface adds, or 0 for a surface that is skipped.
uint32_t SurfaceVertexCount(const IwfSurfaceData& surface)
{
    return (surface.styleFlags & IwfSurfaceStyle::Hidden) ? 0 : surface.vertexCount;
}

// "mesh 2 "floor"" (or "mesh 2" without a name): how a reason names a mesh of the file.
std::string MeshName(const IwfMeshData& mesh, size_t index)
{
    std::string text = "mesh " + std::to_string(index);
    if (!mesh.name.empty()) text += " \"" + mesh.name + "\"";
    return text;
}

// Why a mesh could not be built, naming the surface at fault where one is.
std::string MeshFault(const IwfMeshData& mesh, size_t index)
{
    const std::string name = MeshName(mesh, index);
    uint32_t vertices = 0;
    for (size_t s = 0; s < mesh.surfaces.size(); ++s)
    {
        const IwfSurfaceData& surface = *mesh.surfaces[s];
        vertices += SurfaceVertexCount(surface);
        if (SurfaceVertexCount(surface) == 0) continue;
        const size_t n = std::min<size_t>(surface.indexCount, surface.indices.size());
        for (size_t k = 0; k < n; ++k)
            if (surface.indices[k] >= surface.vertexCount)
                return name + ", surface " + std::to_string(s) + ": index " +
                       std::to_string(surface.indices[k]) + " (at " + std::to_string(k) +
                       ") is past its " + std::to_string(surface.vertexCount) + " vertices";
    }
    if (mesh.surfaces.empty()) return name + " has no surfaces";
    if (vertices == 0) return name + " has no vertices to draw";
    return name + " could not be built";
}

} // namespace

bool Scene::ProcessMaterials(const IwfReader& reader)
{
    for (const auto& source : reader.materials)
    {
        if (materialCount >= maxMaterials) break;
        D3DMATERIAL9& material = materials[materialCount++];
        // the file's order diffuse, ambient, emissive, specular becomes Direct3D's
        material.Diffuse = Colour(source->diffuse);
        material.Ambient = Colour(source->ambient);
        material.Specular = Colour(source->specular);
        material.Emissive = Colour(source->emissive);
        material.Power = source->power;
    }
    return true;
}

bool Scene::ProcessTextures(const IwfReader& reader)
{
    // entries now, pixels at the end of the load; one that does not load stays untextured
    for (const auto& source : reader.textures)
    {
        if (source->source != IwfTextureSource::ExternalFile) continue;
        if (textureCount >= maxTextures) break;
        if (AddPendingTexture(source->name.c_str(), true) < 0)
            return OutOfMemory("the texture table");
    }
    return true;
}

bool Scene::AddSurfaceTriangles(IndexedMesh& mesh, const IwfSurfaceData& surface,
                                uint32_t attributeId, bool reverse)
{
    const uint32_t base = mesh.GetVertexCount();
    const uint32_t first = mesh.GetFaceCount();
    const bool indexed = surface.indexCount > 0;
    const uint32_t kind = indexed ? (surface.indexFlags & IwfPrimitiveKind::IndexKindMask)
                                  : (surface.vertexFlags & IwfPrimitiveKind::VertexKindMask);
    const uint32_t n = indexed ? std::min<uint32_t>(surface.indexCount, surface.indices.size())
                               : surface.vertexCount;
    auto at = [&](uint32_t k) { return indexed ? surface.indices[k] : k; };

    uint32_t triangles = 0;
    if (kind == IwfPrimitiveKind::TriangleStrip || kind == IwfPrimitiveKind::TriangleFan)
        triangles = n >= 3 ? n - 2 : 0;
    else if (kind == IwfPrimitiveKind::TriangleList)
        triangles = n / 3;
    if (triangles == 0) return true;
    if (mesh.AddFaces(triangles, nullptr, attributeId) < 0) return false;

    // corner k of triangle j, by primitive kind
    auto corner = [&](uint32_t j, int k) -> uint32_t
    {
        if (kind == IwfPrimitiveKind::TriangleList) return at(3 * j + k);
        if (kind == IwfPrimitiveKind::TriangleFan) return k == 0 ? at(0) : at(j + k);
        // a strip: odd triangles swap their last two corners to keep the winding
        if (j % 2 == 0) return at(j + k);
        return at(j + (k == 0 ? 0 : k == 1 ? 2 : 1));
    };
    BYTE* data = mesh.GetIndexData();
    for (uint32_t j = 0; j < triangles; ++j)
    {
        for (int k = 0; k < 3; ++k)
        {
            const uint32_t value = base + corner(j, reverse ? 2 - k : k);
            const size_t slot = (size_t(first + j) * 3 + k);
            if (mesh.indexSize == 4)
                reinterpret_cast<uint32_t*>(data)[slot] = value;
            else
                reinterpret_cast<uint16_t*>(data)[slot] = uint16_t(value);
        }
    }
    return true;
}

bool Scene::AddSurfaceVertices(IndexedMesh& mesh, const IwfSurfaceData& surface)
{
    if (surface.vertexCount == 0) return true;
    const int first = mesh.AddVertices(surface.vertexCount, nullptr);
    if (first < 0) return false;
    auto* out = reinterpret_cast<SceneVertex*>(mesh.GetVertexData()) + first;
    const bool hasCoordinates = surface.texCoordSetCount > 0 && !surface.texCoordSetSizes.empty() &&
                                surface.texCoordSetSizes[0] == 2;
    for (uint32_t k = 0; k < surface.vertexCount; ++k)
    {
        SceneVertex& v = out[k];
        v = SceneVertex{};
        if (k >= surface.vertices.size()) continue;
        const IwfVertexData& source = surface.vertices[k];
        v.x = source.position[0], v.y = source.position[1], v.z = source.position[2];
        v.nx = source.normal[0], v.ny = source.normal[1], v.nz = source.normal[2];
        const float* uv =
            hasCoordinates && source.TexCoordSize(0) >= 2 ? source.TexCoords(0) : nullptr;
        if (uv) v.u = uv[0], v.v = uv[1];
    }
    return true;
}

struct Scene::MeshBatch
{
    size_t first = 0;
    std::vector<std::unique_ptr<IndexedMesh>> meshes;
    bool complete = true; // every mesh of the range was built
};

namespace
{

struct FinishPreparation
{
    void operator()(D3DXPMESHPREPARATIONTASK* task) const { D3DXFinishPreparePMeshes(task); }
};
using PreparationTask = std::unique_ptr<D3DXPMESHPREPARATIONTASK, FinishPreparation>;

// The simplification of a batch's progressive meshes, started on worker threads.
PreparationTask BeginPreparation(const std::vector<std::unique_ptr<IndexedMesh>>& meshes)
{
    std::vector<D3DXPMESHPREPARATION> preparations;
    for (const auto& mesh : meshes)
    {
        D3DXPMESHPREPARATION preparation;
        if (mesh->ProgressiveMeshPreparation(nullptr, nullptr, 50, D3DXMESHSIMP_FACE, preparation))
            preparations.push_back(preparation);
    }
    return PreparationTask(D3DXBeginPreparePMeshes(preparations.data(), preparations.size(), 0));
}

} // namespace

bool Scene::ProcessMeshes(const IwfReader& reader)
{
    // Batches of meshes are built, welded and optimised on this thread. The progressive meshes
    // of a batch are simplified on worker threads while this thread builds the next batch, and
    // are then made and optimised here while the workers simplify that next one. Batches of a
    // few meshes per worker keep the threads busy and the plans waiting few.
    const size_t batchSize = size_t(host::WorkerCount()) * 4;
    const size_t count = reader.meshes.size();
    MeshBatch current = BuildMeshBatch(reader, 0, batchSize);
    PreparationTask task = BeginPreparation(current.meshes);
    for (;;)
    {
        const size_t nextFirst = current.first + batchSize;
        MeshBatch next;
        if (current.complete && nextFirst < count)
            next = BuildMeshBatch(reader, nextFirst, batchSize);
        task.reset();
        PreparationTask nextTask = BeginPreparation(next.meshes);
        if (!AddMeshBatch(reader, current)) return false;
        if (!current.complete || nextFirst >= count) return current.complete;
        current = std::move(next);
        task = std::move(nextTask);
    }
}

Scene::MeshBatch Scene::BuildMeshBatch(const IwfReader& reader, size_t first, size_t count)
{
    // The meshes' arrays are assembled in file order (attribute ids are numbered as surfaces come)
    // and their adjacencies and vertex-cache orders made on worker threads; each is then built,
    // welded and optimised here.
    MeshBatch batch;
    batch.first = first;
    const size_t end = std::min(reader.meshes.size(), first + count);
    std::vector<std::unique_ptr<IndexedMesh>> assembled;
    bool outOfMemory = false;
    for (size_t index = first; index < end; ++index)
    {
        auto mesh = std::unique_ptr<IndexedMesh>(new (std::nothrow) IndexedMesh());
        outOfMemory = !mesh;
        if (!mesh || !AssembleSceneMesh(*mesh, *reader.meshes[index])) break;
        assembled.push_back(std::move(mesh));
    }
    host::RunJobs(assembled.size(), 0,
                  [&](size_t i)
                  {
                      if (assembled[i]->MakeAdjacencyAhead())
                          assembled[i]->MakeFaceOrderAhead(0, nullptr, D3DXMESHOPT_VERTEXCACHE);
                  });

    for (auto& mesh : assembled)
    {
        const size_t index = first + batch.meshes.size();
        if (mesh->BuildMesh(D3DXMESH_MANAGED, device, true) < 0)
        {
            host::SetFailureReason(MeshFault(*reader.meshes[index], index));
            batch.complete = false;
            return batch;
        }
        mesh->WeldVertices(0, nullptr);
        mesh->Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr);
        batch.meshes.push_back(std::move(mesh));
        if (!ReportProgress(staticMeshCount, reader.meshes.size(), "building meshes"))
        {
            batch.complete = false;
            return batch;
        }
    }
    // the mesh after the assembled ones, when it could not be assembled
    const size_t index = first + assembled.size();
    if (index < end)
    {
        const IwfMeshData& source = *reader.meshes[index];
        if (outOfMemory)
            OutOfMemory(MeshName(source, index).c_str());
        else
            host::SetFailureReason(MeshFault(source, index));
        batch.complete = false;
    }
    return batch;
}

bool Scene::AddMeshBatch(const IwfReader& reader, MeshBatch& batch)
{
    for (size_t offset = 0; offset < batch.meshes.size(); ++offset)
    {
        auto& mesh = batch.meshes[offset];
        const size_t index = batch.first + offset;
        if (mesh->GenerateProgressiveMesh(nullptr, nullptr, 50, D3DXMESHSIMP_FACE, true) < 0)
        {
            host::SetFailureReason(MeshFault(*reader.meshes[index], index));
            return false;
        }
        mesh->Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr);

        const int slot = AddStaticMeshes(1);
        if (slot < 0) return OutOfMemory("the mesh table");
        staticMeshes[slot] = mesh.release();
        if (!AppendObject(new (std::nothrow) SceneObject(staticMeshes[slot])))
            return OutOfMemory("the object table");
        if (!ReportProgress(index + 1, reader.meshes.size(), "building meshes")) return false;
    }
    return true;
}

bool Scene::AssembleSceneMesh(IndexedMesh& mesh, const IwfMeshData& source)
{
    // a mesh whose vertices outgrow 16-bit indices is built with 32-bit ones
    uint64_t vertexTotal = 0;
    for (const auto& surface : source.surfaces)
        vertexTotal += SurfaceVertexCount(*surface);
    mesh.SetVertexFormat(sceneVertexFormat, vertexTotal > 65536 ? 4 : 2);

    for (const auto& surface : source.surfaces)
    {
        if (surface->styleFlags & IwfSurfaceStyle::Hidden) continue;
        int32_t materialIndex = -1, textureIndex = -1;
        if ((surface->components & IwfSurfaceComponent::MaterialIndices) &&
            surface->layerCount > 0 && !surface->materialIndices.empty())
            materialIndex = surface->materialIndices[0];
        if ((surface->components & IwfSurfaceComponent::TextureIndices) &&
            surface->layerCount > 0 && !surface->textureIndices.empty())
            textureIndex = surface->textureIndices[0];
        if (materialIndex < 0 || uint32_t(materialIndex) >= materialCount) materialIndex = -1;
        if (textureIndex < 0 || uint32_t(textureIndex) >= textureCount) textureIndex = -1;

        const uint32_t id =
            GetAttributeId(textureIndex >= 0 ? textures[textureIndex]->name : nullptr,
                           materialIndex >= 0 ? &materials[materialIndex] : nullptr);
        const bool appended = AddSurfaceTriangles(mesh, *surface, id, false) &&
                              (!(surface->styleFlags & IwfSurfaceStyle::TwoSided) ||
                               AddSurfaceTriangles(mesh, *surface, id, true)) &&
                              AddSurfaceVertices(mesh, *surface);
        if (!appended) return false;
    }
    return true;
}
