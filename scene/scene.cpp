// The scene container: its tables, the texture and attribute pools, and the two loaders.
#include "scene/scene.h"

#include "iwf/iwf_error.h"
#include "iwf/iwf_reader.h"
#include "iwf_host/iwf_host.h"
#include "model/animated_model.h"
#include "platform/host/load_progress.h"
#include "platform/host/load_report.h"
#include "platform/host/path_mapping.h"
#include "platform/host/text.h"
#include "scene/iwf_scene_read.h"
#include "scene/scene_bounds.h"

#include <cstring>
#include <filesystem>
#include <new>

namespace
{

// Grows an array of pointers by exactly count zeroed slots; the old count, or -1 when the
// allocation fails (the array is then unchanged).
template <typename T> int GrowArray(T**& array, uint32_t& used, uint32_t count)
{
    // The sum is widened to size_t before the addition. With used 3 and count 2, five slots are
    // allocated, 0 to 2 are copied, 3 and 4 become null, and 3 is returned.
    T** grown = new (std::nothrow) T*[size_t(used) + count];
    if (!grown) return -1;
    for (uint32_t i = 0; i < used; ++i)
        grown[i] = array[i];
    for (uint32_t i = 0; i < count; ++i)
        grown[used + i] = nullptr;
    delete[] array;
    array = grown;
    const int first = int(used);
    used += count;
    return first;
}

// The colour (r, g, b, a) as Direct3D stores it.
D3DCOLORVALUE Colour(float r, float g, float b, float a)
{
    return D3DCOLORVALUE{r, g, b, a};
}

} // namespace

// D3DXMATRIX's default constructor sets no values, so the identity must be written here. Only one
// of mesh and model is set, and users of the object tell the two kinds apart by which pointer is
// non-null.
SceneObject::SceneObject(IndexedMesh* placedMesh) : mesh(placedMesh)
{
    D3DXMatrixIdentity(&world);
}

SceneObject::SceneObject(AnimatedModel* placedModel) : model(placedModel)
{
    D3DXMatrixIdentity(&world);
}

SceneObject::~SceneObject()
{
    // The controller is the one reference the object holds; the mesh or model belongs to the
    // scene's arrays and is deleted by Scene::Release.
    if (controller) controller->Release();
}

Scene::Scene()
{
    // The value-initialization zeroes ambient, specular, emissive and power, leaving a plain
    // opaque white diffuse.
    defaultMaterial = D3DMATERIAL9{};
    defaultMaterial.Diffuse = Colour(1.0f, 1.0f, 1.0f, 1.0f);
}

Scene::~Scene()
{
    Release();
    skyBox.ReleaseAll();
}

// Leaves the scene empty and ready for another SetDevice and load. Objects go before the models
// and meshes they point to, and the device reference goes after the resources made on it.
void Scene::Release()
{
    for (uint32_t i = 0; i < textureCount; ++i)
    {
        if (!textures[i]) continue;
        // An entry may have no texture, because a kept entry stays in the table after its file
        // failed to load.
        if (textures[i]->texture) textures[i]->texture->Release();
        delete[] textures[i]->name;
        delete textures[i];
    }
    for (uint32_t i = 0; i < objectCount; ++i)
        delete objects[i];
    delete[] objects;
    for (uint32_t i = 0; i < modelCount; ++i)
        delete models[i];
    delete[] models;
    for (uint32_t i = 0; i < staticMeshCount; ++i)
        delete staticMeshes[i];
    delete[] staticMeshes;
    skyBox.ReleaseAll();
    if (device) device->Release();
    device = nullptr;
    delete[] directory;
    directory = nullptr;

    objects = nullptr;
    staticMeshes = nullptr;
    models = nullptr;
    // The counts decide which table entries are valid. Zeroed bindings past attributeCount would
    // read as texture 0 with material 0, not as "none", which is -1.
    textureCount = materialCount = lightCount = attributeCount = 0;
    textureFailures.clear();
    objectCount = staticMeshCount = modelCount = 0;
    lightLimit = 0;
    std::memset(textures, 0, sizeof textures);
    std::memset(materials, 0, sizeof materials);
    std::memset(lights, 0, sizeof lights);
    std::memset(attributes, 0, sizeof attributes);
}

void Scene::SetDevice(IDirect3DDevice9* newDevice)
{
    if (!newDevice) return;
    // The new reference is taken before the old one is dropped, so passing the device already held
    // cannot destroy it in between.
    newDevice->AddRef();
    if (device) device->Release();
    device = newDevice;
}

void Scene::SetTextureFormat(D3DFORMAT format)
{
    textureFormat = format;
}

