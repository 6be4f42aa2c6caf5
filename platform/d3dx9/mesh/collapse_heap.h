// The priority queue of the progressive mesh's collapses: a binary heap whose sift steps are
// written out here, so that candidates of equal cost leave in one fixed order on every standard
// library, and whose sift-down fetches the next level's children ahead of the comparisons.
// It pops in the same order as std::priority_queue over std::vector with the same comparison as
// GCC's library builds it.
#pragma once

#include <cstddef>
#include <vector>

namespace d3dx
{

// `Before(a, b)`: a leaves the heap after b (the comparison of std::priority_queue).
template <typename T, typename Before> class CollapseHeap
{
public:
    bool empty() const { return items.empty(); }
    std::size_t size() const { return items.size(); }
    const T& top() const { return items.front(); }

    void push(const T& item)
    {
        items.push_back(item);
        SiftUp(std::ptrdiff_t(items.size()) - 1, 0, item);
    }

    void pop()
    {
        const std::ptrdiff_t length = std::ptrdiff_t(items.size()) - 1;
        T last = items[length];
        items[length] = items[0];
        SiftDown(0, length, last);
        items.pop_back();
    }

private:
    void SiftUp(std::ptrdiff_t hole, std::ptrdiff_t top, const T& value)
    {
        std::ptrdiff_t parent = (hole - 1) / 2;
        while (hole > top && before(items[parent], value))
        {
            items[hole] = items[parent];
            hole = parent;
            parent = (hole - 1) / 2;
        }
        items[hole] = value;
    }

    // moves the hole down to a leaf along the children that leave first, then lifts the value
    void SiftDown(std::ptrdiff_t hole, std::ptrdiff_t length, const T& value)
    {
        const std::ptrdiff_t top = hole;
        std::ptrdiff_t child = hole;
        while (child < (length - 1) / 2)
        {
            child = 2 * (child + 1);
            // the children of both, where the next step reads
            const std::ptrdiff_t next = 2 * child - 1;
            if (next < length) __builtin_prefetch(items.data() + next);
            if (next + 3 < length) __builtin_prefetch(items.data() + next + 3);
            if (before(items[child], items[child - 1])) --child;
            items[hole] = items[child];
            hole = child;
        }
        if ((length & 1) == 0 && child == (length - 2) / 2)
        {
            child = 2 * (child + 1);
            items[hole] = items[child - 1];
            hole = child - 1;
        }
        SiftUp(hole, top, value);
    }

    std::vector<T> items;
    Before before;
};

} // namespace d3dx
