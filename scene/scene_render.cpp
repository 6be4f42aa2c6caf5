// Animating and drawing the scene: every placed model's controller is advanced once per frame;
// a frame draws the sky box, then every object attribute by attribute under the scene's lights.
#include "clock/frame_clock.h"
#include "camera/camera.h"
#include "model/animated_model.h"
#include "scene/scene.h"

// Moves the scene's time forward and draws it. Elapsed time from the clock goes into each placed
// model's animation, and a frame then draws the sky box, switches the lights on, draws the objects
// and switches the lights off. Placements can share one model, so both advancing and drawing first
// hand the model the placement's own controller. The device's render states carry over from one
// step to the next, so each step relies on what the one before it left set.
void Scene::Animate(const FrameClock& clock)
{
    Advance(double(clock.GetElapsed()));
}

void Scene::Advance(double elapsed)
{
    for (uint32_t i = 0; i < objectCount; ++i)
    {
        SceneObject* object = objects[i];
        if (!object || !object->model) continue;
        // Must come before the advance: with two placements of one model, the time would otherwise
        // go to whichever controller was set last.
        if (object->controller) object->model->SetAnimationController(object->controller, false);
        object->model->AdvanceTime(elapsed, false, nullptr);
    }
}

void Scene::DrawSkyBox(const Camera& camera)
{
    if (skyBox.GetFaceCount() == 0) return;
    // centred above the camera, moving with it but never turning; no lighting, no depth writes
    const D3DXVECTOR3& eye = camera.GetPosition();
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, eye.x, eye.y + skyBoxHeightOffset, eye.z);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    skyBox.DrawAllSubsets();

    // The objects drawn next don't set these states themselves; without this they would be unlit,
    // clamped and missing from the depth buffer.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    D3DXMatrixIdentity(&world);
    device->SetTransform(D3DTS_WORLD, &world);
}

void Scene::Render(const Camera& camera)
{
    if (!device) return;
    // Keeps lighting correct when a world matrix scales, since scaled normals would change the
    // brightness.
    device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    DrawSkyBox(camera);
    for (uint32_t i = 0; i < lightCount; ++i)
    {
        device->SetLight(i, &lights[i]);
        device->LightEnable(i, TRUE);
    }

    for (uint32_t i = 0; i < objectCount; ++i)
    {
        SceneObject* object = objects[i];
        if (!object) continue;
        if (object->mesh)
        {
            device->SetTransform(D3DTS_WORLD, &object->world);
            device->SetFVF(object->mesh->GetVertexFormat());
        }
        else if (object->model)
        {
            // Controller first, then matrix, both just before drawing, because another placement
            // may have left its own in the shared model.
            if (object->controller) object->model->SetAnimationController(object->controller, true);
            object->model->SetWorldMatrix(&object->world, true);
        }
        else
        {
            continue;
        }

        // every binding for every object: one material and texture per scene-wide attribute id
        for (uint32_t j = 0; j < attributeCount; ++j)
        {
            const AttributeBinding& binding = attributes[j];
            device->SetMaterial(binding.materialIndex >= 0 ? &materials[binding.materialIndex]
                                                           : &defaultMaterial);
            const TextureEntry* entry =
                binding.textureIndex >= 0 ? textures[binding.textureIndex] : nullptr;
            // An entry without a texture binds null, so the previous attribute's texture doesn't
            // carry over.
            device->SetTexture(0, entry ? entry->texture : nullptr);
            if (object->mesh)
                object->mesh->DrawSubset(j, -1);
            else
                object->model->DrawAttribute(int(j));
        }
        if (object->model && drawSkeletons) object->model->DrawSkeleton(nullptr);
    }

    // Lights stay enabled on the device until switched off; after three lights, a scene with one
    // would keep slots 1 and 2 lit.
    for (uint32_t i = 0; i < lightCount; ++i)
        device->LightEnable(i, FALSE);
}
