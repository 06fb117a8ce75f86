// The "download" box: the level records a level server announced, kept by LEVEL ID.
// Entry i of its list is the record of level id i. The first run fills 1000 entries with
// a placeholder (seven empty texts); the level update stores records for the ids above
// the built-in table. Whoever walks level numbers maps each to its id through the
// "order" box first, as the level lookup does.
#pragma once

#include <string>

#include "storage/boxes.h"
#include "storage/json_value.h"
#include "storage/records.h"

namespace storage {

// A record as the list of eight values that the level table and this box hold.
Value toValue(const LevelRecord& record);
// Reads an eight-value list. False (with a reason) when it is not a list of eight values
// of the right kinds; the limits a playable record keeps are content's to check.
bool fromValue(const Value& value, LevelRecord& out, std::string& fault);

class DownloadBox : public BoxHandle {
  public:
    DownloadBox() : BoxHandle("download") {}
    explicit DownloadBox(Coffer& box) : BoxHandle(box) {}
    // A box without a file: it holds no record.
    static DownloadBox none();

    // Whether the list has an entry for the level id (a record or a placeholder).
    bool holds(int levelId) const;
    // The record stored for a level id; false, with the reason, when there is none (an
    // id past the list, a placeholder) or the entry is not a record.
    bool at(int levelId, LevelRecord& out, std::string& fault) const;
    // Stores the record of a level id, extending the list with placeholders up to it.
    // Ids below 1 are dropped.
    void put(int levelId, const LevelRecord& record);

  private:
    explicit DownloadBox(NoFile tag) : BoxHandle(tag) {}
};

}  // namespace storage
