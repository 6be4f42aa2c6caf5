// What the scene fuzzers share: a scratch folder of their own, the bytes saved there as one file,
// a scene on a recording device loading it, then one frame of animation and drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace scene_fuzzing
{

enum class FileKind
{
    Iwf,
    X,
};

// Saves the bytes as scene.iwf or scene.x in a scratch folder of the process (which also holds a
// small texture and model that references in the input can name), loads it into a new scene,
// animates and renders it once, and destroys it. Aborts when the scene leaves a resource or a
// device reference behind.
void LoadAnimateAndRender(const std::uint8_t* data, std::size_t size, FileKind kind);

} // namespace scene_fuzzing
