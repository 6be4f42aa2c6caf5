#include "clock/frame_clock.h"
#include "platform/win32/win32_time.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{

// A counter of 1024 counts per second (so every step below is exact in floats) that moves only
// when the test says so, or by `stepPerRead` counts on every reading.
struct FrameClockTest : ::testing::Test
{
    static constexpr LONGLONG kFrequency = 1024;

    FrameClockTest()
    {
        source.frequency = kFrequency;
        source.counter = [this]
        {
            now += stepPerRead;
            ++reads;
            return now;
        };
        win32::SetTimeSource(&source);
    }
    ~FrameClockTest() override { win32::SetTimeSource(nullptr); }

    // One frame of `seconds`.
    void Frame(FrameClock& clock, double seconds)
    {
        now += LONGLONG(seconds * kFrequency);
        clock.Tick(0);
    }

    win32::TimeSource source;
    LONGLONG now = 5000;
    LONGLONG stepPerRead = 0;
    int reads = 0;
};

} // namespace

TEST_F(FrameClockTest, ChoosesTheCounterAndMeasuresTheFirstTickFromConstruction)
{
    FrameClock clock;
    EXPECT_TRUE(clock.usesPerformanceCounter);
    EXPECT_EQ(clock.secondsPerTick, 1.0f / 1024);
    EXPECT_EQ(clock.GetElapsed(), 0.0f);
    Frame(clock, 0.25);
    EXPECT_EQ(clock.GetElapsed(), 0.25f);
}

TEST_F(FrameClockTest, SlowStartUpIsRejectedAndAdvancesNothing)
{
    FrameClock clock;
    Frame(clock, 1.5);
    EXPECT_EQ(clock.GetElapsed(), 0.0f);
    EXPECT_EQ(clock.sampleCount, 0u);
    // The next ordinary frame is measured from the end of the slow one.
    Frame(clock, 0.125);
    EXPECT_EQ(clock.GetElapsed(), 0.125f);
}

TEST_F(FrameClockTest, SpikesOfASecondOrMoreAwayFromTheMeanAreLeftOut)
{
    struct Case
    {
        double spike;
        float elapsedAfter;
    };
    // Mean 0.25 before the spike: 1.25 lies exactly one second away and is rejected, 1.125 is
    // just inside and is averaged in with the two earlier frames.
    const Case cases[] = {{1.25, 0.25f}, {3.0, 0.25f}, {1.125, (0.25f + 0.25f + 1.125f) / 3}};
    for (const Case& c : cases)
    {
        FrameClock clock;
        Frame(clock, 0.25);
        Frame(clock, 0.25);
        Frame(clock, c.spike);
        EXPECT_FLOAT_EQ(clock.GetElapsed(), c.elapsedAfter) << c.spike;
    }
}

TEST_F(FrameClockTest, EveryFrameSlowerByASecondKeepsTheOldMean)
{
    FrameClock clock;
    Frame(clock, 0.5);
    for (int i = 0; i < 5; ++i)
        Frame(clock, 2.0);
    EXPECT_EQ(clock.GetElapsed(), 0.5f);
    EXPECT_EQ(clock.sampleCount, 1u);
}

TEST_F(FrameClockTest, MeanCoversTheLastFiftyAcceptedFrames)
{
    FrameClock clock;
    for (int i = 0; i < 50; ++i)
        Frame(clock, 0.25);
    EXPECT_EQ(clock.sampleCount, 50u);
    EXPECT_FLOAT_EQ(clock.GetElapsed(), 0.25f);
    for (int i = 0; i < 25; ++i)
        Frame(clock, 0.5);
    EXPECT_EQ(clock.sampleCount, 50u);
    EXPECT_FLOAT_EQ(clock.GetElapsed(), 0.375f);
    for (int i = 0; i < 25; ++i)
        Frame(clock, 0.5);
    EXPECT_FLOAT_EQ(clock.GetElapsed(), 0.5f);
    EXPECT_EQ(clock.samples[0], 0.5f);
    EXPECT_EQ(clock.samples[49], 0.5f);
}