int Scene::AddObjects(uint32_t count)
{
    return GrowArray(objects, objectCount, count);
}
int Scene::AddStaticMeshes(uint32_t count)
{
    return GrowArray(staticMeshes, staticMeshCount, count);
}
int Scene::AddModels(uint32_t count)
{
    return GrowArray(models, modelCount, count);
}

void Scene::SetDirectory(const char* path)
{
    delete[] directory;
    directory = host::CopyString(path);
    // When the copy fails the directory stays null, which TexturePath treats as an empty one.
    if (!directory) return;
    // a backslash anywhere wins over forward slashes; UTF-8 trail bytes are never separators
    char* cut = std::strrchr(directory, '\\');
    if (!cut) cut = std::strrchr(directory, '/');
    // The separator is kept because TexturePath joins without adding one: "data/level.iwf" becomes
    // "data/". A bare file name leaves an empty string.
    if (cut)
        cut[1] = '\0';
    else
        directory[0] = '\0';
}

void Scene::SetDefaultLights(bool withSpecular)
{
    struct DefaultLight
    {
        D3DCOLORVALUE diffuse;
        D3DCOLORVALUE specular;
        D3DVECTOR direction;
    };
    // Each direction is the way the light travels: the first two slope down from opposite sides
    // along x, the last two slope upwards and have no specular part.
    const DefaultLight set[4] = {
        {Colour(1.0f, 0.92f, 0.82f, 0.0f), Colour(1.0f, 0.92f, 0.82f, 0.0f), {0.819f, -0.573f, 0}},
        {Colour(0.4f, 0.4f, 0.4f, 0.0f), Colour(0.6f, 0.6f, 0.6f, 0.0f), {-0.819f, -0.573f, 0}},
        {Colour(0.8f, 0.8f, 0.8f, 0.0f), Colour(0, 0, 0, 0), {0, 0.707107f, -0.707107f}},
        {Colour(0.6f, 0.6f, 0.6f, 0.0f), Colour(0, 0, 0, 0), {0, 0.707107f, 0.707107f}},
    };
    // Clearing the whole table also resets the fields not assigned below, such as ambient, and
    // drops lights set earlier.
    std::memset(lights, 0, sizeof lights);
    for (int i = 0; i < 4; ++i)
    {
        lights[i].Type = D3DLIGHT_DIRECTIONAL;
        lights[i].Diffuse = set[i].diffuse;
        lights[i].Specular = withSpecular ? set[i].specular : Colour(0, 0, 0, 0);
        lights[i].Direction = set[i].direction;
    }
    lightCount = 4;
}

// Returns a model that the caller owns until AppendModel takes it. The device and the directory
// must be set before the call.
AnimatedModel* Scene::LoadModel(const char* path)
{
    auto* model = new (std::nothrow) AnimatedModel();
    if (!model) return nullptr;
    // The mapper is set before Load so that material requests made during it reach this scene's
    // attribute table; MapAttribute gets the scene back from the user data.
    model->SetAttributeMapper(&Scene::MapAttribute, this);
    // Cleared first, so a reason found after a failed load belongs to this load and not to an
    // earlier one.
    host::ClearFailureReason();
    if (const HRESULT hr = model->Load(path, D3DXMESH_MANAGED, device, true); hr < 0)
    {
        // the loader's own reason, else the stage that refused it
        if (host::LastFailureReason().empty())
            host::SetFailureReason(std::strlen(path) >= sizeof(AnimatedModel::filePath)
                                       ? "the path is too long"
                                       : "the model could not be set up (" +
                                             host::HexCode(uint32_t(hr)) + ")");
        delete model;
        return nullptr;
    }
    ScaleBoneOverlay(*model);
    return model;
}

// Takes ownership whatever happens: after false the model is already deleted and the caller must
// not touch it.
bool Scene::AppendModel(AnimatedModel* model)
{
    const int slot = AddModels(1);
    if (slot < 0)
    {
        delete model;
        return false;
    }
    models[slot] = model;
    return true;
}

bool Scene::AppendObject(SceneObject* object)
{
    // A null object is accepted, so a caller can pass the result of a nothrow new directly and
    // handle both allocation failures as one.
    const int slot = object ? AddObjects(1) : -1;
    if (slot < 0)
    {
        delete object;
        return false;
    }
    objects[slot] = object;
    return true;
}

