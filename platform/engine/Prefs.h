#pragma once
// Stored preferences: int, float and string values by key, kept in "prefs.json" in
// the persistent data directory. Loaded on first use; Save writes the file by atomic
// replace. A damaged file is logged, moved aside to "prefs.json.damaged", and the game
// starts with empty preferences.

#include <string>
#include <string_view>

namespace engine {

class Prefs {
  public:
    static constexpr const char* kFileName = "prefs.json";

    // A key holding a value of another type reads as the default.
    static int GetInt(std::string_view key, int defaultValue = 0);
    static void SetInt(std::string_view key, int value);
    static float GetFloat(std::string_view key, float defaultValue = 0.f);
    static void SetFloat(std::string_view key, float value);
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    static void SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    // Writes the file when anything changed; false (and a warning) when it cannot be
    // written or there is no persistent data directory.
    static bool Save();
    // Drops unsaved changes and reads the file again.
    static void Reload();
};

}  // namespace engine
