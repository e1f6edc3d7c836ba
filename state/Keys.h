#pragma once
// The text of every preference key the game uses, in one place, so a typo cannot split one saved
// value into two. Keys that end in a number (a truck index, a build index) are built by the
// functions below: the prefix followed by the number in plain decimal ("BoughtVehicle0").
//
// Missing keys read as zero: 0, 0.0 or the empty string. On/off settings are "disabled" flags:
// 1 means off.

#include <string>

namespace Keys {

// int: the player's cash balance.
inline constexpr const char* GameScore = "GameScore";
// int: truck index of the truck the player drives.
inline constexpr const char* CurrentVehicle = "CurrentVehicle";
// int: index in the menu's first level list of the selected level.
inline constexpr const char* CurrentLevelNumber = "CurrentLevelNumber";
// int: highest build index finished in the first level set.
inline constexpr const char* CurrentLevelUnlocked = "CurrentLevelUnlocked";
// int: highest build index finished among the snow levels (build index 6 and up).
inline constexpr const char* CurrentLevelUnlocked2 = "CurrentLevelUnlocked2";
// string: "Buttons", "Accel" or "Str"; empty counts as "Str".
inline constexpr const char* ControlMode = "ControlMode";
// float: tilt steering sensitivity; 0.0 counts as unset.
inline constexpr const char* Sensitivity = "Sensitivity";
// int flag: 1 turns vibration off.
inline constexpr const char* VibrationActive = "VibrationActive";
// int flag: 1 turns all sound off.
inline constexpr const char* AudioActive = "AudioActive";
// int flag: 1 mutes the menu music.
inline constexpr const char* MusicActive = "MusicActive";
// int: graphics quality level, 1 Low to 4 Ultra; 0 is shown as Low.
inline constexpr const char* QualitySettings = "QualitySettings";
// string: local date of the last daily-reward check that moved the streak, "YYYY-MM-DD".
inline constexpr const char* PlayeOldDate = "PlayeOldDate";
// int: position in the daily-reward streak, 1 to 7.
inline constexpr const char* PlayGameCount = "PlayGameCount";
// int: 1 + index of the daily-reward button offered and not yet collected; 0 when none is waiting.
// Kept so that leaving the menu before collecting does not lose the day's reward.
inline constexpr const char* DailyRewardPending = "DailyRewardPending";

// Prefixes of the numbered keys; use the functions below rather than joining by hand.
inline constexpr const char* BoughtVehiclePrefix = "BoughtVehicle";
inline constexpr const char* VehicleWheelsColorPrefix = "VehicleWheelsColor";
inline constexpr const char* VehicleSmokeColorPrefix = "VehicleSmokeColor";
inline constexpr const char* BestTimePrefix = "BestTime";
inline constexpr const char* LevelStarPrefix = "LevelStar";

// int: 1 when truck `truck` is owned.
inline std::string BoughtVehicle(int truck) { return BoughtVehiclePrefix + std::to_string(truck); }
// string, a packed colour: wheel-ring colour of truck `truck`.
inline std::string VehicleWheelsColor(int truck) {
    return VehicleWheelsColorPrefix + std::to_string(truck);
}
// string, a packed colour: exhaust smoke colour of truck `truck`.
inline std::string VehicleSmokeColor(int truck) {
    return VehicleSmokeColorPrefix + std::to_string(truck);
}
// float, seconds: best race time on the level of build index `buildIndex`; 0.0 is none.
inline std::string BestTime(int buildIndex) { return BestTimePrefix + std::to_string(buildIndex); }
// int, 0 to 3: stars earned on the level of build index `buildIndex`.
inline std::string LevelStar(int buildIndex) {
    return LevelStarPrefix + std::to_string(buildIndex);
}

} // namespace Keys
