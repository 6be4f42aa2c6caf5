// The collapse queue gives each candidate back whole, in the order of std::priority_queue over
// whole candidates, ties included, while the slots of the ones gone are reused.
#include "platform/d3dx9/mesh/collapse_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <vector>

namespace
{

struct Payload
{
    std::uint32_t id, a, b;
};

struct Whole
{
    float cost;
    Payload payload;
    bool operator>(const Whole& other) const { return cost > other.cost; }
};

} // namespace

TEST(CollapseQueue, GivesWholeCandidatesInThePriorityQueuesOrder)
{
    // bursts of pushes and pops, so that the queue shrinks and grows again over reused slots
    for (const int distinctCosts : {1, 4, 1000})
    {
        SCOPED_TRACE(distinctCosts);
        std::mt19937 random(11);
        std::priority_queue<Whole, std::vector<Whole>, std::greater<Whole>> reference;
        d3dx::CollapseQueue<Payload> queue;
        std::uint32_t next = 0;
        for (int burst = 0; burst < 400; ++burst)
        {
            const bool pushing = burst % 2 == 0;
            for (std::uint32_t n = random() % 60; n > 0; --n)
            {
                if (pushing || reference.empty())
                {
                    const Whole whole{float(random() % distinctCosts),
                                      {next, next * 7 + 1, next ^ 0x5555u}};
                    ++next;
                    reference.push(whole);
                    queue.push(whole.cost, whole.payload);
                    continue;
                }
                const Payload& top = queue.top();
                const Payload& expected = reference.top().payload;
                ASSERT_EQ(top.id, expected.id);
                ASSERT_EQ(top.a, expected.a);
                ASSERT_EQ(top.b, expected.b);
                queue.pop();
                reference.pop();
            }
            ASSERT_EQ(queue.size(), reference.size());
        }
        while (!reference.empty())
        {
            ASSERT_EQ(queue.top().id, reference.top().payload.id);
            queue.pop();
            reference.pop();
        }
        EXPECT_TRUE(queue.empty());
    }
}
