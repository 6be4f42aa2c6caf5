// The Irrlicht peer of bench-xload: its null device made and a small model loaded first, untimed,
// as every loader of the benchmark does; then one getMesh, timed.
#include <irrlicht.h>

#include <chrono>

double IrrlichtLoadSeconds(const char* path, const char* warmUpPath)
{
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_NULL;
    parameters.LoggingLevel = irr::ELL_NONE;
    irr::IrrlichtDevice* device = irr::createDeviceEx(parameters);
    if (!device) return -1;
    irr::scene::ISceneManager* scene = device->getSceneManager();
    scene->getMesh(warmUpPath);
    const auto start = std::chrono::steady_clock::now();
    irr::scene::IAnimatedMesh* mesh = scene->getMesh(path);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    device->drop();
    return mesh ? seconds : -1;
}
