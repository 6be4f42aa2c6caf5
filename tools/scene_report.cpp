/*
 * Loads a file into a Scene on an off-screen Direct3D device and describes the result as JSON or
 * as text. LoadAsViewer reads the file on a second thread while it creates the device, joins the
 * two, and then builds the scene from that read. The ViewerLoad it returns feeds both
 * WriteSceneJson and SceneSummary, which take their model figures from the same Gather walk and so
 * agree. Both dereference the scene pointer, which stays null when no device could be made, so
 * callers must check for that first.
 */
#include "tools/scene_report.h"

#include "app/startup_view.h"
#include "model/animated_model.h"
#include "scene/scene_file.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace
{

// What one animated model holds, gathered from its frame tree and controller.
struct ModelFacts
{
    uint32_t frames = 0;
    uint32_t meshContainers = 0;
    uint32_t skinnedContainers = 0;
    // A set, so a bone that several containers share counts once: two skins over the same 20 bones
    // give 20, not 40.
    std::set<std::string> bones;
    // One entry per skinned container in the order of the walk, repeats included.
    std::vector<std::string> skinningMethods;
};

const char* MethodName(SkinningMethod method)
{
    switch (method)
    {
    case SkinningMethod::None:
        return "None";
    case SkinningMethod::Indexed:
        return "Indexed";
    case SkinningMethod::NonIndexed:
        return "NonIndexed";
    case SkinningMethod::Software:
        return "Software";
    // Any value without a case of its own is reported as AutoSelect too.
    default:
        return "AutoSelect";
    }
}

// Loops over siblings and recurses only into children, so the recursion is as deep as the tree,
// however many siblings a frame has. A null frame adds nothing. The counts are added to what facts
// already holds, so each model needs a fresh ModelFacts.
void Gather(const D3DXFRAME* frame, ModelFacts& facts)
{
    for (; frame; frame = frame->pFrameSibling)
    {
        ++facts.frames;
        for (const D3DXMESHCONTAINER* c = frame->pMeshContainer; c; c = c->pNextMeshContainer)
        {
            ++facts.meshContainers;
            // The cast is unchecked: it relies on every container in the tree having been
            // allocated as a ModelMeshContainer.
            const auto* container = static_cast<const ModelMeshContainer*>(c);
            if (container->pSkinInfo)
            {
                ++facts.skinnedContainers;
                for (DWORD b = 0; b < container->pSkinInfo->GetNumBones(); ++b)
                {
                    const char* name = container->pSkinInfo->GetBoneName(b);
                    // Bones without a name all fall into one empty entry and so count as one.
                    facts.bones.insert(name ? name : "");
                }
                facts.skinningMethods.push_back(MethodName(container->skinningMethod));
            }
        }
        Gather(frame->pFrameFirstChild, facts);
    }
}

// The controller that animates a model: its own, or that of its first placement.
ID3DXAnimationController* ControllerOf(const Scene& scene, AnimatedModel* model)
{
    // The pointer is returned without a new reference, so the caller must not release it. Null is
    // a valid answer, which WriteAnimationSets turns into an empty array.
    if (model->animationController) return model->animationController;
    for (uint32_t i = 0; i < scene.objectCount; ++i)
        if (scene.objects[i] && scene.objects[i]->model == model)
            return scene.objects[i]->controller;
    return nullptr;
}

uint32_t LoadedTextures(const Scene& scene)
{
    uint32_t loaded = 0;
    // An entry counts only when it exists and holds a texture: of five entries, one null and one
    // without a texture, three are loaded.
    for (uint32_t i = 0; i < scene.textureCount; ++i)
        if (scene.textures[i] && scene.textures[i]->texture) ++loaded;
    return loaded;
}

// Writes only the array, so inside an object the caller has to write the key first.
void Vector(JsonWriter& json, const D3DVECTOR& v)
{
    const float values[3] = {v.x, v.y, v.z};
    json.FloatArray(values, 3);
}

// The vertex and face counts of each static mesh.
void WriteStaticMeshes(JsonWriter& json, const Scene& scene)
{
    json.Key("staticMeshes").BeginArray();
    for (uint32_t i = 0; i < scene.staticMeshCount; ++i)
    {
        json.BeginObject();
        json.Key("vertices").UInt(scene.staticMeshes[i]->GetVertexCount());
        json.Key("faces").UInt(scene.staticMeshes[i]->GetFaceCount());
        json.EndObject();
    }
    json.EndArray();
}

// The name, period and animation count of each of the controller's sets.
void WriteAnimationSets(JsonWriter& json, ID3DXAnimationController* controller)
{
    json.Key("animationSets").BeginArray();
    // The null test sits in the loop condition so that a model without a controller still gets its
    // "animationSets" key, with an empty array.
    for (UINT s = 0; controller && s < controller->GetNumAnimationSets(); ++s)
    {
        ID3DXAnimationSet* set = nullptr;
        // A set that can't be fetched is left out, so positions in the array need not match the
        // controller's indices.
        if (controller->GetAnimationSet(s, &set) < 0 || !set) continue;
        json.BeginObject();
        json.Key("name").String(set->GetName() ? set->GetName() : "");
        json.Key("period").Float(float(set->GetPeriod()));
        json.Key("animations").UInt(set->GetNumAnimations());
        json.EndObject();
        // GetAnimationSet handed out a reference; it is given back only after the name and the
        // counts have been written.
        set->Release();
    }
    json.EndArray();
}

// A model: its file, frame tree, mesh containers, bones, skinning methods and animation sets.
void WriteModel(JsonWriter& json, const Scene& scene, AnimatedModel* model)
{
    ModelFacts facts;
    Gather(model->rootFrame, facts);
    json.BeginObject();
    json.Key("path").String(model->GetFilePath());
    json.Key("frames").UInt(facts.frames);
    json.Key("meshContainers").UInt(facts.meshContainers);
    json.Key("skinnedContainers").UInt(facts.skinnedContainers);
    json.Key("bones").UInt(facts.bones.size());
    json.Key("skinningMethods").BeginArray();
    for (const std::string& method : facts.skinningMethods)
        json.String(method);
    json.EndArray();
    WriteAnimationSets(json, ControllerOf(scene, model));
    json.EndObject();
}

// Every texture named, then the counts of the scene's table.
void WriteTextures(JsonWriter& json, const ViewerLoad& load)
{
    json.Key("textures").BeginArray();
    for (const host::TextureAttempt& texture : load.report.textures)
    {
        json.BeginObject();
        json.Key("name").String(texture.name);
        json.Key("path").String(texture.path);
        json.Key("loaded").Bool(texture.loaded);
        json.Key("reason").String(texture.reason);
        json.EndObject();
    }
    json.EndArray();
    json.Key("textureCounts").BeginObject();
    // "named" counts the attempts recorded during the load, while "entries" and "loaded" count the
    // scene's own table, so the figures can differ.
    json.Key("named").UInt(load.report.textures.size());
    json.Key("entries").UInt(load.scene->textureCount);
    json.Key("loaded").UInt(LoadedTextures(*load.scene));
    json.EndObject();
}

// The type, position and direction of each light.
void WriteLights(JsonWriter& json, const Scene& scene)
{
    json.Key("lights").BeginArray();
    for (uint32_t i = 0; i < scene.lightCount; ++i)
    {
        json.BeginObject();
        json.Key("type").UInt(scene.lights[i].Type);
        json.Key("position");
        Vector(json, scene.lights[i].Position);
        json.Key("direction");
        Vector(json, scene.lights[i].Direction);
        json.EndObject();
    }
    json.EndArray();
}

} // namespace

