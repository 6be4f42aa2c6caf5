// The Irrlicht peer of bench-frame_rate: the same .x file, animated, drawn by Irrlicht's OpenGL
// driver into an 800 x 600 window on the same grey, one frame per call.
#include <irrlicht.h>

namespace
{

irr::IrrlichtDevice* device = nullptr;

} // namespace

bool IrrlichtOpen(const char* path, unsigned width, unsigned height)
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
    // the viewer's camera: 45 units out, 70 degrees of view, looking at the figure's origin
    irr::scene::ICameraSceneNode* camera = scene->addCameraSceneNode(
        nullptr, irr::core::vector3df(-23.4f, 19.0f, -33.4f), irr::core::vector3df(0, 0, 0));
    camera->setFOV(70.0f * irr::core::DEGTORAD);
    camera->setNearValue(1.01f);
    camera->setFarValue(5000.0f);
    scene->setAmbientLight(irr::video::SColorf(0.05f, 0.05f, 0.05f));
    scene->addLightSceneNode(nullptr, irr::core::vector3df(0, 100, -100),
                             irr::video::SColorf(1, 1, 1), 500.0f);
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
