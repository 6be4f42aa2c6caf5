// The priority queue of the progressive mesh's collapses: a binary heap whose sift steps are
// written out here, so that candidates of equal cost leave in one fixed order on every standard
// library. It pops in the same order as std::priority_queue over std::vector with the same
// comparison as GCC's library builds it.
// The items are placed so that the four children of two siblings share one cache line (half of
// one for items of 8 bytes), and a sift-down fetches the levels below the one it compares as long
// as a level fits in two lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace d3dx
{

// `Before(a, b)`: a leaves the heap after b (the comparison of std::priority_queue).
template <typename T, typename Before> class CollapseHeap
{
public:
    bool empty() const { return count == 0; }
    std::size_t size() const { return count; }
    const T& top() const { return items[0]; }
    // The items in heap order: 0 is the top, 1 and 2 the candidates to follow it.
    const T& item(std::size_t i) const { return items[i]; }

    void push(const T& item)
    {
        if (count == room) Grow();
        items[count] = item;
        ++count;
        SiftUp(std::ptrdiff_t(count) - 1, 0, item);
    }

    void pop()
    {
        const std::ptrdiff_t length = std::ptrdiff_t(count) - 1;
        T last = items[length];
        items[length] = items[0];
        SiftDown(0, length, last);
        --count;
    }

private:
    static constexpr std::size_t kLine = 64;
    static constexpr std::size_t kPerLine = sizeof(T) < kLine ? kLine / sizeof(T) : 1;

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

    void Fetch(std::ptrdiff_t first, std::ptrdiff_t length) const
    {
        if (first < length) __builtin_prefetch(items + first);
    }

    // the children of both siblings ending at `child`, where the next step reads, and the levels
    // below them that fit in two lines
    void FetchBelow(std::ptrdiff_t child, std::ptrdiff_t length) const
    {
        std::ptrdiff_t first = 2 * child - 1;
        for (std::size_t span = 4; span * sizeof(T) <= 2 * kLine; span *= 2)
        {
            for (std::size_t i = 0; i < span; i += kPerLine)
                Fetch(first + std::ptrdiff_t(i), length);
            first = 2 * first + 1;
        }
    }

    // moves the hole down to a leaf along the children that leave first, then lifts the value
    void SiftDown(std::ptrdiff_t hole, std::ptrdiff_t length, const T& value)
    {
        const std::ptrdiff_t top = hole;
        std::ptrdiff_t child = hole;
        while (child < (length - 1) / 2)
        {
            child = 2 * (child + 1);
            FetchBelow(child, length);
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

    // More room, the items placed so that the last item of the first line's worth starts a line
    // (item 3 for items of 16 bytes, 7 for 8 bytes), and so every level's blocks of four and more.
    void Grow()
    {
        const std::size_t newRoom = room < 1024 ? 1024 : room * 2;
        std::unique_ptr<T[]> bigger(new T[newRoom + kPerLine]);
        T* placed = bigger.get();
        if (kLine % sizeof(T) == 0)
            while ((reinterpret_cast<std::uintptr_t>(placed + kPerLine - 1) % kLine) != 0)
                ++placed;
        for (std::size_t i = 0; i < count; ++i)
            placed[i] = items[i];
        storage.swap(bigger);
        items = placed;
        room = newRoom;
    }

    std::unique_ptr<T[]> storage;
    T* items = nullptr;
    std::size_t count = 0, room = 0;
    Before before;
};

} // namespace d3dx