D3DFORMAT ChooseViewerTextureFormat(IDirect3D9* direct3d, IDirect3DDevice9* device)
{
    D3DDISPLAYMODE mode{};
    device->GetDisplayMode(0, &mode);
    // The order of the list is the order of preference, since the first format that can be a
    // texture under the current display mode wins. A result of zero or more is a success code.
    for (D3DFORMAT candidate : ViewerTextureFormats(false))
        if (direct3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, 0, D3DRTYPE_TEXTURE,
                                        candidate) >= 0)
            return candidate;
    return D3DFMT_UNKNOWN;
}

ViewerLoad LoadAsViewer(const char* path, UINT width, UINT height, bool keepIwfRead)
{
    ViewerLoad load;
    // The final 0 keeps a driver the user has already set. This runs before the thread starts,
    // because changing the environment while another thread reads it is not safe, and it gives the
    // failure message below a value to read.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // Clears older failures so that the reason read below belongs to this device.
    host::ClearFailureReason();
    // the file is read as IWF while the device is made
    load.iwf = std::make_unique<IwfSceneRead>();
    load.iwf->keep = keepIwfRead;
    std::thread reading;
    try
    {
        // The thread writes through a reference into load.iwf, so that object must stay alive and
        // untouched until the join.
        reading = std::thread(ReadIwfScene, path, std::ref(*load.iwf));
    }
    catch (const std::system_error&)
    {
        // When no thread can be started the file is read here instead, before the device is made;
        // reading then stays unjoinable and the join is skipped.
        ReadIwfScene(path, *load.iwf);
    }
    load.host = d3d9::OffscreenDevice::Create(width, height);
    // Must come before the early return: destroying a joinable std::thread ends the program, and
    // load.iwf may be used or reset only once the reader has finished.
    if (reading.joinable()) reading.join();
    if (!load.host)
    {
        const std::string& why = host::LastFailureReason();
        load.failure = "no Direct3D device on SDL's " +
                       std::string(std::getenv("SDL_VIDEODRIVER")) + " driver" +
                       (why.empty() ? std::string() : ": " + why);
        if (!keepIwfRead) load.iwf.reset();
        return load;
    }
    IDirect3DDevice9* device = load.host->Device();
    D3DCAPS9 caps{};
    load.host->Direct3D()->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);

    load.scene = std::make_unique<Scene>();
    // The clock starts after the device exists, so device creation is not counted.
    const auto start = std::chrono::steady_clock::now();
    load.scene->SetDevice(device);
    load.scene->SetTextureFormat(ChooseViewerTextureFormat(load.host->Direct3D(), device));
    {
        // The block ends this scope as soon as the load is over, so the report covers only the
        // load itself.
        host::LoadReportScope watching(load.report);
        const SceneFileLoad loaded =
            LoadSceneFile(*load.scene, path, caps.MaxActiveLights, *load.iwf);
        load.loadedAs = loaded.loadedAs;
        load.failure = loaded.reason;
    }
    load.loadSeconds =
        load.iwf->seconds +
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!keepIwfRead) load.iwf.reset();
    return load;
}

