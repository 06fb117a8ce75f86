// Reading a box file the game wrote itself straight from its bytes: the writer's text has
// one exact form, which a strict scan turns into the typed list and the plain members
// without a JSON parse. Any byte off that form ends the scan, and the file goes the
// general way, so odd or broken files are handled as before.
#pragma once

#include <string_view>

#include "storage/coffer_json.h"

namespace storage::detail {

// Fills `out` when `text` is exactly {"data":[...],"k":"v",...} as the writer gives it: a
// list of at least one entry, every one a level record or a revealed-letter list of the
// game's form (packable), then members whose keys and values are plain printable ASCII
// strings, in the writer's key order. False (out untouched) for anything else.
bool scanBox(std::string_view text, Decoded& out);

}  // namespace storage::detail
