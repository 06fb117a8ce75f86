#include "shell/globals.h"

namespace shell {

Context& globals() {
    static Context instance;
    return instance;
}

}  // namespace shell
