// Cost of one AdvanceTime of a character-sized controller (57 frames, two blended tracks of
// keyframed sets with 30 keys of each kind), and the allocations it makes.
#include "platform/d3dx9/d3dx9anim_controller.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace
{

// Measures what advancing a two-track animation controller costs in time and in heap allocations.
// A Character binds a matrix per frame name to its controller and plays one keyframed set on each
// track, so an advance has to sample and blend both sets for every frame. The framework times
// AdvanceTime alone; main then builds a second Character and runs its own loop, reading this
// counter before and after. The counter moves because the global operator new is replaced below.
long long allocations = 0;

constexpr int kFrames = 57;
constexpr int kKeys = 30;

ID3DXKeyframedAnimationSet* MakeCharacterSet(float phase)
{
    ID3DXKeyframedAnimationSet* set = nullptr;
    D3DXCreateKeyframedAnimationSet("walk", 4800.0, D3DXPLAY_LOOP, kFrames, 0, nullptr, &set);
    std::vector<D3DXKEY_VECTOR3> scale(kKeys), translation(kKeys);
    std::vector<D3DXKEY_QUATERNION> rotation(kKeys);
    for (int frame = 0; frame < kFrames; ++frame)
    {
        for (int k = 0; k < kKeys; ++k)
        {
            // Keys lie 160 ticks apart at 4800 ticks a second, which is 30 keys a second; the last
            // one, k = 29, falls on tick 4640.
            const float time = 160.0f * k, angle = phase + 0.1f * k + 0.01f * frame;
            scale[k] = {time, D3DXVECTOR3(1, 1, 1)};
            translation[k] = {time, D3DXVECTOR3(std::sin(angle), 0, std::cos(angle))};
            rotation[k] = {time, D3DXQUATERNION(std::sin(angle / 2), 0, 0, std::cos(angle / 2))};
        }
        const std::string name = "frame" + std::to_string(frame);
        set->RegisterAnimationSRTKeys(name.c_str(), kKeys, kKeys, kKeys, scale.data(),
                                      rotation.data(), translation.data(), nullptr);
    }
    return set;
}

struct Character
{
    ID3DXAnimationController* controller = nullptr;
    // Sized once and never resized: the controller is given the address of each element, and a
    // reallocation would leave it writing to freed memory.
    std::vector<D3DXMATRIX> matrices = std::vector<D3DXMATRIX>(kFrames);

    Character()
    {
        D3DXCreateAnimationController(kFrames, 2, 2, 30, &controller);
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // Must spell the names exactly as MakeCharacterSet does, since the name is what ties a
            // set's keys to an output matrix.
            const std::string name = "frame" + std::to_string(frame);
            controller->RegisterAnimationOutput(name.c_str(), &matrices[frame], nullptr, nullptr,
                                                nullptr);
        }
        for (UINT track = 0; track < 2; ++track)
        {
            ID3DXKeyframedAnimationSet* set = MakeCharacterSet(track * 0.5f);
            controller->SetTrackAnimationSet(track, set);
            controller->SetTrackWeight(track, 0.5f);
            // Drops the reference that MakeCharacterSet returned; from here on the set lives by
            // the reference its track holds.
            set->Release();
        }
    }
    ~Character() { controller->Release(); }
};

void AdvanceCharacter(benchmark::State& state)
{
    Character character;
    for (auto _ : state)
    {
        character.controller->AdvanceTime(1.0 / 60.0, nullptr);
        benchmark::DoNotOptimize(character.matrices.data());
    }
}
BENCHMARK(AdvanceCharacter);

} // namespace

// Counting replacements of the global allocation functions, over malloc and free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size)
{
    ++allocations;
    // malloc(0) may return null without having failed, so an empty request asks for one byte and
    // null can only mean that memory ran out.
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Timed apart from the framework: microseconds per advance and allocations over 1000 advances.
    Character character;
    // Read after the Character is built, so that its keys, names and matrices do not count against
    // the advances.
    const long long before = allocations;
    // 1000 steps of 1/60 s play about 16.7 s, so the looping sets wrap many times within the
    // measurement.
    constexpr int kAdvances = 1000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kAdvances; ++i)
        character.controller->AdvanceTime(1.0 / 60.0, nullptr);
    const std::chrono::duration<double, std::micro> elapsed =
        std::chrono::steady_clock::now() - start;
    const double micros = elapsed.count() / kAdvances;
    const long long made = allocations - before;

    std::printf("target advance_57_frames_2_tracks_us: %.2f (goal < 50) %s\n", micros,
                micros < 50.0 ? "met" : "missed");
    std::printf("target advance_allocations: %lld (goal == 0) %s\n", made,
                made == 0 ? "met" : "missed");
    return 0;
}
