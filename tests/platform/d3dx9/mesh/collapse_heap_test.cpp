// The collapse queue pops in exactly the order of std::priority_queue, ties included, so that
// the progressive meshes keep their collapse order.
#include "platform/d3dx9/mesh/collapse_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <vector>

namespace
{

struct Entry
{
    float cost;
    std::uint32_t id;
    bool operator>(const Entry& other) const { return cost > other.cost; }
};

} // namespace

TEST(CollapseHeap, PopsInTheOrderOfThePriorityQueueWithTies)
{
    // few distinct costs, so that most comparisons are ties; pushes and pops interleaved
    for (const int distinctCosts : {1, 3, 50, 100000})
    {
        SCOPED_TRACE(distinctCosts);
        std::mt19937 random(7);
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> reference;
        d3dx::CollapseHeap<Entry, std::greater<Entry>> heap;
        std::uint32_t next = 0;
        for (int step = 0; step < 20000; ++step)
        {
            if (random() % 3 != 0 || reference.empty())
            {
                const Entry entry{float(random() % distinctCosts), next++};
                reference.push(entry);
                heap.push(entry);
            }
            else
            {
                ASSERT_EQ(heap.top().id, reference.top().id);
                heap.pop();
                reference.pop();
            }
            ASSERT_EQ(heap.size(), reference.size());
        }
        while (!reference.empty())
        {
            ASSERT_EQ(heap.top().id, reference.top().id);
            heap.pop();
            reference.pop();
        }
        EXPECT_TRUE(heap.empty());
    }
}
