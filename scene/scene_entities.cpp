// Building the scene from IWF data, the last stage: entities become lights, the sky box and
// placements of external .x models. Only the scene reads these payloads.
#include "iwf/iwf_reader.h"
#include "model/animated_model.h"
#include "platform/host/load_report.h"
#include "platform/host/text.h"
#include "scene/scene.h"
#include "scene/scene_vertex.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace
{

constexpr uint8_t quirnAuthor[] = {'Q', 'U', 'I', 'R', 'N'};
constexpr size_t lightRecordSize = 80;
constexpr size_t skyBoxNameSlot = 256;
constexpr size_t referenceNameField = 1024;

// Little-endian reads from an entity payload whose length was checked.
uint32_t U32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
float F32(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
D3DCOLORVALUE ColourAt(const uint8_t* p)
{
    return {F32(p), F32(p + 4), F32(p + 8), F32(p + 12)};
}

// Sky box corners (x, y, z, u, v), four per face in face order +Z, -Z, -X, +X, +Y, -Y.
constexpr float skyBoxCorners[6][4][5] = {
    {{-10, 10, 10, 0, 0}, {10, 10, 10, 1, 0}, {10, -10, 10, 1, 1}, {-10, -10, 10, 0, 1}},
    {{10, 10, -10, 0, 0}, {-10, 10, -10, 1, 0}, {-10, -10, -10, 1, 1}, {10, -10, -10, 0, 1}},
    {{-10, 10, -10, 0, 0}, {-10, 10, 10, 1, 0}, {-10, -10, 10, 1, 1}, {-10, -10, -10, 0, 1}},
    {{10, 10, 10, 0, 0}, {10, 10, -10, 1, 0}, {10, -10, -10, 1, 1}, {10, -10, 10, 0, 1}},
    {{-10, 10, -10, 0, 0}, {10, 10, -10, 1, 0}, {10, 10, 10, 1, 1}, {-10, 10, 10, 0, 1}},
    {{-10, -10, 10, 0, 0}, {10, -10, 10, 1, 0}, {10, -10, -10, 1, 1}, {-10, -10, -10, 0, 1}},
};

// The 80-byte light record as a Direct3D light, placed by the entity's matrix: position from
// the translation row, direction from the third row.
D3DLIGHT9 ReadLight(const uint8_t* record, const float matrix[16])
{
    D3DLIGHT9 light{};
    light.Type = D3DLIGHTTYPE(U32(record) + 1); // 0, 1, 2 become point, spot, directional
    light.Diffuse = ColourAt(record + 4);
    light.Specular = ColourAt(record + 20);
    light.Ambient = ColourAt(record + 36);
    light.Range = F32(record + 52);
    light.Falloff = F32(record + 56);
    light.Attenuation0 = F32(record + 60);
    light.Attenuation1 = F32(record + 64);
    light.Attenuation2 = F32(record + 68);
    light.Theta = F32(record + 72);
    light.Phi = F32(record + 76);
    light.Position = {matrix[12], matrix[13], matrix[14]};
    light.Direction = {matrix[8], matrix[9], matrix[10]};
    return light;
}

// The six names of a sky box record, each a 16-bit length and its bytes, kept to 255 bytes;
// false when the payload is shorter than the names it announces.
bool ReadSkyBoxNames(const uint8_t* data, size_t size, char (&names)[6][skyBoxNameSlot])
{
    size_t offset = 4;
    if (size < offset) return false;
    for (auto& name : names)
    {
        if (size - offset < 2) return false;
        const size_t length = U16(data + offset);
        offset += 2;
        if (size - offset < length) return false;
        std::memset(name, 0, skyBoxNameSlot);
        std::memcpy(name, data + offset, std::min(length, skyBoxNameSlot - 1));
        offset += length;
    }
    return true;
}

// The kind and file name of a reference record, the name kept to 1023 bytes; false when the
// payload is shorter than the record.
bool ReadReference(const uint8_t* data, size_t size, uint32_t& kind,
                   char (&name)[referenceNameField])
{
    if (size < 10) return false;
    const size_t length = U16(data + 8);
    if (size - 10 < length + 12) return false;
    kind = U32(data);
    std::memset(name, 0, referenceNameField);
    std::memcpy(name, data + 10, std::min(length, referenceNameField - 1));
    return true;
}

} // namespace

void Scene::BuildSkyBox(const char* const names[6])
{
    skyBox.SetVertexFormat(sceneVertexFormat, 2);
    for (uint32_t f = 0; f < 6; ++f)
    {
        SceneVertex corners[4];
        for (int k = 0; k < 4; ++k)
        {
            const float* c = skyBoxCorners[f][k];
            corners[k] = SceneVertex{c[0], c[1], c[2], 0, 0, 0, c[3], c[4]};
        }
        const uint16_t b = uint16_t(4 * f);
        const uint16_t faces[6] = {
            b, uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3)};
        skyBox.AddVertices(4, corners);
        skyBox.AddFaces(2, faces, f);
    }
    const int first = skyBox.AddAttributeRecords(6);
    if (first >= 0)
    {
        AttributeRecord* records = skyBox.GetAttributeRecords();
        for (uint32_t f = 0; f < 6; ++f)
        {
            AttributeRecord& record = records[first + f];
            record.material = D3DMATERIAL9{};
            record.material.Diffuse = {1, 1, 1, 1};
            record.material.Ambient = {1, 1, 1, 1};
            record.texture = GetTexture(names[f]);
            if (record.texture) record.texture->AddRef();
        }
    }
    // a sky box that cannot be built is simply not drawn
    skyBox.BuildMesh(D3DXMESH_MANAGED, device, true);
}

