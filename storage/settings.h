// The settings box as the game sees it: one named accessor per stored field. Reads give
// the stored whole number brought into the field's range (its first-run value when the
// box lacks it or holds something that is not a number); writes store whole numbers,
// clamped to the range. The box is saved only by save().
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace storage {

class Coffer;

class SettingsView {
  public:
    // A view of a box held elsewhere. A view made from a const box only reads: its
    // writers and save() do nothing.
    SettingsView(Coffer& box);        // NOLINT(google-explicit-constructor)
    SettingsView(const Coffer& box);  // NOLINT(google-explicit-constructor)

    bool hasFirst() const;  // absent on a first run
    void setFirst();
    long long version() const;
    void setVersion(long long v);

    int currentLevel() const;
    void setCurrentLevel(long long n);
    long long coins() const;
    void setCoins(long long n);
    // Adds (or, negative, takes) coins without overflow; the balance stays in range.
    void addCoins(long long delta);
    long long totalScore() const;
    void setTotalScore(long long n);
    void addTotalScore(long long delta);
    bool sound() const;
    void setSound(bool on);

    int builtIn() const;
    void setBuiltIn(long long n);
    int totalLevels() const;
    void setTotalLevels(long long n);
    int gotLevels() const;
    void setGotLevels(long long n);

    // Counted as 1 while the box lacks it (the interstitial rule starts from there).
    long long interstitialCnt() const;
    void setInterstitialCnt(long long n);
    long long mode() const;
    void setMode(long long n);
    long long photo() const;
    void setPhoto(long long n);
    bool liked() const;
    void setLiked(bool on);
    bool rated() const;
    void setRated(bool on);
    bool clicked() const;
    void setClicked(bool on);
    bool complete() const;
    void setComplete(bool on);
    long long numberofcompletes() const;
    void setNumberofcompletes(long long n);
    long long gavemoneytouser() const;
    void setGavemoneytouser(long long n);
    std::optional<long long> previousmaxlevel() const;
    void setPreviousmaxlevel(long long n);

    // Brings every stored number into its range (see fieldRanges), logging each change;
    // with fieldBounds false only the fixed bounds, not those other fields set. Fields
    // the box lacks stay absent. Gives the number of fields changed.
    int clampToRanges(bool fieldBounds = true);

    bool save();
    // The text a save would write now: two snapshots that differ mean the settings
    // changed in between. Empty when no text can be made.
    std::string snapshot() const;

    // The box itself, for code that has not moved to the accessors yet.
    Coffer& box();
    const Coffer& box() const { return *read_; }
    // Generic reads by key, as above (range and first-run fallback).
    long long number(const std::string& key) const;
    // As stored, within the fixed bounds only (for the migration, which reads what an
    // earlier build wrote).
    long long storedNumber(const std::string& key) const;
    bool has(const std::string& key) const;
    void setNumber(const std::string& key, long long value);

  protected:
    SettingsView() = default;
    void rebind(Coffer* box);

  private:
    long long read(const std::string& key, bool fieldBounds) const;

    Coffer* write_ = nullptr;
    const Coffer* read_ = nullptr;
};

// The settings box that start-up opens and Globals holds: owns its box.
class Settings : public SettingsView {
  public:
    // An empty box with the id "settings"; nothing is read.
    Settings();
    ~Settings();
    Settings(Settings&& other) noexcept;
    Settings& operator=(Settings&& other) noexcept;
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Reads settings.box and brings its numbers into their ranges.
    static Settings open();
    // Whether settings.box was damaged and set aside by open().
    bool setAsideOnOpen() const;

  private:
    std::unique_ptr<Coffer> owned_;
};

}  // namespace storage
