// The Irrlicht peer of bench-frame_rate: the same .x file drawn by Irrlicht's OpenGL driver into
// an 800 x 600 window on the same grey, doing the viewer's work: its four directional lights,
// trilinear filtering, the same camera; one frame per call.
#include "bench/irrlicht_peer.h"

#include <irrlicht.h>

namespace
{

irr::IrrlichtDevice* device = nullptr;

// The viewer's default lights: diffuse colour and direction.
struct DirectionalLight
{
    float r, g, b;
    float x, y, z;
};
constexpr DirectionalLight kLights[] = {
    {1.0f, 0.92f, 0.82f, 0.819f, -0.573f, 0},
    {0.4f, 0.4f, 0.4f, -0.819f, -0.573f, 0},
    {0.8f, 0.8f, 0.8f, 0, 0.707107f, -0.707107f},
    {0.6f, 0.6f, 0.6f, 0, 0.707107f, 0.707107f},
};

} // namespace

bool IrrlichtOpen(const char* path, unsigned width, unsigned height, const PeerCamera* camera,
                  PeerFraming frame)
{
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_OPENGL;
    parameters.WindowSize = irr::core::dimension2d<irr::u32>(width, height);
    parameters.Bits = 32;
    parameters.ZBufferBits = 24;
    parameters.Vsync = false;
    parameters.LoggingLevel = irr::ELL_NONE;
    device = irr::createDeviceEx(parameters);
    if (!device) return false;
    irr::scene::ISceneManager* scene = device->getSceneManager();
    irr::scene::IAnimatedMesh* mesh = scene->getMesh(path);
    if (!mesh)
    {
        device->drop();
        device = nullptr;
        return false;
    }
    irr::scene::IAnimatedMeshSceneNode* node = scene->addAnimatedMeshSceneNode(mesh);
    node->setLoopMode(true);
    node->setMaterialFlag(irr::video::EMF_TRILINEAR_FILTER, true);
    node->setMaterialFlag(irr::video::EMF_NORMALIZE_NORMALS, true);
    // the viewer's start-up camera: 45 units out along the avatar's start-up turn (25 degrees
    // of pitch, 145 of yaw), 70 degrees of view, looking at the model's origin
    PeerCamera view = {{-23.4f, 19.0f, 33.4f}, {0, 0, 0}, 70.0f, 1.01f, 5000.0f};
    if (camera)
        view = *camera;
    else if (frame)
    {
        const irr::core::aabbox3df box = mesh->getBoundingBox();
        const irr::core::vector3df centre = box.getCenter();
        const float c[3] = {centre.X, centre.Y, centre.Z};
        view = frame(c, box.getExtent().getLength() / 2, float(width) / float(height));
    }
    irr::scene::ICameraSceneNode* eye = scene->addCameraSceneNode(
        nullptr, irr::core::vector3df(view.eye[0], view.eye[1], view.eye[2]),
        irr::core::vector3df(view.target[0], view.target[1], view.target[2]));
    eye->setFOV(view.fieldOfView * irr::core::DEGTORAD);
    eye->setNearValue(view.nearPlane);
    eye->setFarValue(view.farPlane);
    scene->setAmbientLight(irr::video::SColorf(0.05f, 0.05f, 0.05f));
    for (const DirectionalLight& l : kLights)
    {
        irr::scene::ILightSceneNode* light = scene->addLightSceneNode(
            nullptr, irr::core::vector3df(0, 0, 0), irr::video::SColorf(l.r, l.g, l.b), 1000.0f);
        light->setLightType(irr::video::ELT_DIRECTIONAL);
        light->setRotation(irr::core::vector3df(l.x, l.y, l.z).getHorizontalAngle());
    }
    return true;
}

bool IrrlichtFrame()
{
    if (!device || !device->run()) return false;
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    driver->beginScene(true, true, irr::video::SColor(255, 0x79, 0x79, 0x79));
    device->getSceneManager()->drawAll();
    driver->endScene();
    return true;
}

void IrrlichtClose()
{
    if (device) device->drop();
    device = nullptr;
}
