// Direct3D lights as KHR_lights_punctual lights, each on a node of its own at the scene's root.
// Type, colour, range and spot cone carry over (glTF's cone angles are half of Direct3D's theta
// and phi). glTF lights fall off with the inverse square of the distance inside the range; the
// intensity is chosen so that the glTF light equals Direct3D's 1 / (a0 + a1 d + a2 d^2) at the
// reference distance d (half the range, or 1 without one). The spot falloff exponent has no
// counterpart; it and the attenuation factors are kept in the light's extras.
#pragma once

#include "export/gltf_document.h"
#include "platform/d3d9/d3d9_types.h"

#include <string>

// The light's node, or -1 for a light of an unknown type.
int AddPunctualLight(GltfDocument& document, const D3DLIGHT9& light, const std::string& name);
