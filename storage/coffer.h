// A Coffer is a named persistent key-value box saved as one JSON file,
// <documents>/<path>/<id>.box, and read back when a box with the same id is made.
// Fields are held as JSON values; lists 1..n are JSON arrays (element k of the game's
// 1-based list is array index k - 1). A progress list loaded in the game's own form is
// held typed until something reads it as JSON (see packed_list.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/box_files.h"
#include "storage/json_value.h"
#include "storage/packed_list.h"
#include "storage/records.h"

namespace storage {

namespace detail {
struct Decoded;
}

class Coffer {
  public:
    // An empty box with that id and folder; when an id is given it is filled from its
    // file. A file that cannot be read as a JSON object, or is larger than any box the
    // game writes, is moved aside (<id>.box.bad, then .bad.2 and so on), logged, and the
    // box starts empty. A file that exists but cannot be read at all (permissions, an
    // I/O error, a dangling link, not a regular file) is left alone, the box is marked
    // unreadable and never saves over it.
    explicit Coffer(const std::string& id, const std::string& path = "gzaboxes");
    // A box without an id: nothing is loaded.
    Coffer() : Coffer("") {}
    Coffer(const Coffer&) = default;
    Coffer(Coffer&&) noexcept = default;
    Coffer& operator=(const Coffer&) = default;
    Coffer& operator=(Coffer&&) noexcept = default;
    ~Coffer();

    // Reads a box file into this box (no id: this box's own), or into a new box (an id
    // given); nothing when the file is missing. baseDir empty: the documents directory.
    std::optional<Coffer> load(const std::string& id = "", const std::string& path = "",
                               const std::string& baseDir = "");
    // Writes the box file atomically, always to the folder the box was made with; a box
    // file that is a symbolic link is replaced at the link's target. A failed save keeps
    // the previous file and logs. Returns whether the file was written; with background
    // saves on, whether it was handed to the writer (which logs a failed write).
    bool save();

    // The JSON text a save writes (whole numbers held as floating point become integers).
    std::string dumpText() { return serialize(); }

    // Direct field access, as the game uses it.
    Value& operator[](const std::string& name) {
        unpackFor(name);
        return fields_[name];
    }
    // Whole-number read with a default for a missing or non-numeric field.
    long long num(const std::string& name, long long fallback = 0) const;

    void set(const std::string& name, const Value& value);
    const Value* get(const std::string& name) const;
    bool hasValue(const std::string& name) const;
    bool isValueHigher(const std::string& name, const Value& other) const;
    bool isValueLower(const std::string& name, const Value& other) const;
    bool isValueEqual(const std::string& name, const Value& other) const;
    void setIfNew(const std::string& name, const Value& value);
    void setIfHigher(const std::string& name, const Value& value);
    void setIfLower(const std::string& name, const Value& value);
    void increment(const std::string& name, double amount = 1);
    void decrement(const std::string& name, double amount = 1);
    void clear();
    void destroy() { clear(); }
    // Removes the box file (`delete` elsewhere; a keyword here). Failures are ignored.
    void remove(const std::string& id = "");
    // Full path in the documents directory, and the relative path.
    std::pair<std::string, std::string> getFilename() const;
    void setSync(bool flag, const std::string& id = "");
    bool getSync(const std::string& id = "") const;

    void enableIntegrityControl(const std::string& algorithm, const std::string& key);
    void disableIntegrityControl();
    void storeIntegrityHash(const std::string& name, const Value* value = nullptr);
    bool verifyItemIntegrity(const std::string& name, const Value& value) const;
    void updateAllIntegrityHashes();
    struct Failed {
        std::string name;
        Value value;
    };
    // Nothing while integrity control is off.
    std::optional<std::vector<Failed>> verifyIntegrity();

    const std::string& id() const { return id_; }
    // The folder inside the documents directory that the box reads and writes: the one
    // it was made with ("gzaboxes" when that would leave the directory), whatever its
    // `path` member says.
    std::string path() const { return folder_; }
    // Why the box file could not be read at all; empty when it could, or was missing.
    const std::string& unreadable() const { return readFault_; }
    // Whether the box's file was damaged and moved aside when the box was made.
    bool setAsideOnOpen() const { return setAsideOnOpen_; }
    Value& fields() {
        unpack();
        return fields_;
    }
    const Value& fields() const {
        unpack();
        return fields_;
    }

    // The "data" list as typed entries, while the box holds it that way (a list loaded
    // from a file whose entries all have the form the game writes, and not touched as
    // JSON since); nullptr otherwise.
    std::vector<LevelProgress>* progressList();
    std::vector<RevealedLetters>* flagsList();
    const std::vector<LevelProgress>* progressList() const;
    const std::vector<RevealedLetters>* flagsList() const;

  private:
    // Fills target from <base>/<folder>/<id>.box; false when there is nothing to load.
    static bool loadInto(Coffer& target, const std::string& id, const std::string& folder,
                         const std::string& baseDir);
    // Moves an unreadable file aside under a name not yet taken; false (nothing loaded).
    static bool setAside(Coffer& target, const std::string& id, const std::string& file,
                         const std::string& why);
    void markUnreadable(const std::string& why);
    // Moves the members of a decoded file into the box; true.
    bool take(detail::Decoded& decoded);
    // Makes the packed list the JSON value it stands for (only for `name` "data").
    void unpack() const;
    void unpackFor(std::string_view name) const {
        if (packed_ && name == "data") unpack();
    }
    // The JSON text of the file.
    std::string serialize();
    // A comparison operand: a text names another field of the box.
    const Value* operand(const Value& other) const;
    bool integrityEnabled() const;
    std::optional<std::string> hmacOf(const Value& value) const;

    std::string id_;
    std::string folder_;
    std::string readFault_;
    bool setAsideOnOpen_ = false;
    // Every stored member, "id" and "path" included; "data" is in packed_ instead while
    // that holds it. A read of "data" as JSON unpacks it, so both are mutable: the box
    // holds the same content either way.
    mutable Value fields_ = Value::object();
    mutable std::optional<detail::PackedList> packed_;
    std::optional<std::string> integrityKey_;  // never written to the file
};

// Text forms used for the integrity hashes.
std::string val_to_str(const Value& v);
std::string key_to_str(const std::string& key);
std::string tostring(const Value& listOrRecord);

}  // namespace storage
