// The Irrlicht peer of bench-xload: one getMesh on the null driver, timed.
#include <irrlicht.h>

#include <chrono>

double IrrlichtLoadSeconds(const char* path)
{
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_NULL;
    parameters.LoggingLevel = irr::ELL_NONE;
    irr::IrrlichtDevice* device = irr::createDeviceEx(parameters);
    if (!device) return -1;
    const auto start = std::chrono::steady_clock::now();
    irr::scene::IAnimatedMesh* mesh = device->getSceneManager()->getMesh(path);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    device->drop();
    return mesh ? seconds : -1;
}
