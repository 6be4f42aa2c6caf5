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
        lists_.assign(points, List{});
        for (uint32_t point : cornerPoint)
            ++lists_[point].room;
        std::size_t start = 0;
        for (List& list : lists_)
        {
            list.start = start;
            start += list.room;
        }
        pool_.resize(cornerPoint.size());
        for (uint32_t c = 0; c < cornerPoint.size(); ++c)
        {
            List& list = lists_[cornerPoint[c]];
            pool_[list.start + list.size++] = c;
        }
        unused_ = 0;
    }

    const uint32_t* begin(uint32_t point) const { return pool_.data() + lists_[point].start; }
    const uint32_t* end(uint32_t point) const { return begin(point) + lists_[point].size; }

    void Append(uint32_t point, uint32_t corner)
    {
        if (lists_[point].size == lists_[point].room) Grow(point);
        List& list = lists_[point];
        pool_[list.start + list.size++] = corner;
    }

    // Keeps the corners for which keep(corner) holds, in their order.
    template <typename Keep> void Filter(uint32_t point, Keep keep)
    {
        List& list = lists_[point];
        uint32_t* corners = pool_.data() + list.start;
        uint32_t kept = 0;
        for (uint32_t i = 0; i < list.size; ++i)
            if (keep(corners[i])) corners[kept++] = corners[i];
        list.size = kept;
    }

    // The point is gone: its list and room are given up.
    void Release(uint32_t point)
    {
        unused_ += lists_[point].room;
        lists_[point].size = lists_[point].room = 0;
    }

private:
    struct List
    {
        std::size_t start = 0;
        uint32_t size = 0, room = 0;
    };

    void Grow(uint32_t point)
    {
        if (unused_ > pool_.size() / 2) Pack();
        List& list = lists_[point];
        const uint32_t room = list.room < 4 ? 8 : list.room * 2;
        const std::size_t start = pool_.size();
        pool_.resize(start + room);
        const uint32_t* old = pool_.data() + list.start;
        std::copy(old, old + list.size, pool_.data() + start);
        unused_ += list.room;
        list.start = start;
        list.room = room;
    }

    void Pack()
    {
        std::vector<uint32_t> packed;
        packed.reserve(pool_.size() - unused_);
        for (List& list : lists_)
        {
            const uint32_t* corners = pool_.data() + list.start;
            list.start = packed.size();
            packed.insert(packed.end(), corners, corners + list.size);
            packed.resize(packed.size() + (list.room - list.size));
        }
        pool_.swap(packed);
        unused_ = 0;
    }

    std::vector<uint32_t> pool_;
    std::vector<List> lists_;
    std::size_t unused_ = 0;
};

} // namespace d3dx
