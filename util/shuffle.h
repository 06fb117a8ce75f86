// Fisher-Yates with the shared random generator, for the level order and the tiles.
#pragma once

#include <utility>
#include <vector>

#include "engine/platform.h"

namespace util {

// In place; the draws follow the shared generator, so a seeded run repeats.
template <typename T>
void shuffle(std::vector<T>& list) {
    for (int i = static_cast<int>(list.size()); i >= 2; --i) {
        int j = eng::randomInt(1, i);
        std::swap(list[i - 1], list[j - 1]);
    }
}

}  // namespace util
