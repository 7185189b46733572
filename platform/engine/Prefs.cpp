/*
 * Serves preferences from one in-memory store that is filled from a file and written back on
 * request. Reads, writes and deletions go through Loaded, which locks the store and makes sure it
 * matches the current persistent directory before handing it out. Changes only touch the map and
 * set the dirty flag; Save, or a change of directory, turns them into a file. The lock is not
 * recursive, so the helpers that take a Store expect the caller to hold it already.
 */
#include "platform/engine/Prefs.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <span>
#include <sstream>

#include "platform/engine/Application.h"
#include "platform/engine/AtomicFile.h"
#include "platform/engine/Log.h"
#include "platform/engine/PrefsFile.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using detail::PrefsValues;

struct Store {
    std::mutex mutex;
    bool loaded = false;
    std::string directory;  // where the values were read from
    PrefsValues values;
    bool dirty = false;
};

// The function-local static is built on the first call, and the language makes that construction
// thread-safe.
Store& TheStore() {
    static Store store;
    return store;
}

fs::path FileIn(const std::string& directory) {
    return fs::path(directory) / Prefs::kFileName;
}

void MoveAside(const fs::path& file) {
    fs::path aside = file;
    // += appends without a path separator, giving "prefs.json.damaged" beside the original.
    aside += ".damaged";
    std::error_code error;
    fs::rename(file, aside, error);
    if (error)
        Log::Warning("The damaged preferences file '" + file.string() +
                     "' could not be moved aside: " + error.message());
    else
        Log::Warning("The preferences file '" + file.string() + "' is damaged; it was moved to '" +
                     aside.string() + "' and the preferences start empty");
}

void LoadFile(Store& store, const std::string& directory) {
    store.values.clear();
    store.dirty = false;
    // Set before the file is touched, so a missing or unreadable file counts as loaded and is not
    // tried again on each access.
    store.loaded = true;
    store.directory = directory;
    if (directory.empty())
        return;
    fs::path file = FileIn(directory);
    std::error_code error;
    if (!fs::exists(file, error))
        return;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A read failure says nothing about the content, so the file stays where it is, unlike one
    // that fails to parse.
    if (!in) {
        Log::Warning("The preferences file '" + file.string() + "' could not be read");
        return;
    }
    PrefsValues values;
    if (!detail::ParsePrefs(text.str(), values)) {
        MoveAside(file);
        return;
    }
    store.values = std::move(values);
}

// Replaces the file through a uniquely named temporary, so a crash leaves either the old
// or the new file, never a torn one, and processes sharing the directory do not spoil
// each other's saves.
bool WriteFile(Store& store) {
    if (store.directory.empty()) {
        Log::Warning("Preferences cannot be saved: there is no persistent data directory");
        return false;
    }
    std::error_code error;
    fs::create_directories(store.directory, error);
    const fs::path file = FileIn(store.directory);
    const std::string text = detail::FormatPrefs(store.values);
    try {
        AtomicFile::Replace(
            file.string(),
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    } catch (const AtomicFile::Error& failure) {
        Log::Warning("Preferences could not be saved to '" + file.string() +
                     "': " + failure.code().message());
        return false;
    }
    // Cleared only after the replace succeeded, so a failed save stays dirty and the next Save
    // tries again.
    store.dirty = false;
    return true;
}

// Loads on first use, and again when the persistent directory has changed (changes made
// before the change are saved where they were read from).
Store& Loaded(std::unique_lock<std::mutex>& lock) {
    Store& store = TheStore();
    // The lock is handed to the caller, who must keep it for as long as the returned reference is
    // in use.
    lock = std::unique_lock(store.mutex);
    const std::string& current = Application::persistentDataPath();
    if (store.loaded && store.directory == current)
        return store;
    if (store.loaded && store.dirty)
        WriteFile(store);
    LoadFile(store, current);
    return store;
}

template <class T>
T Get(std::string_view key, T defaultValue) {
    std::unique_lock<std::mutex> lock;
    Store& store = Loaded(lock);
    // The map's transparent std::less<> lets a string_view be looked up without building a
    // std::string.
    auto found = store.values.find(key);
    if (found == store.values.end())
        return defaultValue;
    // Types are not converted: a key set as int 3 and read as a float gives the default. The
    // result is a copy, so it stays valid after the lock is released.
    const T* value = std::get_if<T>(&found->second);
    return value ? *value : defaultValue;
}

void Set(std::string_view key, detail::PrefsValue value) {
    std::unique_lock<std::mutex> lock;
    Store& store = Loaded(lock);
    // Replaces the type along with the value, so SetFloat on an int key turns it into a float key.
    store.values.insert_or_assign(std::string(key), std::move(value));
    store.dirty = true;
}

}  // namespace

int Prefs::GetInt(std::string_view key, int defaultValue) {
    return Get<int>(key, defaultValue);
}

void Prefs::SetInt(std::string_view key, int value) {
    Set(key, value);
}

float Prefs::GetFloat(std::string_view key, float defaultValue) {
    return Get<float>(key, defaultValue);
}

void Prefs::SetFloat(std::string_view key, float value) {
    Set(key, value);
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
    return Get<std::string>(key, std::string(defaultValue));
}

void Prefs::SetString(std::string_view key, std::string_view value) {
    Set(key, std::string(value));
}

bool Prefs::HasKey(std::string_view key) {
    std::unique_lock<std::mutex> lock;
    return Loaded(lock).values.contains(key);
}

void Prefs::DeleteKey(std::string_view key) {
    std::unique_lock<std::mutex> lock;
    Store& store = Loaded(lock);
    if (auto found = store.values.find(key); found != store.values.end()) {
        store.values.erase(found);
        store.dirty = true;
    }
}

void Prefs::DeleteAll() {
    std::unique_lock<std::mutex> lock;
    Store& store = Loaded(lock);
    // Worked out before the clear, and an earlier true is kept: if the last key was deleted but
    // not saved, the map is empty yet the file still needs writing.
    store.dirty = store.dirty || !store.values.empty();
    store.values.clear();
}

bool Prefs::Save() {
    std::unique_lock<std::mutex> lock;
    Store& store = Loaded(lock);
    // With nothing to write this succeeds without touching the disk, even when there is no
    // directory.
    return !store.dirty || WriteFile(store);
}

void Prefs::Reload() {
    Store& store = TheStore();
    // Locks directly instead of through Loaded, which would save pending changes if the directory
    // had changed, while here they must be dropped.
    std::lock_guard lock(store.mutex);
    LoadFile(store, Application::persistentDataPath());
}

}  // namespace engine
