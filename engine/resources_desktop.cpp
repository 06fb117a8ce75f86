// The desktop holds its whole resource folder: a file that is not there stays missing.
#include "engine/core.h"

namespace eng::detail {

bool fetchResourceLater(const std::string&, bool) {
    return false;
}

}  // namespace eng::detail
