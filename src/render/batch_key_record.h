// A placement of a face's texture rectangle within a shared texture page, as
// the mesh-to-container builder looks it up by a face's batch key.
#pragma once

#include <cstdint>

struct BatchKeyRecord {
    std::uint32_t id = 0;    // the page's texture id
    std::int32_t cellX = 0;  // cell of the page, in eighths of the page
    std::int32_t cellY = 0;
    std::int32_t offsetX = 0;  // offset within the cell, in 32nds of the page
    std::int32_t offsetY = 0;
    std::int32_t size = 0;  // side of the rectangle, in 32nds of the page
};