bool Scene::LoadX(const char* path)
{
    if (!path) return false;
    // Texture names are resolved against this directory, so it must be set before the model load
    // asks for any.
    SetDirectory(path);
    const d3dx::TextureBudget budget;
    // While the flag is set, GetAttributeId only queues new textures. It has to be off again
    // before later requests, which load at once.
    loading = true;
    AnimatedModel* model = LoadModel(path);
    loading = false;
    // Runs even when the model failed, so that entries queued before the failure are settled as
    // well.
    LoadPendingTextures();
    if (!model) return false;
    // The model is in no table yet, so a cancelled load has to delete it here; once AppendModel
    // succeeds, Release frees it.
    if (!ReportProgress(1, 1, "loading textures"))
    {
        delete model;
        return false;
    }
    if (!AppendModel(model)) return OutOfMemory("the model table");
    // a failed placement leaves the model listed
    if (!AppendObject(new (std::nothrow) SceneObject(model)))
        return OutOfMemory("the object table");
    SetDefaultLights(false);
    return true;
}

bool Scene::LoadIwf(const char* path, uint32_t limit)
{
    if (!path) return false;
    IwfSceneRead read;
    ReadIwfScene(path, read);
    // The read is local to this call, so its reader is cleared as soon as the scene is built.
    return BuildIwf(path, limit, read, true);
}

bool Scene::LoadIwf(const char* path, uint32_t limit, IwfSceneRead& read)
{
    return path && BuildIwf(path, limit, read, !read.keep);
}

// Shared by both LoadIwf overloads. Exceptions from the stages end here as a failure reason and a
// false result, and the pending textures are loaded on success and failure alike.
bool Scene::BuildIwf(const char* path, uint32_t limit, IwfSceneRead& read, bool clearRead)
{
    SetDirectory(path);
    const d3dx::TextureBudget budget;
    loading = true;
    bool built = false;
    if (!read.read) host::SetFailureReason(read.failure);
    try
    {
        lightLimit = limit;
        const IwfReader& reader = read.reader;
        // The && chain stops at the first stage that returns false, and a failed read skips all
        // four.
        built = read.read && ProcessMaterials(reader) && ProcessTextures(reader) &&
                ProcessMeshes(reader) && ProcessEntities(reader);
        if (clearRead) read.reader.Clear();
    }
    catch (const IwfError& error)
    {
        // every failure the IWF library throws means: not loaded
        host::SetFailureReason("IWF reader: " + error.Describe());
    }
    catch (...)
    {
        host::SetFailureReason("out of memory while building the scene");
    }
    // Reset after the handlers, so a stage that throws cannot leave the scene in its queueing
    // state.
    loading = false;
    // what was built stays until Release, its textures too
    LoadPendingTextures();
    if (!built || !ReportProgress(1, 1, "loading textures")) return false;
    // Only a file that yielded no lights gets the default set, here with specular, unlike LoadX.
    if (lightCount == 0) SetDefaultLights(true);
    return true;
}

std::string Scene::TexturePath(const char* name) const
{
    // directory and name joined as they are; too long a path counts as a failed load
    const size_t directoryLength = directory ? std::strlen(directory) : 0;
    // The limit counts bytes without the terminator: a directory of 200 and a name of 59 make 259
    // and pass, while a name of 60 gives the empty string that callers report as too long.
    if (directoryLength + std::strlen(name) > maxPath) return {};
    return std::string(directory ? directory : "") + name;
}

IDirect3DTexture9* Scene::LoadTextureFile(const char* name)
{
    const std::string path = TexturePath(name);
    IDirect3DTexture9* texture = nullptr;
    // An empty path short-circuits the load. The arguments ask for the file's size, three mip
    // levels and no colour key, matching the batch in LoadPendingTextures, so a texture comes out
    // alike by either route. Managed textures survive a device reset.
    if (path.empty() ||
        D3DXCreateTextureFromFileExA(device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 3, 0,
                                     textureFormat, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                     nullptr, nullptr, &texture) < 0)
    {
        NoteTexture(name, path, false,
                    path.empty() ? "path is too long" : d3dx::LastFailureReason());
        return nullptr;
    }
    NoteTexture(name, path, true, "");
    return texture;
}

