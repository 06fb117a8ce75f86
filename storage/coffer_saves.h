// One writer thread for box saves, so that a frame never waits on the disk. Saves are
// written one at a time in the order they were made, each whole (the atomic write), and
// a box opened while its save is still queued reads the queued text.
#pragma once

#include <string>

namespace storage::detail {

bool backgroundSaves();

// Queues the atomic write of `text` to `file` (an absolute path); `shown` names the file
// in the log line should the write fail. Waits only while many saves are queued.
void queueWrite(const std::string& file, std::string text, const std::string& id, const std::string& shown);
// Queues the removal of the file, in order with the writes.
void queueRemove(const std::string& file);

enum class Pending { None, Text, Removed };
// What the newest queued operation on the file will leave there.
Pending pendingFor(const std::string& file, std::string& text);

}  // namespace storage::detail
