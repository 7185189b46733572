#pragma once
// The application's two data directories (set by whoever starts the engine), quitting,
// and the handlers a game registers to release what it holds when the application ends.

#include <string>
#include <vector>

#include "platform/engine/Callback.h"

namespace engine {

class Application {
  public:
    // The packaged data directory (read-only, inside the application package).
    static const std::string& dataPath();
    // The persistent data directory (writable, per application).
    static const std::string& persistentDataPath();
    // Sets both. The preferences follow a changed persistent directory on their next use
    // (changes not yet saved are written to the old directory first).
    static void SetDataPaths(std::string packaged, std::string persistent);
    // Asks the engine to quit (see Engine::Quit).
    static void Quit();
    static bool isQuitting();

    using QuitHandler = Callback<void()>;
    // Adds a handler to call once when the application ends; an equal one is not added
    // twice. Main thread only.
    static void AddQuitHandler(const QuitHandler& handler);
    static void RemoveQuitHandler(const QuitHandler& handler);
    // The handlers in the order added, removed from the application: whoever ends the
    // application (the script host, before it closes) calls each once.
    static std::vector<QuitHandler> TakeQuitHandlers();
};

}  // namespace engine
