// The network addresses the game talks to: the level server, the photo server and the
// remote configuration document. Each comes from the command line, else from the
// build-time default (services/config.h); an empty address switches that traffic off.
#pragma once

#include <string>

namespace shell {

enum class Address {
    LevelServer,  // base address; its "levels.cfg" is the level list
    PhotoServer,  // base address; photos are fetched from its "photos/"
    Config,       // the remote configuration document itself
};

// The address in effect; empty when that traffic is off. Base addresses end with "/".
const std::string& address(Address which);

// Sets an address (from the command line). An empty text switches it off. False, with
// the reason, for an address the game refuses: anything but https, except plain http to
// 127.0.0.1 or localhost; an address with credentials, spaces or control characters.
bool setAddress(Address which, const std::string& url, std::string& problem);

// The same check without setting anything; empty is accepted.
bool checkAddress(const std::string& url, std::string& problem);

// Back to the build-time defaults (tests boot the game several times in one process).
void resetAddresses();

}  // namespace shell
