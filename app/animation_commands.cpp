// The Animation menu's commands: the animation sets of the loaded models by name, pause and
// one step, playing speed and restart. Every command acts on every placed model.
#include "app/viewer_app.h"

#include "app/animation_info.h"
#include "model/animated_model.h"
#include "resources/resource_ids.h"

#include <iterator>

namespace
{

// Drives the D3DX animation controllers of the scene's objects for the viewer's commands, and
// reads back what they play. ForEachController finds the controllers; starting a set, restarting,
// collecting names and reading the time go through it with a small visitor. Pause and speed are
// kept in the viewer as paused and speedIndex, and AnimateScene turns them into the seconds handed
// to scene->Advance. Set indexes count into animationSetNames, so that list has to be filled
// before PlayAnimationSet can find a name.
constexpr float kSpeeds[] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f};
// One step while paused: one frame of a thirty-frames-a-second animation.
constexpr double kStepSeconds = 1.0 / 30.0;

// The controller each placement animates through: its own, or its model's.
template <typename Visit> void ForEachController(Scene& scene, const Visit& visit)
{
    for (uint32_t i = 0; i < scene.objectCount; ++i)
    {
        SceneObject* object = scene.objects[i];
        if (!object || !object->model) continue;
        // Placements without a controller of their own fall back on the model's, so two of them
        // can bring the same controller to the visitor twice; a visitor must bear being run again
        // on it.
        ID3DXAnimationController* controller =
            object->controller ? object->controller : object->model->animationController;
        if (controller) visit(controller);
    }
}

// Gives an empty string when the call fails, when track 0 holds no set, or when the set has no
// name.
std::string TrackSetName(ID3DXAnimationController* controller)
{
    ID3DXAnimationSet* set = nullptr;
    if (FAILED(controller->GetTrackAnimationSet(0, &set)) || !set) return {};
    // The name belongs to the set, and the set came with a reference to give back, so the text is
    // copied before Release.
    std::string name = set->GetName() ? set->GetName() : "";
    set->Release();
    return name;
}

} // namespace

void ViewerApp::AnimateScene()
{
    // speedIndex must lie within kSpeeds; SetAnimationSpeed stores no other value. A frame of 0.02
    // seconds at index 3 advances the scene by 0.04; while paused the scene is still advanced, by
    // 0.
    const double elapsed = paused ? 0.0 : double(clock.GetElapsed()) * kSpeeds[speedIndex];
    scene->Advance(elapsed);
}

void ViewerApp::PlayAnimationSet(UINT index)
{
    if (index >= animationSetNames.size()) return;
    const std::string& name = animationSetNames[index];
    ForEachController(*scene,
                      [&](ID3DXAnimationController* controller)
                      {
                          ID3DXAnimationSet* set = nullptr;
                          // Models differ in their sets: a controller without one of this name is
                          // left alone and goes on with what it was playing.
                          if (FAILED(controller->GetAnimationSetByName(name.c_str(), &set)) || !set)
                              return;
                          controller->SetTrackAnimationSet(0, set);
                          // The new set begins at its start, wherever the track had got to in the
                          // old one.
                          controller->SetTrackPosition(0, 0.0);
                          controller->SetTrackEnable(0, TRUE);
                          set->Release();
                      });
    animationSetName = name;
    CheckMenuRadioItem(animationMenu, ID_ANIMATION_SET_FIRST, ID_ANIMATION_SET_LAST,
                       ID_ANIMATION_SET_FIRST + index, MF_BYCOMMAND);
    // the new pose shows at once, also while paused
    scene->Advance(0.0);
}

void ViewerApp::SetPaused(bool pause)
{
    paused = pause;
    CheckMenuItem(animationMenu, ID_ANIMATION_PAUSE, paused ? MF_CHECKED : MF_UNCHECKED);
    EnableMenuItem(animationMenu, ID_ANIMATION_STEP, paused ? MF_ENABLED : MF_GRAYED);
}

void ViewerApp::StepAnimation()
{
    // The step ignores the chosen speed: it is a thirtieth of a second at x1/4 and at x4 alike.
    if (!paused) return;
    scene->Advance(kStepSeconds);
}

void ViewerApp::SetAnimationSpeed(int index)
{
    if (index < 0 || index >= int(std::size(kSpeeds))) return;
    speedIndex = index;
    CheckMenuRadioItem(animationMenu, ID_ANIMATION_SPEED_FIRST, ID_ANIMATION_SPEED_LAST,
                       ID_ANIMATION_SPEED_FIRST + UINT(index), MF_BYCOMMAND);
}

void ViewerApp::RestartAnimation()
{
    ForEachController(*scene,
                      [](ID3DXAnimationController* controller)
                      {
                          // Two clocks go back: the controller's own time, which
                          // CurrentAnimationTime reads, and the position of track 0, which picks
                          // the pose.
                          controller->ResetTime();
                          controller->SetTrackPosition(0, 0.0);
                      });
    scene->Advance(0.0);
}

// The sets of every placement by name, in the order first met, and the one on track 0.
void CollectAnimationSets(Scene& scene, std::vector<std::string>& names, std::string& playing)
{
    names.clear();
    playing.clear();
    ForEachController(scene,
                      [&](ID3DXAnimationController* controller)
                      {
                          // A controller with nothing on track 0, or with an unnamed set there,
                          // leaves this empty, and the next controller is asked.
                          if (playing.empty()) playing = TrackSetName(controller);
                          const UINT count = controller->GetNumAnimationSets();
                          for (UINT i = 0; i < count; ++i)
                          {
                              ID3DXAnimationSet* set = nullptr;
                              if (FAILED(controller->GetAnimationSet(i, &set)) || !set) continue;
                              std::string name = set->GetName() ? set->GetName() : "";
                              set->Release();
                              bool known = false;
                              for (const std::string& seen : names)
                                  known = known || seen == name;
                              // The menu gives each name one command id out of an inclusive range,
                              // hence the + 1; names beyond the range are dropped, as they would
                              // run into other ids.
                              const std::size_t capacity =
                                  ID_ANIMATION_SET_LAST - ID_ANIMATION_SET_FIRST + 1;
                              if (!known && names.size() < capacity) names.push_back(name);
                          }
                      });
}

float AnimationSpeed(int speedIndex)
{
    return speedIndex >= 0 && speedIndex < int(std::size(kSpeeds)) ? kSpeeds[speedIndex] : 1.0f;
}

double CurrentAnimationTime(Scene& scene)
{
    double time = 0.0;
    bool found = false;
    ForEachController(scene,
                      [&](ID3DXAnimationController* controller)
                      {
                          // A visitor cannot end the walk, so after the first controller has given
                          // its time the others return at once.
                          if (found) return;
                          time = controller->GetTime();
                          found = true;
                      });
    return time;
}
