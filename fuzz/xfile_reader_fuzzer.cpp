// Feeds arbitrary bytes to the .x reader. The header is fuzzed too; seeds of every variant
// (text, binary, tzip, bzip, 64-bit floats) live in tests/platform/d3dx9/xfile/models.
#include "platform/d3dx9/xfile/xfile_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    d3dx::Model model;
    if (d3dx::Read(data, size, model) == d3dx::Result::Ok)
    {
        // every index of a loaded mesh refers to one of its vertices
        for (const d3dx::Mesh& mesh : model.meshes)
            for (std::uint32_t index : mesh.indices)
                if (index >= mesh.VertexCount()) __builtin_trap();
    }
    return 0;
}
