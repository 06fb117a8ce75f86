#include "shell/globals.h"

namespace shell {

Globals& globals() {
    static Globals instance;
    return instance;
}

}  // namespace shell
