#include "platform/win32/internal/dialog_layout.h"

#include <algorithm>
#include <map>

namespace win32
{

float FitToContents(std::vector<ControlBox>& boxes, float dialogWidth)
{
    // per column: where it ends and how much wider it must be
    struct Column
    {
        float right = 0;
        float growth = 0;
    };
    std::map<float, Column> columns;
    for (const ControlBox& box : boxes)
    {
        if (box.groupBox) continue;
        Column& column = columns[box.x];
        column.right = std::max(column.right, box.x + box.width);
        column.growth = std::max(column.growth, box.contentWidth - box.width);
    }
    // how far a point of the template moves: the growth of every column that ends before it
    auto shift = [&columns](float at)
    {
        float moved = 0;
        for (const auto& [x, column] : columns)
            if (column.right <= at + 0.5f) moved += column.growth;
        return moved;
    };
    std::vector<ControlBox> laidOut = boxes;
    for (std::size_t i = 0; i < boxes.size(); ++i)
    {
        const ControlBox& box = boxes[i];
        ControlBox& placed = laidOut[i];
        placed.x = box.x + shift(box.x);
        if (box.groupBox)
            placed.width = box.x + box.width + shift(box.x + box.width) - placed.x;
        else
            placed.width = box.width + columns[box.x].growth;
    }
    boxes = std::move(laidOut);
    return shift(dialogWidth);
}

} // namespace win32
