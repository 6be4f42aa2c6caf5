/*
 * Checks that MessageBoxA records the boxes it is asked to show and that a hook can choose the
 * button it returns. The records and the hook outlive a single test, so both tests clear the
 * records first, and the second removes its hook before it ends.
 */
#include "platform/win32/internal/message_box_record.h"

#include <gtest/gtest.h>

namespace
{

TEST(MessageBoxTest, RecordsWhatWasShownAndWritesItWhereNoDisplayCan)
{
    win32::ClearShownMessageBoxes();
    ::testing::internal::CaptureStderr();
    int pressed = MessageBoxA(nullptr, "Device creation failed. The application will now exit.",
                              "Fatal Error!", MB_ICONERROR);
    std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(pressed, IDOK);
    EXPECT_EQ(written, "Fatal Error!: Device creation failed. The application will now exit.\n");
    auto shown = win32::ShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Fatal Error!");
    EXPECT_EQ(shown[0].type, MB_ICONERROR);
}

TEST(MessageBoxTest, KeepsTheLastSixteenAndAHookAnswers)
{
    win32::ClearShownMessageBoxes();
    win32::SetMessageBoxHook([](const win32::MessageBoxRecord& box)
                             { return box.type & MB_YESNO ? IDNO : IDOK; });
    // Twenty numbered boxes and the question make 21. Keeping 16 drops the oldest five, "0" to
    // "4", so the first record left is "5".
    for (int i = 0; i < 20; ++i)
        MessageBoxA(nullptr, std::to_string(i).c_str(), "Box", MB_OK);
    EXPECT_EQ(MessageBoxA(nullptr, "Again?", "Question", MB_YESNO | MB_ICONQUESTION), IDNO);
    win32::SetMessageBoxHook(nullptr);
    auto shown = win32::ShownMessageBoxes();
    ASSERT_EQ(shown.size(), 16u);
    EXPECT_EQ(shown.front().text, "5");
    EXPECT_EQ(shown.back().caption, "Question");
}

} // namespace
