#include "platform/engine/Application.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace engine {
namespace {
std::string packagedPath;
std::string persistentPath;
std::vector<Application::QuitHandler> quitHandlers;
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

void Application::AddQuitHandler(const QuitHandler& handler) {
    if (std::find(quitHandlers.begin(), quitHandlers.end(), handler) == quitHandlers.end())
        quitHandlers.push_back(handler);
}

void Application::RemoveQuitHandler(const QuitHandler& handler) {
    std::erase(quitHandlers, handler);
}

std::vector<Application::QuitHandler> Application::TakeQuitHandlers() {
    return std::exchange(quitHandlers, {});
}

}  // namespace engine
