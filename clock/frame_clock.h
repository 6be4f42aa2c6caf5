// FrameClock: the time between frames. Gives a smoothed frame time in seconds (the mean of the
// last 50 accepted frames, with spikes of a second or more left out), counts frames per second
// for the window title, and can hold frames back to a maximum rate.
#pragma once

#include "platform/types/win32_types.h"

#include <cstddef>

class FrameClock
{
public:
    static constexpr UINT kMaxSamples = 50;

    // Chooses the high-resolution counter (or the millisecond timer when there is none) and
    // takes the first reading: the first tick measures from here.
    FrameClock();
    virtual ~FrameClock() = default;

    // Ends one frame. A cap above 0 busy-waits until the frame has lasted 1 / cap seconds.
    void Tick(float frameRateCap);
    // The smoothed frame time in seconds; 0 before any frame is accepted.
    float GetElapsed() const { return elapsed; }
    // Frames in the last completed window of just over a second; 0 until one completes.
    UINT GetFrameRate() const { return frameRate; }
    // The same, also written as text ("60 FPS") into a buffer of `size` bytes, cut short to fit.
    UINT GetFrameRate(char* text, std::size_t size) const;
    template <std::size_t N> UINT GetFrameRate(char (&text)[N]) const
    {
        return GetFrameRate(text, N);
    }

    bool usesPerformanceCounter = false;
    float secondsPerTick = 0.0f;
    float elapsed = 0.0f;
    LONGLONG currentCount = 0;
    LONGLONG lastCount = 0;
    LONGLONG frequency = 0;
    float samples[kMaxSamples] = {};
    UINT sampleCount = 0;
    UINT frameRate = 0;
    UINT framesThisWindow = 0;
    float windowTime = 0.0f;

private:
    // Reads the counter into currentCount and returns the seconds since lastCount.
    float Measure();
};
