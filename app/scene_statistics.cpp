// The counts of the statistics overlay, walked over the scene's placements and frames.
#include "app/scene_statistics.h"

#include "model/animated_model.h"

#include <set>
#include <string>
#include <vector>

SceneCounts CountScene(Scene& scene)
{
    SceneCounts counts;
    std::set<AnimatedModel*> models;
    for (uint32_t i = 0; i < scene.objectCount; ++i)
    {
        SceneObject* object = scene.objects[i];
        if (!object) continue;
        if (object->mesh)
        {
            counts.vertices += object->mesh->GetVertexCount();
            counts.triangles += object->mesh->GetFaceCount();
            continue;
        }
        if (!object->model) continue;
        const bool first = models.insert(object->model).second;
        std::vector<ModelFrame*> pending;
        if (object->model->rootFrame) pending.push_back(object->model->rootFrame);
        while (!pending.empty())
        {
            ModelFrame* frame = pending.back();
            pending.pop_back();
            if (frame->pFrameSibling)
                pending.push_back(static_cast<ModelFrame*>(frame->pFrameSibling));
            if (frame->pFrameFirstChild)
                pending.push_back(static_cast<ModelFrame*>(frame->pFrameFirstChild));
            for (D3DXMESHCONTAINER* container = frame->pMeshContainer; container;
                 container = container->pNextMeshContainer)
            {
                if (ID3DXMesh* mesh = container->MeshData.pMesh)
                {
                    counts.vertices += mesh->GetNumVertices();
                    counts.triangles += mesh->GetNumFaces();
                }
                if (first && container->pSkinInfo)
                    counts.bones += container->pSkinInfo->GetNumBones();
            }
        }
    }
    // a missing IWF texture keeps its entry, a model's leaves the table: the failures count both
    for (uint32_t i = 0; i < scene.textureCount; ++i)
        if (scene.textures[i] && scene.textures[i]->texture) ++counts.texturesLoaded;
    // each failure is "name: reason"; a name asked for again (the faces of a sky box) is one
    std::set<std::string> missing;
    for (const std::string& failure : scene.textureFailures)
        missing.insert(failure.substr(0, failure.find(": ")));
    counts.texturesMissing = unsigned(missing.size());
    return counts;
}
