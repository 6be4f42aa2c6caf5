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
        start_.assign(points + 1, 0);
        for (uint32_t point : cornerPoint)
            ++start_[point + 1];
        for (std::size_t p = 0; p < points; ++p)
            start_[p + 1] += start_[p];
        size_.assign(points, 0);
        pool_.resize(cornerPoint.size());
        for (uint32_t c = 0; c < cornerPoint.size(); ++c)
        {
            const uint32_t point = cornerPoint[c];
            pool_[start_[point] + size_[point]++] = c;
        }
        room_ = size_;
        start_.pop_back();
        unused_ = 0;
    }

    const uint32_t* begin(uint32_t point) const { return pool_.data() + start_[point]; }
    const uint32_t* end(uint32_t point) const { return begin(point) + size_[point]; }

    void Append(uint32_t point, uint32_t corner)
    {
        if (size_[point] == room_[point]) Grow(point);
        pool_[start_[point] + size_[point]++] = corner;
    }

    // Keeps the corners for which keep(corner) holds, in their order.
    template <typename Keep> void Filter(uint32_t point, Keep keep)
    {
        uint32_t* list = pool_.data() + start_[point];
        uint32_t kept = 0;
        for (uint32_t i = 0; i < size_[point]; ++i)
            if (keep(list[i])) list[kept++] = list[i];
        size_[point] = kept;
    }

    // The point is gone: its list and room are given up.
    void Release(uint32_t point)
    {
        unused_ += room_[point];
        size_[point] = room_[point] = 0;
    }

private:
    void Grow(uint32_t point)
    {
        if (unused_ > pool_.size() / 2) Pack();
        const uint32_t room = room_[point] < 4 ? 8 : room_[point] * 2;
        const std::size_t start = pool_.size();
        pool_.resize(start + room);
        const uint32_t* old = pool_.data() + start_[point];
        std::copy(old, old + size_[point], pool_.data() + start);
        unused_ += room_[point];
        start_[point] = start;
        room_[point] = room;
    }

    void Pack()
    {
        std::vector<uint32_t> packed;
        packed.reserve(pool_.size() - unused_);
        for (std::size_t p = 0; p < start_.size(); ++p)
        {
            const uint32_t* list = pool_.data() + start_[p];
            start_[p] = packed.size();
            packed.insert(packed.end(), list, list + size_[p]);
            packed.resize(packed.size() + (room_[p] - size_[p]));
        }
        pool_.swap(packed);
        unused_ = 0;
    }

    std::vector<uint32_t> pool_;
    std::vector<std::size_t> start_;
    std::vector<uint32_t> size_, room_;
    std::size_t unused_ = 0;
};

} // namespace d3dx
