#include "platform/engine/Application.h"

#include "platform/engine/Engine.h"

namespace engine {
namespace {
std::string packagedPath;
std::string persistentPath;
}  // namespace

const std::string& Application::dataPath() {
    return packagedPath;
}

const std::string& Application::persistentDataPath() {
    return persistentPath;
}

void Application::SetDataPaths(std::string packaged, std::string persistent) {
    packagedPath = std::move(packaged);
    persistentPath = std::move(persistent);
}

void Application::Quit() {
    Engine::Get().Quit();
}

bool Application::isQuitting() {
    return Engine::Get().quitRequested();
}

}  // namespace engine
