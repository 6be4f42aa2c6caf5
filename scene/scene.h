// Scene: everything loaded from the one file shown. Placed objects, the static meshes and
// animated models they place, the texture, material, light and attribute tables, and the sky box.
// Every subset of every mesh and model is numbered by a scene-wide attribute id, the index of
// one AttributeBinding (one texture with one material), so drawing walks the attribute table.
//
//   scene.Release();
//   scene.SetDevice(device);
//   scene.SetTextureFormat(D3DFMT_X8R8G8B8);
//   if (!scene.LoadIwf(path, caps.MaxActiveLights)) scene.LoadX(path);
//   ...each frame: scene.Animate(clock); then, inside BeginScene/EndScene, scene.Render(camera);
#pragma once

#include "mesh/indexed_mesh.h"
#include "platform/d3dx9/d3dx9.h"

#include <string>
#include <vector>

class AnimatedModel;
class Camera;
class FrameClock;
class IwfReader;
struct IwfSceneRead;
class IwfMeshData;
struct IwfSurfaceData;

// One entry of the texture table: the name as it was referenced (without the directory) and
// the texture, or none when an IWF texture failed to load. During a load, entries are made
// pending and loaded together, side by side, at its end (or by the next GetTexture); a pending
// entry of a model's material that fails is then taken out again, as if never added.
struct TextureEntry
{
    char* name = nullptr;
    IDirect3DTexture9* texture = nullptr;
    bool pending = false;
    bool keptWhenFailed = false;
};

// What one scene-wide attribute id stands for; -1 for no texture or the default material.
struct AttributeBinding
{
    int32_t textureIndex;
    int32_t materialIndex;
};

// A placement of one static mesh or one animated model (neither owned), with the object's own
// animation controller (owned) when it shares its model with other placements.
class SceneObject
{
public:
    explicit SceneObject(IndexedMesh* placedMesh);
    explicit SceneObject(AnimatedModel* placedModel);
    virtual ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    D3DXMATRIX world;
    IndexedMesh* mesh = nullptr;
    AnimatedModel* model = nullptr;
    ID3DXAnimationController* controller = nullptr;
};

class Scene
{
public:
    static constexpr uint32_t maxTextures = 10000;
    static constexpr uint32_t maxMaterials = 1000;
    static constexpr uint32_t maxLights = 50;
    static constexpr uint32_t maxAttributes = 10000;
    // The longest path a texture is loaded from.
    static constexpr size_t maxPath = 259;
    // The sky box is centred this far above the camera.
    static constexpr float skyBoxHeightOffset = 1.3f;

    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Frees everything loaded and the device reference; the texture format and default
    // material stay.
    void Release();
    // Keeps a reference to the device (none changes nothing). Called on an emptied scene.
    void SetDevice(IDirect3DDevice9* newDevice);
    void SetTextureFormat(D3DFORMAT format);

    // An IWF or BWF scene; false for a file that is not one, or when a building stage fails
    // (what was built stays until Release). lightLimit caps the file's lights.
    bool LoadIwf(const char* path, uint32_t lightLimit);
    // The same from a file read before (ReadIwfScene), cleared after the build unless kept.
    bool LoadIwf(const char* path, uint32_t lightLimit, IwfSceneRead& read);
    // A .x file as one animated model placed once, lit by the .x default lights.
    bool LoadX(const char* path);

    // The texture of a file name from the table, loading and adding it when new; none when it
    // cannot be loaded (and then nothing is recorded, so a later request tries again). No
    // reference is added.
    IDirect3DTexture9* GetTexture(const char* name);
    // The attribute id of one texture name (or none) with one material (or none), adding the
    // material, the texture (a pending entry) and the binding as needed. Once the table is full,
    // further new pairs share the binding {no texture, default material} (binding 0 when there is
    // none).
    uint32_t GetAttributeId(const char* textureName, const D3DMATERIAL9* material);
    // GetAttributeId as the attribute mapper of the animated models (user data: the scene).
    static DWORD MapAttribute(void* userData, LPCSTR textureFile, const D3DMATERIAL9* material,
                              const D3DXEFFECTINSTANCE* effect);

    // Advances every placed model's controller by the clock's elapsed time.
    void Animate(const FrameClock& clock);
    // The same by a given time (0 applies the current pose).
    void Advance(double seconds);
    // Draws the sky box, enables the lights, draws every object attribute by attribute and
    // disables the lights again. Between BeginScene and EndScene.
    void Render(const Camera& camera);

