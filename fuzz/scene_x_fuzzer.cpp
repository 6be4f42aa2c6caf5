// Feeds arbitrary bytes to Scene::LoadX as a .x file: the animated model's hierarchy, skin and
// animation sets, then one Animate and one Render. Seeds: tests/platform/d3dx9/xfile/models and
// Data/; dictionary: xfile.dict.
#include "fuzz/scene_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    scene_fuzzing::LoadAnimateAndRender(data, size, scene_fuzzing::FileKind::X);
    return 0;
}
