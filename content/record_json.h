// A LevelRecord as the eight-value JSON list that the level table and the download box
// hold. Only content/ implementation files (and the tests of the format) include this.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "content/data.h"

namespace content {

nlohmann::json toValue(const LevelRecord& record);
// Reads an eight-value list. False (with a reason) when it is not a list of eight
// values of the right kinds; the limits are checked by recordFaults.
bool fromValue(const nlohmann::json& value, LevelRecord& out, std::string& fault);

}  // namespace content
