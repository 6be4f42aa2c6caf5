// The extent of a loaded scene, for framing it, and the bone overlay's size for a model.
#pragma once

#include "model/model_bounds.h"

class AnimatedModel;
class Scene;

// Every placed static mesh and every placed model in its current pose (this poses each model
// placement as drawing does). Empty when nothing with vertices is placed.
BoundingSphere SceneBounds(Scene& scene);

// The overlay's pyramids of a small model scaled to it (a twentieth of its radius as loaded),
// never larger than the standard 0.7 units.
void ScaleBoneOverlay(AnimatedModel& model);