void WriteSceneJson(JsonWriter& json, const ViewerLoad& load)
{
    const Scene& scene = *load.scene;
    json.BeginObject();
    json.Key("loadedAs").String(load.loadedAs);
    json.Key("objects").UInt(scene.objectCount);
    WriteStaticMeshes(json, scene);
    json.Key("models").BeginArray();
    for (uint32_t i = 0; i < scene.modelCount; ++i)
        WriteModel(json, scene, scene.models[i]);
    json.EndArray();
    WriteTextures(json, load);
    json.Key("materials").UInt(scene.materialCount);
    WriteLights(json, scene);
    json.Key("attributes").UInt(scene.attributeCount);
    // The cast is there because the scene is const here and GetFaceCount is called on a non-const
    // mesh. A sky box counts as present when it has at least one face.
    json.Key("skyBox").Bool(const_cast<IndexedMesh&>(scene.skyBox).GetFaceCount() > 0);
    json.Key("loadSeconds").Float(float(load.loadSeconds));
    json.EndObject();
}

std::string SceneSummary(const ViewerLoad& load)
{
    const Scene& scene = *load.scene;
    std::string text =
        "loaded as " + std::string(load.loadedAs == "iwf" ? "IWF scene" : ".x model");
    // One buffer serves every line, so each is appended to text before the next overwrites it.
    char line[512];
    std::snprintf(line, sizeof line, " in %.3f s\nobjects: %u, static meshes: %u, models: %u\n",
                  load.loadSeconds, scene.objectCount, scene.staticMeshCount, scene.modelCount);
    text += line;
    for (uint32_t i = 0; i < scene.modelCount; ++i)
    {
        // Declared inside the loop so that each model's counts start from zero.
        ModelFacts facts;
        Gather(scene.models[i]->rootFrame, facts);
        std::snprintf(line, sizeof line,
                      "  model \"%s\": %u frames, %u mesh containers (%u skinned), %zu bones\n",
                      scene.models[i]->GetFilePath(), facts.frames, facts.meshContainers,
                      facts.skinnedContainers, facts.bones.size());
        text += line;
    }
    std::snprintf(line, sizeof line,
                  "textures: %zu named (%u loaded), materials: %u, lights: %u, attributes: %u, "
                  "sky box: %s\n",
                  load.report.textures.size(), LoadedTextures(scene), scene.materialCount,
                  scene.lightCount, scene.attributeCount,
                  const_cast<IndexedMesh&>(scene.skyBox).GetFaceCount() > 0 ? "yes" : "no");
    text += line;
    return text;
}
