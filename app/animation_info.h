// What the Animation menu, the title and the statistics read of the scene's animation.
#pragma once

#include <string>
#include <vector>

class Scene;

// The animation sets of every placement by name, in the order first met (at most 100), and
// the name of the set on track 0 of the first placement.
void CollectAnimationSets(Scene& scene, std::vector<std::string>& names, std::string& playing);
// The playing speed of a speed index (x1/4, x1/2, x1, x2, x4); 1 outside them.
float AnimationSpeed(int speedIndex);
// The controller time of the first placed model; 0 when there is none.
double CurrentAnimationTime(Scene& scene);
