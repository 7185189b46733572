#pragma once
// The application's two data directories (set by whoever starts the engine) and quitting.

#include <string>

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
};

}  // namespace engine