    // The bone overlay of every model (on by default).
    bool drawSkeletons = true;
    uint32_t lightLimit = 0;
    IDirect3DDevice9* device = nullptr;
    D3DFORMAT textureFormat = D3DFMT_UNKNOWN;
    char* directory = nullptr;
    IndexedMesh skyBox;
    TextureEntry* textures[maxTextures] = {};
    D3DMATERIAL9 materials[maxMaterials] = {};
    D3DLIGHT9 lights[maxLights] = {};
    uint32_t textureCount = 0;
    uint32_t materialCount = 0;
    uint32_t lightCount = 0;
    SceneObject** objects = nullptr;
    uint32_t objectCount = 0;
    IndexedMesh** staticMeshes = nullptr;
    uint32_t staticMeshCount = 0;
    AnimatedModel** models = nullptr;
    uint32_t modelCount = 0;
    AttributeBinding attributes[maxAttributes] = {};
    uint32_t attributeCount = 0;
    D3DMATERIAL9 defaultMaterial;
    // "name: reason" for each texture of the loads so far that did not load.
    std::vector<std::string> textureFailures;
    // Set while LoadIwf or LoadX runs: new textures are then loaded together at the end.
    bool loading = false;

    // The scene built from a file read before, the read cleared after the build when asked.
    bool BuildIwf(const char* path, uint32_t lightLimit, IwfSceneRead& read, bool clearRead);
    // The four building stages of an IWF load, in order.
    bool ProcessMaterials(const IwfReader& reader);
    bool ProcessTextures(const IwfReader& reader);
    bool ProcessMeshes(const IwfReader& reader);
    // Meshes [first, first + count) of the file built, welded and optimised, and the progressive
    // meshes of such a batch made, optimised and added to the scene.
    struct MeshBatch;
    MeshBatch BuildMeshBatch(const IwfReader& reader, size_t first, size_t count);
    bool AddMeshBatch(const IwfReader& reader, MeshBatch& batch);
    // One IWF mesh assembled into the IndexedMesh's arrays, to be built on the device.
    bool AssembleSceneMesh(IndexedMesh& mesh, const IwfMeshData& source);
    bool ProcessEntities(const IwfReader& reader);
    // A surface's triangles (twice for a two-sided surface, the second time reversed) and its
    // vertices, appended to the mesh being assembled; false when an append fails.
    bool AddSurfaceTriangles(IndexedMesh& mesh, const IwfSurfaceData& surface, uint32_t attributeId,
                             bool reverse);
    bool AddSurfaceVertices(IndexedMesh& mesh, const IwfSurfaceData& surface);
    // The sky box from six texture names in face order +Z, -Z, -X, +X, +Y, -Y.
    void BuildSkyBox(const char* const names[6]);
    // Places an external .x model (loaded once per file, shared by its placements).
    bool PlaceReference(uint32_t kind, const char* fileName, const D3DXMATRIX& world);

    // Appending to the object, static-mesh and model arrays: the index of the first new slot,
    // or -1 with nothing changed when the allocation fails.
    int AddObjects(uint32_t count);
    int AddStaticMeshes(uint32_t count);
    int AddModels(uint32_t count);

private:
    void SetDirectory(const char* path);
    void SetDefaultLights(bool withSpecular);
    void DrawSkyBox(const Camera& camera);
    // The texture of directory + name with the arguments every scene texture uses, or none.
    IDirect3DTexture9* LoadTextureFile(const char* name);
    // The outcome of one texture file: a failure goes to textureFailures, and either way to
    // the watched load report (a failure also as a warning).
    void NoteTexture(const char* name, const std::string& path, bool loaded, std::string reason);
    // Out of memory while building what: the load failure says so; false.
    bool OutOfMemory(const char* what);
    // How far a building stage has come, for whoever watches the load; false, with the load
    // failure saying so, when it is to stop.
    bool ReportProgress(uint64_t done, uint64_t total, const char* what);
    // directory + name, or "" when it is longer than maxPath.
    std::string TexturePath(const char* name) const;
    // A new pending texture entry for the name; its index, or -1 when the table is full.
    int32_t AddPendingTexture(const char* name, bool keptWhenFailed);
    // Loads every pending entry (decoded in parallel, made in table order), then takes out the
    // failed ones that are not kept, renumbering the bindings' texture indices.
    void LoadPendingTextures();
    // A new model loaded from path with the scene's attribute mapper; none when it fails.
    AnimatedModel* LoadModel(const char* path);
    // Appends to models, or to objects; false, with the model or object (which may be none)
    // destroyed, when that fails.
    bool AppendModel(AnimatedModel* model);
    bool AppendObject(SceneObject* object);
};
