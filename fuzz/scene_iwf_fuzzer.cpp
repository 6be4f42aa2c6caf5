// Feeds arbitrary bytes to Scene::LoadIwf as an IWF file and draws what was built: materials,
// textures, meshes (triangulation, weld, optimise, progressive mesh) and entities (lights, sky
// box, references to "m.x" and "t.bmp" beside it). Seeds: morlith-iwf-seeds and Data/.
#include "fuzz/scene_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    scene_fuzzing::LoadAnimateAndRender(data, size, scene_fuzzing::FileKind::Iwf);
    return 0;
}
