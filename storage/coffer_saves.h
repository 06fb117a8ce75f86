// One writer thread for box saves, so that a frame never waits on the disk. Saves are
// written one at a time in the order they were made, each whole (the atomic write), and
// a box opened while its save is still queued reads the queued text.
#pragma once

#include <cstdint>
#include <string>

#include "storage/coffer.h"
#include "storage/coffer_json.h"

namespace storage::detail {

bool backgroundSaves();

// Queues the atomic write of `text` to `target` for the box file `file` (both absolute;
// they differ for a symlinked box); `shown` names the file in the log line should the
// write fail, `gen` is the cache generation of the saved value. Waits only while many
// saves are queued.
void queueWrite(const std::string& file, const std::string& target, std::string text, const std::string& id,
                const std::string& shown, std::uint64_t gen);
// The step of play a save belongs to (0 none) and whether it is written only when the
// step's earlier saves were (see SaveStep).
struct StepTag {
    std::uint64_t step = 0;
    bool last = false;
};
StepTag currentStep();
// Notes a failed write (errno of it) for takeSaveFailure and the step it belonged to.
void noteFailedSave(int err, std::uint64_t step);
// Whether a save of that step failed at once (the saves that are not queued).
bool stepFailed(std::uint64_t step);

// Queues the removal of the file, in order with the writes.
void queueRemove(const std::string& file);

enum class Pending { None, Text, Removed };
// What the newest queued operation on the box file will leave there, with the cache
// generation of a queued text.
Pending pendingFor(const std::string& file, std::string& text, std::uint64_t& gen);

// Parsed boxes kept in memory, so that opening a box whose file has not changed costs a
// copy instead of a parse. An entry holds the value last saved or read for a box file,
// with the identity (inode, size, times) of the file it matches; a file replaced or
// removed behind the game's back no longer matches and is read again.
struct FileSig {
    std::uint64_t dev = 0, ino = 0, size = 0;
    std::int64_t mtimeNs = 0, ctimeNs = 0;
    bool operator==(const FileSig&) const = default;
};
bool fileSig(const std::string& file, FileSig& sig);  // stat(), links followed
// Copies the entry when it matches the file's identity now; false otherwise.
bool cachedMatching(const std::string& file, const FileSig& sig, Decoded& out);
// A value just read from a file with that identity, the read begun at readStartNs of
// fileClockNs.
void cacheRead(const std::string& file, const Decoded& value, const FileSig& sig, std::int64_t readStartNs);
std::int64_t fileClockNs();
// A save on its way: the entry no longer holds the file's value; gives the generation
// that the writer fills in (with the parse of the bytes it wrote) once they are on disk.
std::uint64_t cacheSaving(const std::string& file);
// The value of the save of that generation, when the saving box could give it cheaply:
// a box opened while the save is queued takes it, and once written it needs no parse.
void cacheSaved(const std::string& file, std::uint64_t gen, Decoded value);
bool cachedPending(const std::string& file, std::uint64_t gen, Decoded& out);
void cacheWritten(const std::string& file, std::uint64_t gen, bool ok, const std::string& text);
void cacheForget(const std::string& file);

}  // namespace storage::detail
