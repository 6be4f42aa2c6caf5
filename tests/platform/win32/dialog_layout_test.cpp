#include "platform/win32/internal/dialog_layout.h"

#include <gtest/gtest.h>

namespace
{

using win32::ControlBox;

ControlBox Control(float x, float width, float content)
{
    ControlBox box;
    box.x = x;
    box.width = width;
    box.height = 10;
    box.contentWidth = content;
    return box;
}

ControlBox Group(float x, float width)
{
    ControlBox box;
    box.x = x;
    box.width = width;
    box.height = 50;
    box.groupBox = true;
    return box;
}

// Two group boxes side by side, each with a label column and a value column.
std::vector<ControlBox> TwoGroups(float longLabel, float longValue)
{
    return {Group(5, 190),        Control(10, 60, 50),         Control(10, 60, longLabel),
            Control(80, 100, 90), Control(80, 100, 60),        Group(200, 190),
            Control(205, 60, 40), Control(275, 100, longValue)};
}

TEST(DialogLayoutTest, WhatFitsStaysWhereTheTemplatePutIt)
{
    std::vector<ControlBox> boxes = TwoGroups(55, 95);
    const std::vector<ControlBox> before = boxes;
    EXPECT_EQ(win32::FitToContents(boxes, 400), 0.0f);
    for (std::size_t i = 0; i < boxes.size(); ++i)
    {
        EXPECT_EQ(boxes[i].x, before[i].x) << i;
        EXPECT_EQ(boxes[i].width, before[i].width) << i;
    }
}

TEST(DialogLayoutTest, AColumnWidensToItsWidestTextAndPushesWhatIsRightOfIt)
{
    // a label 30 too wide, a value 20 too wide in the second group
    std::vector<ControlBox> boxes = TwoGroups(90, 120);
    EXPECT_EQ(win32::FitToContents(boxes, 400), 50.0f);
    // the whole label column widens, its row's values move
    EXPECT_EQ(boxes[1].width, 90.0f);
    EXPECT_EQ(boxes[2].width, 90.0f);
    EXPECT_EQ(boxes[3].x, 110.0f);
    EXPECT_EQ(boxes[4].x, 110.0f);
    // the group around them grows, the next one moves and grows by its own column
    EXPECT_EQ(boxes[0].x, 5.0f);
    EXPECT_EQ(boxes[0].width, 220.0f);
    EXPECT_EQ(boxes[5].x, 230.0f);
    EXPECT_EQ(boxes[5].width, 210.0f);
    EXPECT_EQ(boxes[6].x, 235.0f);
    EXPECT_EQ(boxes[7].x, 305.0f);
    EXPECT_EQ(boxes[7].width, 120.0f);
}

} // namespace
