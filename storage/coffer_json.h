// The box file's JSON text, both ways, on the path of play: a writer that gives exactly
// the bytes of nlohmann's dump (so files stay as they always were) without its cost, and
// a reader that parses well-formed box files with simdjson. Anything the fast paths are
// not sure of goes through nlohmann, so odd or broken files are handled as before.
#pragma once

#include <string>

#include "storage/coffer.h"

namespace storage::detail {

// Appends the text that v.dump(-1, ' ', false, error_handler_t::replace) gives.
void appendJson(const Value& v, std::string& out);
std::string jsonText(const Value& v);

// Parses a whole file's text into `out` when it is one JSON object that simdjson reads;
// false (out untouched) for anything else, which the caller then parses the careful way.
bool parseObjectFast(const std::string& text, Value& out);

// Frees the containers nested in v, leaving it empty; quicker than the general
// destructor for the wide, shallow values boxes hold.
void release(Value& v);

}  // namespace storage::detail
