// The box folder as a whole, for start-up and the front end, without the box class.
#pragma once

#include <string>

namespace storage {

// The first box file of this run that exists but could not be read (see Coffer), as a
// line for the player; empty when there was none. A run that meets one stops with
// kUnreadableBoxStatus and changes nothing on disk.
std::string unreadableBoxFault();
void clearUnreadableBoxFault();
constexpr int kUnreadableBoxStatus = 3;

// Removes the temporary files that saves cut short by a crash left in a box folder
// (<documents>/<path>); the box files themselves are never touched. Gives the count.
int sweepTemporaryFiles(const std::string& path = "gzaboxes");

// Hands every save to one writer thread (on) or writes it before save returns (off, the
// default; turning it off waits for the queued saves). In order, each file whole; a box
// made meanwhile reads what was saved last.
void setBackgroundSaves(bool on);
// Waits until every queued save is on disk.
void flushSaves();

// Why a save of this run could not be written, for telling the player once: the first
// failure since the last take, or None. Noted by the writer thread too.
enum class SaveFailure { None, DiskFull, NoPermission, Other };
SaveFailure takeSaveFailure();

// The saves of one step of play (say, a level's record, then the level advance). After
// last(), a box is written only when every box saved before it in the step was written,
// on the writer thread too: a failure never leaves one box a step ahead of another.
class SaveStep {
  public:
    SaveStep();
    ~SaveStep();
    SaveStep(const SaveStep&) = delete;
    SaveStep& operator=(const SaveStep&) = delete;
    void last();
};

// Writes a file that is not a box (a store of the game's own, absolute path) atomically,
// in order with the box saves: through the writer thread while background saves are on,
// else before it returns. `failed` is the line logged should the write fail. Gives false
// only for a write at once that failed.
bool writeInOrder(const std::string& path, std::string text, const std::string& failed);

}  // namespace storage
