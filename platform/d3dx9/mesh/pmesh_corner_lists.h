// The corners (face * 3 + k) around each point of a simplified mesh, all lists in one pool: laid
// out point after point at the start, a list that outgrows its room moves to the pool's end, and
// the pool is packed again when moved lists have left more than half of it unused.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace d3dx
{

class PointCorners
{
public:
    // Lists in face order for `points` points, from the point of every corner.
    void Build(const std::vector<uint32_t>& cornerPoint, std::size_t points)
    {
        lists.assign(points, List{});
        for (uint32_t point : cornerPoint)
            ++lists[point].room;
        std::size_t start = 0;
        for (List& list : lists)
        {
            list.start = start;
            start += list.room;
        }
        pool.resize(cornerPoint.size());
        for (uint32_t c = 0; c < cornerPoint.size(); ++c)
        {
            List& list = lists[cornerPoint[c]];
            pool[list.start + list.size++] = c;
        }
        unused = 0;
    }

    // Asks for the point's list entry ahead of its use.
    void FetchList(uint32_t point) const { __builtin_prefetch(&lists[point]); }
    // Asks for the first corners of the point's list ahead of their use (its entry read).
    void FetchCorners(uint32_t point) const { __builtin_prefetch(begin(point)); }

    const uint32_t* begin(uint32_t point) const { return pool.data() + lists[point].start; }
    const uint32_t* end(uint32_t point) const { return begin(point) + lists[point].size; }

    void Append(uint32_t point, uint32_t corner)
    {
        if (lists[point].size == lists[point].room) Grow(point);
        List& list = lists[point];
        pool[list.start + list.size++] = corner;
    }

    // Keeps the corners for which keep(corner) holds, in their order.
    template <typename Keep> void Filter(uint32_t point, Keep keep)
    {
        List& list = lists[point];
        uint32_t* corners = pool.data() + list.start;
        uint32_t kept = 0;
        for (uint32_t i = 0; i < list.size; ++i)
            if (keep(corners[i])) corners[kept++] = corners[i];
        list.size = kept;
    }

    // The point is gone: its list and room are given up.
    void Release(uint32_t point)
    {
        unused += lists[point].room;
        lists[point].size = lists[point].room = 0;
    }

private:
    struct List
    {
        std::size_t start = 0;
        uint32_t size = 0, room = 0;
    };

    void Grow(uint32_t point)
    {
        if (unused > pool.size() / 2) Pack();
        List& list = lists[point];
        const uint32_t room = list.room < 4 ? 8 : list.room * 2;
        const std::size_t start = pool.size();
        pool.resize(start + room);
        const uint32_t* old = pool.data() + list.start;
        std::copy(old, old + list.size, pool.data() + start);
        unused += list.room;
        list.start = start;
        list.room = room;
    }

    void Pack()
    {
        std::vector<uint32_t> packed;
        packed.reserve(pool.size() - unused);
        for (List& list : lists)
        {
            const uint32_t* corners = pool.data() + list.start;
            list.start = packed.size();
            packed.insert(packed.end(), corners, corners + list.size);
            packed.resize(packed.size() + (list.room - list.size));
        }
        pool.swap(packed);
        unused = 0;
    }

    std::vector<uint32_t> pool;
    std::vector<List> lists;
    std::size_t unused = 0;
};

} // namespace d3dx
