// The string table: a prompt for each command.
#include "resources/resources.h"

namespace resources
{
namespace
{

// The order of the entries carries no meaning: 57601 stands before 40130, and the lookup relies on
// no sorting. Ids must stay unique, since a second entry with the same id would never be found.
constexpr StringEntry kStrings[] = {
    {40009, "Change the device, adapter and initialization settings."},
    {40013, "Renders scene using a solid fill mode"},
    {40014, "Renders scene using a wireframe fill mode"},
    {40015, "Disable Mip-Mapping."},
    {40016, "Sample mip-maps using point filtering."},
    {40017, "Sample mip-maps using linear filtering."},
    {40018, "Disable Filtering."},
    {40019, "Render scene using point filtering."},
    {40020, "Render scene using linear filtering."},
    {40021, "Render scene using anisotropic filtering."},
    {40022, "Disable Filtering."},
    {40023, "Render scene using point filtering."},
    {40024, "Render scene using linear filtering."},
    {40025, "Render scene using anisotropic filtering."},
    {40033, "Render alpha polygons in a second pass."},
    {40034, "Sort the alpha polygons before rendering."},
    {40036, "Switch to the first person style camera mode."},
    {40037, "Switch to the orbiting camera mode."},
    {57601, "Open a mesh file for viewing."},
    {40130, "Write the current file as glTF 2.0 (.glb or .gltf)."},
};

} // namespace

const char* FindString(unsigned id)
{
    // A linear search compares ids one by one, so 40130 is reached on the twentieth comparison.
    // The pointer returned is to a string literal, which lives as long as the program and must not
    // be freed.
    for (const StringEntry& entry : kStrings)
        if (entry.id == id) return entry.text;
    return nullptr;
}

std::span<const StringEntry> StringTable()
{
    // The span views the static array itself, and its length follows the initializer.
    return kStrings;
}

} // namespace resources
