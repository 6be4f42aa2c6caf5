// The window title: the frame rate as designed, then what is out of the ordinary (the
// animation paused or at another speed, with its set's name) and a passing status message.
#include "app/viewer_app.h"

#include "app/animation_info.h"

#include <cstdio>

namespace
{

// How long a status message stays in the title.
constexpr double kStatusSeconds = 4.0;

} // namespace

void ViewerApp::ShowStatus(const std::string& text)
{
    statusText = text;
    statusUntil = runningTime + kStatusSeconds;
    UpdateTitle();
}

void ViewerApp::UpdateTitle()
{
    if (!statusText.empty() && runningTime >= statusUntil) statusText.clear();
    const UINT rate = clock.GetFrameRate();
    TitleInputs& last = titleInputs;
    if (!shownTitle.empty() && last.frameRate == rate && last.paused == paused &&
        last.speedIndex == speedIndex && last.file == shownFile &&
        last.setName == animationSetName && last.status == statusText)
        return;
    last.frameRate = rate;
    last.paused = paused;
    last.speedIndex = speedIndex;
    last.file = shownFile;
    last.setName = animationSetName;
    last.status = statusText;

    // the window's own name until the first frame rate is published
    char frameRate[64] = {};
    std::string title = "Morlith";
    // then the file shown, or none
    if (clock.GetFrameRate(frameRate) != 0)
        title += std::string(" : ") + frameRate + " : " +
                 (shownFile.empty() ? std::string("no file") : shownFile);

    if (paused || speedIndex != 2)
    {
        title += " - ";
        if (!animationSetName.empty()) title += animationSetName + " ";
        if (paused)
            title += "paused";
        else
        {
            char speed[32];
            const float value = AnimationSpeed(speedIndex);
            if (value < 1.0f)
                std::snprintf(speed, sizeof speed, "x1/%d", int(1.0f / value + 0.5f));
            else
                std::snprintf(speed, sizeof speed, "x%d", int(value + 0.5f));
            title += speed;
        }
    }
    if (!statusText.empty()) title += " - " + statusText;

    if (title == shownTitle || !window) return;
    shownTitle = title;
    SetWindowTextA(window, title.c_str());
}
