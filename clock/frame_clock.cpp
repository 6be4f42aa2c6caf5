// The frame clock: counter readings, the spike filter, the sample mean and the rate window.
#include "clock/frame_clock.h"

#include "platform/win32/win32_time.h"

#include <cmath>
#include <cstdio>

FrameClock::FrameClock()
{
    LARGE_INTEGER value{};
    if (QueryPerformanceFrequency(&value))
    {
        usesPerformanceCounter = true;
        frequency = value.QuadPart;
        QueryPerformanceCounter(&value);
        lastCount = value.QuadPart;
        secondsPerTick = float(1.0 / double(frequency));
    }
    else
    {
        usesPerformanceCounter = false;
        lastCount = LONGLONG(timeGetTime());
        secondsPerTick = 0.001f;
    }
}

float FrameClock::Measure()
{
    LONGLONG difference = 0;
    if (usesPerformanceCounter)
    {
        LARGE_INTEGER value{};
        QueryPerformanceCounter(&value);
        currentCount = value.QuadPart;
        difference = currentCount - lastCount;
    }
    else
    {
        // The millisecond timer wraps every 49.7 days; its difference is taken modulo 2^32.
        currentCount = LONGLONG(timeGetTime());
        difference = LONGLONG(DWORD(DWORD(currentCount) - DWORD(lastCount)));
    }
    return float(double(difference) * double(secondsPerTick));
}

void FrameClock::Tick(float frameRateCap)
{
    float dt = Measure();

    // Hold the frame back to the cap by reading the counter until enough time has passed.
    if (frameRateCap > 0.0f)
    {
        const float minimum = 1.0f / frameRateCap;
        while (dt < minimum)
            dt = Measure();
    }
    lastCount = currentCount;

    // A frame a second or more away from the mean is a spike (a drag, a load, a dialog): the
    // mean leaves it out.
    if (std::fabs(dt - elapsed) < 1.0f)
    {
        for (UINT i = kMaxSamples - 1; i > 0; --i)
            samples[i] = samples[i - 1];
        samples[0] = dt;
        if (sampleCount < kMaxSamples) ++sampleCount;
    }

    // Every frame counts towards the rate; the window restarts from 0 once past a second.
    ++framesThisWindow;
    windowTime += dt;
    if (windowTime > 1.0f)
    {
        frameRate = framesThisWindow;
        framesThisWindow = 0;
        windowTime = 0.0f;
    }

    elapsed = 0.0f;
    if (sampleCount > 0)
    {
        float sum = 0.0f;
        for (UINT i = 0; i < sampleCount; ++i)
            sum += samples[i];
        elapsed = sum / float(sampleCount);
    }
}

UINT FrameClock::GetFrameRate(char* text, std::size_t size) const
{
    if (text && size > 0) std::snprintf(text, size, "%u FPS", unsigned(frameRate));
    return frameRate;
}
