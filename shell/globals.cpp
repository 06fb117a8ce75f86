/*
 * Holds a non-owning pointer to the bound context, with a static default behind it.
 */
#include "shell/globals.h"

namespace shell {

namespace {
Context* bound = nullptr;
}  // namespace

void bindContext(Context* ctx) { bound = ctx; }

Context& globals() {
    static Context fallback;
    return bound ? *bound : fallback;
}

}  // namespace shell
