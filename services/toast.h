// Short notes at the top of the screen that go by themselves ("Başarım açıldı", a post
// sent), one after the other, in the service layer.
#pragma once

#include <string>

namespace services {

void showToast(const std::string& title, const std::string& line = "");
// Drops queued and shown notes (start-up).
void resetToasts();

}  // namespace services
