// The collapse candidates in order of cost: the heap holds each candidate's cost and the slot
// where the rest of it waits, so that a sift moves 8 bytes an item. A slot is reused as soon as
// its candidate leaves. The candidates leave in exactly the heap's order (its ties included).
#pragma once

#include "platform/d3dx9/mesh/collapse_heap.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace d3dx
{

template <typename Payload> class CollapseQueue
{
public:
    bool empty() const { return heap.empty(); }
    std::size_t size() const { return heap.size(); }

    void push(float cost, const Payload& payload)
    {
        std::uint32_t slot;
        if (freeSlots.empty())
        {
            slot = std::uint32_t(payloads.size());
            payloads.push_back(payload);
        }
        else
        {
            slot = freeSlots.back();
            freeSlots.pop_back();
            payloads[slot] = payload;
        }
        heap.push(Item{cost, slot});
    }

    // The cheapest candidate; on a tie, the one std::priority_queue would give.
    const Payload& top() const { return payloads[heap.top().slot]; }

    // Removes the cheapest and fetches the slots of the next one and of the two that may follow.
    void pop()
    {
        freeSlots.push_back(heap.top().slot);
        heap.pop();
        for (std::size_t i = 0; i < 3 && i < heap.size(); ++i)
            __builtin_prefetch(&payloads[heap.item(i).slot]);
    }

private:
    struct Item
    {
        float cost;
        std::uint32_t slot;
        bool operator>(const Item& other) const { return cost > other.cost; }
    };

    CollapseHeap<Item, std::greater<Item>> heap;
    std::vector<Payload> payloads;
    std::vector<std::uint32_t> freeSlots;
};

} // namespace d3dx
