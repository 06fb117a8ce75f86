// The box file's JSON text, both ways, on the path of play: a writer that gives exactly
// the bytes of nlohmann's dump (so files stay as they always were) without its cost, and
// a reader that parses well-formed box files with simdjson. Anything the fast paths are
// not sure of goes through nlohmann, so odd or broken files are handled as before.
#pragma once

#include <optional>
#include <string>

#include "storage/json_value.h"
#include "storage/packed_list.h"

namespace storage::detail {

// Appends the text that v.dump(-1, ' ', false, error_handler_t::replace) gives.
void appendJson(const Value& v, std::string& out);
std::string jsonText(const Value& v);
// The text of the object `members` with a member "data" holding `data` (which the
// members then lack), as the dump of the object with the unpacked list would give it.
std::string jsonText(const Value& members, const PackedList& data);

// A box file's members as a load keeps them: the "data" list packed where it can be,
// and then absent from `members`.
struct Decoded {
    Value members = Value::object();
    std::optional<PackedList> data;
};

// Parses a whole file's text into `out` when it is one JSON object that simdjson reads;
// false (out untouched) for anything else, which the caller then parses the careful way.
bool parseObjectFast(const std::string& text, Value& out);
// The same, packing the "data" list when every entry has the form the game writes.
bool parseBoxFast(const std::string& text, Decoded& out);

// Fills `out` with the value that parsing v's text gives back, made without the text
// (numbers without a sign are unsigned, as the parser makes them). False when that is not
// sure (a text that is not well-formed UTF-8, a number that is not finite), or when v
// holds more than `budget` values, which is then used up.
bool readBackCopy(const Value& v, Value& out, int& budget);

// The JSON value a packed list stands for, with the number kinds the careful parser
// would have given its file.
Value unpacked(const PackedList& list);

// Frees the containers nested in v, leaving it empty; quicker than the general
// destructor for the wide, shallow values boxes hold.
void release(Value& v);

}  // namespace storage::detail
