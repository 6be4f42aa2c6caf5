// Writing what the viewer has loaded as glTF 2.0: a .glb file, or a .gltf file with its buffer
// and images beside it, chosen by the output's extension.
//
//   std::string reason;
//   if (!ExportGltf(scene, loadedFromIwf, "out.glb", &reason)) report(reason);
//
// The models the scene places are loaded again from their files for the export, with Software
// skinning (which keeps the file's vertex order) on the scene's device.
#pragma once

#include "export/gltf_document.h"
#include "scene/scene.h"

#include <string>

bool ExportGltf(Scene& scene, bool fromIwf, const std::string& outPath, std::string* reason);
