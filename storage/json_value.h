// The JSON value that boxes hold their fields in, on its own so that the codec of the
// box files needs nothing of the box itself.
#pragma once

#include <nlohmann/json.hpp>

namespace storage {

using Value = nlohmann::json;

}  // namespace storage