TEST_F(FrameClockTest, RateWindowPublishesPastOneSecondAndRestartsFromZero)
{
    FrameClock clock;
    char text[16];
    for (int i = 0; i < 4; ++i)
        Frame(clock, 0.25);
    // Exactly one second is not past it.
    EXPECT_EQ(clock.GetFrameRate(text), 0u);
    EXPECT_STREQ(text, "0 FPS");
    Frame(clock, 0.25);
    EXPECT_EQ(clock.GetFrameRate(text), 5u);
    EXPECT_STREQ(text, "5 FPS");
    EXPECT_EQ(clock.windowTime, 0.0f);
    // Restarted from 0, not from the 0.25 past the second: again five frames, not four.
    for (int i = 0; i < 4; ++i)
        Frame(clock, 0.25);
    EXPECT_EQ(clock.GetFrameRate(), 5u);
    Frame(clock, 0.25);
    EXPECT_EQ(clock.GetFrameRate(), 5u);
    EXPECT_EQ(clock.framesThisWindow, 0u);
}

TEST_F(FrameClockTest, RejectedFramesStillCountTowardsTheRate)
{
    FrameClock clock;
    Frame(clock, 1.5); // rejected as a sample, but it fills the window
    EXPECT_EQ(clock.GetFrameRate(), 1u);
    EXPECT_EQ(clock.GetElapsed(), 0.0f);
}

TEST_F(FrameClockTest, RateTextIsCutShortToTheBuffer)
{
    FrameClock clock;
    for (int i = 0; i < 5; ++i)
        Frame(clock, 0.25);
    char text[4];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(clock.GetFrameRate(text, sizeof text), 5u);
    EXPECT_STREQ(text, "5 F");
    EXPECT_EQ(clock.GetFrameRate(nullptr, 0), 5u);
}

TEST_F(FrameClockTest, CapMakesATickLastAtLeastOneOverTheCap)
{
    // The counter moves one count (1/1024 s) on every reading; 1/30 s is 34.13 counts.
    stepPerRead = 1;
    FrameClock clock;
    const LONGLONG start = clock.lastCount;
    clock.Tick(30.0f);
    EXPECT_EQ(clock.lastCount - start, 35);
    EXPECT_GE(clock.GetElapsed(), 1.0f / 30);
    EXPECT_EQ(clock.lastCount, clock.currentCount);
}

TEST_F(FrameClockTest, NoCapNeverWaits)
{
    stepPerRead = 1;
    FrameClock clock;
    for (const float cap : {0.0f, -5.0f})
    {
        reads = 0;
        clock.Tick(cap);
        EXPECT_EQ(reads, 1);
    }
}

TEST_F(FrameClockTest, MillisecondTimerWhenThereIsNoCounter)
{
    DWORD milliseconds = 0xFFFFFFF0u; // sixteen before the timer wraps
    source.frequency = 0;
    source.milliseconds = [&milliseconds] { return milliseconds; };
    FrameClock clock;
    EXPECT_FALSE(clock.usesPerformanceCounter);
    EXPECT_EQ(clock.secondsPerTick, 0.001f);
    EXPECT_EQ(clock.lastCount, LONGLONG(0xFFFFFFF0u));
    milliseconds = 0x10; // 32 ms later, across the wrap
    clock.Tick(0);
    EXPECT_FLOAT_EQ(clock.GetElapsed(), 0.032f);
}

TEST(FrameClock, RealCounterRuns)
{
    FrameClock clock;
    EXPECT_TRUE(clock.usesPerformanceCounter);
    EXPECT_GT(clock.frequency, 0);
    clock.Tick(1000.0f); // at least a millisecond
    EXPECT_GE(clock.GetElapsed(), 0.001f);
}
