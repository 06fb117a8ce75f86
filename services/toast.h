// Short notes at the top of the screen that go by themselves ("Başarım açıldı", a post
// sent), one after the other, in the service layer.
#pragma once

#include <string>

namespace services {

void showToast(const std::string& title, const std::string& line = "");
// While held, notes wait in turn (over a panel whose texts they would cover); one that
// is showing already goes on.
void holdToasts(bool hold);
// Drops queued and shown notes (start-up).
void resetToasts();

}  // namespace services