void Scene::NoteTexture(const char* name, const std::string& path, bool loaded, std::string reason)
{
    // Stored before the reason is shortened below, so this list keeps the full text.
    if (!loaded) textureFailures.push_back(std::string(name) + ": " + reason);
    // the file tried: a reason about the file itself starts with it
    std::string resolved = host::MapPath(path.c_str());
    const std::string base = std::filesystem::path(resolved).filename().string();
    // Searching for a colon and a space passes over a drive prefix such as "C:/". For base
    // "wall.dds" and reason "tex/Wall.dds: not found", the colon is at 12 and the 8 characters
    // before it match, so resolved becomes "tex/Wall.dds" and reason "not found".
    const size_t colon = reason.find(": ");
    if (!loaded && colon != std::string::npos && colon >= base.size() &&
        host::EqualIgnoringCase(reason.substr(colon - base.size(), base.size()).c_str(),
                                base.c_str()))
    {
        resolved = reason.substr(0, colon);
        reason.erase(0, colon + 2);
    }
    host::ReportTextureAttempt({name, resolved, loaded, reason});
    if (loaded) return;
    const std::string folder(directory ? directory : "");
    host::ReportLoadWarning("texture \"" + std::string(name) + "\" not loaded from \"" + resolved +
                            "\" (folders tried: \"" + (folder.empty() ? "." : folder) +
                            "\"): " + reason);
}

bool Scene::OutOfMemory(const char* what)
{
    host::SetFailureReason(std::string("out of memory for ") + what);
    return false;
}

// Cancelling is treated as a failure: the reason is set here, so a caller only has to return
// false.
bool Scene::ReportProgress(uint64_t done, uint64_t total, const char* what)
{
    if (host::ReportLoadProgress(done, total, what)) return true;
    host::SetFailureReason(host::kLoadCancelledReason);
    return false;
}

int32_t Scene::AddPendingTexture(const char* name, bool keptWhenFailed)
{
    // A failed allocation gives -1 as well as a full table, and callers then bind no texture. The
    // index returned holds only until LoadPendingTextures closes the gaps.
    if (textureCount >= maxTextures) return -1;
    auto* entry = new (std::nothrow) TextureEntry;
    char* copy = entry ? host::CopyString(name) : nullptr;
    if (!copy)
    {
        delete entry;
        return -1;
    }
    entry->name = copy;
    entry->pending = true;
    entry->keptWhenFailed = keptWhenFailed;
    textures[textureCount] = entry;
    return int32_t(textureCount++);
}

// Works in three steps: collect the pending entries, load them as one batch, then compact the
// table. Texture indices held outside the bindings may be stale afterwards.
void Scene::LoadPendingTextures()
{
    // out of memory part way: what did not load stays untextured
    try
    {
        std::vector<d3dx::TextureFileLoad> loads;
        std::vector<uint32_t> slots;
        for (uint32_t i = 0; i < textureCount; ++i)
        {
            if (!textures[i] || !textures[i]->pending) continue;
            // Cleared before anything can fail, so a later call does not try the same entry again.
            textures[i]->pending = false;
            d3dx::TextureFileLoad load;
            load.file = TexturePath(textures[i]->name);
            if (load.file.empty())
            {
                NoteTexture(textures[i]->name, "", false, "path is too long");
                continue;
            }
            loads.push_back(std::move(load));
            // The two vectors run in parallel because skipped entries make positions differ: if
            // entry 1 of four has too long a path, slots is {0, 2, 3} and loads[1] belongs to
            // entry 2.
            slots.push_back(i);
        }
        if (!loads.empty())
            d3dx::CreateTexturesFromFiles(device, loads, D3DX_DEFAULT, D3DX_DEFAULT, 3, 0,
                                          textureFormat, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                          D3DX_DEFAULT, 0);
        for (size_t k = 0; k < loads.size(); ++k)
        {
            textures[slots[k]]->texture = loads[k].texture;
            NoteTexture(textures[slots[k]]->name, loads[k].file, loads[k].texture != nullptr,
                        loads[k].reason);
        }

        // failed entries that are not kept go, and the bindings follow the entries that stay
        std::vector<int32_t> renumbered(textureCount, -1);
        // If the second of three entries failed, renumbered is {0, -1, 1} and kept ends at 2. A
        // binding to texture 2 then moves to 1, and one to texture 1 becomes untextured. The
        // vector is allocated before any entry moves, so running out of memory cannot leave the
        // table half compacted.
        uint32_t kept = 0;
        for (uint32_t i = 0; i < textureCount; ++i)
        {
            TextureEntry* entry = textures[i];
            if (entry && !entry->texture && !entry->keptWhenFailed)
            {
                delete[] entry->name;
                delete entry;
                continue;
            }
            renumbered[i] = int32_t(kept);
            // kept never exceeds i, so the write cannot overwrite an entry still to be visited.
            textures[kept++] = entry;
        }
        if (kept == textureCount) return;
        for (uint32_t i = kept; i < textureCount; ++i)
            textures[i] = nullptr;
        textureCount = kept;
        for (uint32_t i = 0; i < attributeCount; ++i)
            if (attributes[i].textureIndex >= 0)
                attributes[i].textureIndex = renumbered[size_t(attributes[i].textureIndex)];
    }
    catch (const std::bad_alloc&)
    {
    }
}

