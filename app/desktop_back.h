// Escape in the desktop window: what a phone's system does with a back key the game
// leaves to it.
#pragma once

namespace app {

// Closes the topmost panel as its own close control would (the shop with its cancel
// row, the hint menu with "İptal", an enlarged photo with a tap on it) and leaves the
// game from the title. Does nothing elsewhere.
void desktopBack();
// Makes desktopBack the window's handling of a back key no scene handled.
void installDesktopBack();

}  // namespace app
