// The progress boxes as typed records: "levels" (LevelProgress per level number),
// "answers" (RevealedLetters per level id) and "order" (level id per level number);
// "download" is in download_box.h.
// Level numbers and ids run from 1 to kProgressEntries; outside that, reads give the
// first-run record and writes are dropped.
#pragma once

#include <memory>
#include <string>

#include "storage/records.h"

namespace storage {

class Coffer;

// Owns a box opened by its id, or views one held elsewhere.
class BoxHandle {
  public:
    explicit BoxHandle(const std::string& id);  // opens <id>.box
    explicit BoxHandle(Coffer& box);            // a view; the box must outlive it
    // A box without an id, never read from or saved to a file.
    static BoxHandle empty();
    ~BoxHandle();
    BoxHandle(BoxHandle&& other) noexcept;
    BoxHandle& operator=(BoxHandle&& other) noexcept;
    BoxHandle(const BoxHandle&) = delete;
    BoxHandle& operator=(const BoxHandle&) = delete;

    bool save();
    Coffer& box() { return *box_; }
    const Coffer& box() const { return *box_; }

  protected:
    struct NoFile {};
    explicit BoxHandle(NoFile);  // owns a box without an id

  private:
    std::unique_ptr<Coffer> owned_;
    Coffer* box_ = nullptr;
};

class LevelsBox : public BoxHandle {
  public:
    LevelsBox() : BoxHandle("levels") {}
    explicit LevelsBox(Coffer& box) : BoxHandle(box) {}
    // Fields that are missing or not numbers read as their first-run values; every field
    // is brought into its range.
    LevelProgress at(int levelNumber) const;
    // Writes every field of the entry (other members it may hold stay), filling a
    // shorter list with first-run records.
    void put(int levelNumber, const LevelProgress& progress);
};

class AnswersBox : public BoxHandle {
  public:
    AnswersBox() : BoxHandle("answers") {}
    explicit AnswersBox(Coffer& box) : BoxHandle(box) {}
    RevealedLetters at(int levelId) const;
    void put(int levelId, const RevealedLetters& flags);
};

class OrderBox : public BoxHandle {
  public:
    OrderBox() : BoxHandle("order") {}
    explicit OrderBox(Coffer& box) : BoxHandle(box) {}
    // The level id of a level number; the number itself when the order lacks it or holds
    // no level id there.
    int levelIdAt(int levelNumber) const;
};

}  // namespace storage