IDirect3DTexture9* Scene::GetTexture(const char* name)
{
    if (!name) return nullptr;
    // Pending entries are settled first; otherwise the search could find a name whose texture has
    // not been loaded yet.
    LoadPendingTextures();
    for (uint32_t i = 0; i < textureCount; ++i)
        if (textures[i] && host::EqualIgnoringCase(textures[i]->name, name))
            return textures[i]->texture;
    if (textureCount >= maxTextures) return nullptr;

    IDirect3DTexture9* texture = LoadTextureFile(name);
    if (!texture) return nullptr;
    auto* entry = new (std::nothrow) TextureEntry;
    char* copy = entry ? host::CopyString(name) : nullptr;
    if (!copy)
    {
        delete entry;
        // No entry took over the reference from the load, so it is dropped here.
        texture->Release();
        return nullptr;
    }
    entry->name = copy;
    entry->texture = texture;
    // The entry keeps the load's own reference and Release gives it back; the caller only borrows
    // the pointer.
    textures[textureCount++] = entry;
    return texture;
}

uint32_t Scene::GetAttributeId(const char* textureName, const D3DMATERIAL9* material)
{
    // Texture and material are remembered separately, so a new pair can reuse halves of different
    // bindings. With {0, 0} and {1, 1} present, asking for texture 1 with material 0 adds {1, 0}
    // as id 2.
    int32_t foundTexture = -1, foundMaterial = -1;
    for (uint32_t i = 0; i < attributeCount; ++i)
    {
        const AttributeBinding& binding = attributes[i];
        const TextureEntry* entry =
            binding.textureIndex >= 0 ? textures[binding.textureIndex] : nullptr;
        // Names match without regard to case, and a request without a name matches only bindings
        // without a texture.
        const bool textureMatches =
            entry ? textureName && host::EqualIgnoringCase(entry->name, textureName) : !textureName;
        // Materials are compared byte by byte, so 0.0 and -0.0 count as different and make
        // separate entries.
        const bool materialMatches =
            binding.materialIndex >= 0
                ? material && std::memcmp(material, &materials[binding.materialIndex],
                                          sizeof(D3DMATERIAL9)) == 0
                : !material;
        if (textureMatches) foundTexture = binding.textureIndex;
        if (materialMatches) foundMaterial = binding.materialIndex;
        if (textureMatches && materialMatches) return i;
    }

    // the material table, then the texture table, then new entries in both
    if (foundMaterial < 0 && material)
        for (uint32_t i = 0; i < materialCount && foundMaterial < 0; ++i)
            if (std::memcmp(material, &materials[i], sizeof(D3DMATERIAL9)) == 0)
                foundMaterial = int32_t(i);
    // The table can hold textures that no binding uses, so the bindings alone do not show that a
    // name is new.
    if (foundTexture < 0 && textureName)
        for (uint32_t i = 0; i < textureCount && foundTexture < 0; ++i)
            if (textures[i] && host::EqualIgnoringCase(textures[i]->name, textureName))
                foundTexture = int32_t(i);
    // With the material table full, the index stays -1 and the binding falls back to the default
    // material.
    if (foundMaterial < 0 && material && materialCount < maxMaterials)
    {
        materials[materialCount] = *material;
        foundMaterial = int32_t(materialCount++);
    }
    if (foundTexture < 0 && textureName)
    {
        // during a load the texture is loaded with the others at its end
        const uint32_t before = textureCount;
        if (loading)
            foundTexture = AddPendingTexture(textureName, false);
        else
            GetTexture(textureName);
        // GetTexture returns a pointer, not an index, so growth of the table is the sign that the
        // new entry sits at the old count. A failed load leaves -1.
        if (!loading && textureCount > before) foundTexture = int32_t(before);
    }

    if (attributeCount >= maxAttributes)
    {
        // a full table: the untextured default binding stands in for every new pair
        for (uint32_t i = 0; i < attributeCount; ++i)
            if (attributes[i].textureIndex < 0 && attributes[i].materialIndex < 0) return i;
        return 0;
    }
    // The position is the id that meshes and models store, so bindings are only appended and never
    // reordered until Release.
    attributes[attributeCount] = AttributeBinding{foundTexture, foundMaterial};
    return attributeCount++;
}

DWORD Scene::MapAttribute(void* userData, LPCSTR textureFile, const D3DMATERIAL9* material,
                          const D3DXEFFECTINSTANCE*)
{
    // userData must be the Scene given to SetAttributeMapper; the effect instance is ignored.
    return static_cast<Scene*>(userData)->GetAttributeId(textureFile, material);
}