bool Scene::PlaceReference(uint32_t kind, const char* fileName, const D3DXMATRIX& world)
{
    if (kind != 1) return true;
    std::string path = directory ? directory : "";
    path += fileName;

    AnimatedModel* model = nullptr;
    for (uint32_t i = 0; i < modelCount && !model; ++i)
        if (models[i] && host::EqualIgnoringCase(models[i]->GetFilePath(), path.c_str()))
            model = models[i];

    ID3DXAnimationController* controller = nullptr;
    if (!model)
    {
        model = LoadModel(path.c_str());
        if (!model)
        {
            host::SetFailureReason("reference \"" + std::string(fileName) + "\" (\"" + path +
                                   "\"): " + host::LastFailureReason());
            return false;
        }
        if (!AppendModel(model)) return OutOfMemory("the model table");
    }
    else
    {
        // a model placed again: the first placement takes the model's own controller, and
        // every placement animates through a controller of its own
        SceneObject* first = nullptr;
        for (uint32_t i = 0; i < objectCount && !first; ++i)
            if (objects[i] && objects[i]->model == model) first = objects[i];
        if (first)
        {
            if (!first->controller) first->controller = model->TakeAnimationController();
            ID3DXAnimationController* source = first->controller;
            if (source &&
                source->CloneAnimationController(
                    source->GetMaxNumAnimationOutputs(), source->GetMaxNumAnimationSets(),
                    source->GetMaxNumTracks(), source->GetMaxNumEvents(), &controller) < 0)
                controller = nullptr;
        }
    }

    auto* object = new (std::nothrow) SceneObject(model);
    if (!object)
    {
        if (controller) controller->Release();
        return OutOfMemory("the object table");
    }
    object->world = world;
    object->controller = controller;
    return AppendObject(object) || OutOfMemory("the object table");
}

bool Scene::ProcessEntities(const IwfReader& reader)
{
    bool skyBoxSeen = false;
    uint64_t done = 0;
    for (const auto& entity : reader.entities)
    {
        if (!ReportProgress(done++, reader.entities.size(), "placing models")) return false;
        const size_t size = std::min<size_t>(entity->dataSize, entity->data.size());
        if (size == 0) continue;
        const uint8_t* data = entity->data.data();

        const bool light =
            entity->IsType(IwfEntityType::Light, -1, nullptr) && size >= lightRecordSize;
        if (light && (lightCount >= lightLimit || lightCount >= maxLights))
            host::ReportLoadWarning((entity->name.empty() ? std::string("an unnamed light")
                                                          : "light \"" + entity->name + "\"") +
                                    " is beyond the light limit of " +
                                    std::to_string(std::min<uint32_t>(lightLimit, maxLights)) +
                                    ": not used");
        if (lightCount < lightLimit && lightCount < maxLights && light)
        {
            // type 3 marks a light the scene does not use
            if (int32_t(U32(data)) != 3) lights[lightCount++] = ReadLight(data, entity->matrix);
            continue;
        }
        if (!entity->HasAuthor(sizeof quirnAuthor, quirnAuthor)) continue;

        if (entity->typeId == IwfEntityType::SkyBox && !skyBoxSeen)
        {
            char names[6][skyBoxNameSlot];
            // a record too short for its names is skipped and does not count as the sky box
            if (!ReadSkyBoxNames(data, size, names)) continue;
            skyBoxSeen = true;
            const char* faceNames[6];
            for (int f = 0; f < 6; ++f)
                faceNames[f] = names[f];
            BuildSkyBox(faceNames);
        }
        else if (entity->typeId == IwfEntityType::Reference)
        {
            uint32_t kind = 0;
            char name[referenceNameField];
            if (!ReadReference(data, size, kind, name)) continue;
            D3DXMATRIX world;
            std::memcpy(&world, entity->matrix, sizeof world);
            if (!PlaceReference(kind, name, world)) return false;
        }
    }
    return ReportProgress(done, reader.entities.size(), "placing models");
}
