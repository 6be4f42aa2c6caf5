/*
 * Checks the order and lifetime of queued messages: posted ones wait for a drain, sent ones run
 * immediately, and quit waits behind posted ones. The fixture gives each test a window with an
 * empty queue and log, so exact counts can be asserted.
 */
#include "test_window.h"

#include <gtest/gtest.h>

using namespace win32_test;

namespace
{

class MessageQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Flush();
        handler = nullptr;
        window = MakeWindow();
        ASSERT_NE(window, nullptr);
        // The first flush removes leftovers from earlier tests, this one what creating the window
        // queued.
        Flush();
        Log().clear();
    }
    void TearDown() override
    {
        // Cleared before the window goes, so that its closing messages get default handling.
        handler = nullptr;
        DestroyWindow(window);
        Flush();
    }
    HWND window = nullptr;
};

TEST_F(MessageQueueTest, PostedMessagesComeInOrderAndQuitComesLast)
{
    // Quit is posted second but taken third, because WM_QUIT is produced only once no posted
    // messages remain.
    PostMessageA(window, WM_USER + 1, 1, 10);
    PostQuitMessage(7);
    PostMessageA(window, WM_USER + 2, 2, 20);
    std::vector<MSG> taken = Drain();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].message, WM_USER + 1u);
    EXPECT_EQ(taken[0].lParam, 10);
    EXPECT_EQ(taken[1].message, WM_USER + 2u);
    EXPECT_EQ(taken[2].message, WM_QUIT);
    EXPECT_EQ(taken[2].wParam, 7u);
    EXPECT_EQ(taken[2].hwnd, nullptr);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "WM_QUIT is delivered once";
}

TEST_F(MessageQueueTest, SentMessagesRunAtOnceAheadOfPostedOnes)
{
    PostMessageA(window, WM_USER + 1, 0, 0);
    handler = [](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT
    { return message == WM_USER + 5 ? static_cast<LRESULT>(wParam * 2) : 0; };
    // The send calls the procedure directly and returns the handler's result, 21 * 2 = 42.
    EXPECT_EQ(SendMessageA(window, WM_USER + 5, 21, 0), 42);
    ASSERT_EQ(Log().size(), 1u) << "the posted message waits";
    EXPECT_EQ(Log()[0].message, WM_USER + 5u);
    Drain();
    ASSERT_EQ(Log().size(), 2u);
    EXPECT_EQ(Log()[1].message, WM_USER + 1u);
}

TEST_F(MessageQueueTest, PeekWithoutRemoveLeavesTheMessageAndFiltersApply)
{
    PostMessageA(window, WM_USER + 1, 0, 0);
    PostMessageA(window, WM_USER + 9, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    // The filter includes both ends and skips over WM_USER + 1, which stays queued for the next
    // peek.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 5, WM_USER + 10, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 9u);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, GetMessageReturnsFalseForQuit)
{
    PostMessageA(window, WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG msg;
    // GetMessageA blocks on an empty queue, so both messages must be posted before it is called.
    EXPECT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(MessageQueueTest, PostingToAMissingWindowFailsAndDestroyDropsItsMessages)
{
    HWND other = MakeWindow();
    ASSERT_NE(other, nullptr);
    Flush();
    // This message is still queued when its window is destroyed, so the final drain must not find
    // it.
    PostMessageA(other, WM_USER + 3, 0, 0);
    DestroyWindow(other);
    EXPECT_FALSE(PostMessageA(other, WM_USER + 4, 0, 0));
    EXPECT_EQ(SendMessageA(other, WM_USER + 4, 0, 0), 0);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(MessageQueueTest, DefWindowProcClosesByDestroying)
{
    HWND other = MakeWindow();
    Flush();
    Log().clear();
    // With no handler set, the dispatched WM_CLOSE reaches DefWindowProcA, which destroys the
    // window and so causes the single WM_DESTROY.
    PostMessageA(other, WM_CLOSE, 0, 0);
    Drain();
    EXPECT_FALSE(IsWindow(other));
    ASSERT_EQ(LoggedOf(WM_DESTROY).size(), 1u);
    EXPECT_EQ(LoggedOf(WM_DESTROY)[0].window, other);
}

} // namespace
