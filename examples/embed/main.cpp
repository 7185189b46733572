// An embedding host: a program of its own that links the installed Tessel package,
// registers a component and script bindings of its own next to Tessel's, serves the
// scripts from its own folders, answers web requests with its own backend, starts the
// script host (or, with --game DIR, the launcher of a packaged game), drives the frames
// and shuts down in order. It exits 0 when the scripts report that all they checked held.
//
//   tessel_embed                  the scripts in examples/embed/scripts, 30 frames
//   tessel_embed --game DIR       boots the game directory DIR through the launcher

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/bindings/LuaBinder.h"
#include "core/GameLauncher.h"
#include "core/LuaManager.h"
#include "platform/assets/LoadWorker.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Application.h"
#include "platform/engine/Component.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/Binding.h"
#include "platform/script/FileLoader.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/web/WebBackend.h"
#include "platform/web/WebRequest.h"

namespace {

// [doc:component]
// A component of the host's own; the engine calls it every frame like Tessel's.
class FrameCounter final : public engine::Component {
  public:
    static constexpr const char* kTypeName = "Embed.FrameCounter";
    std::string_view TypeName() const override { return kTypeName; }
    int counted() const { return counted_; }

  protected:
    void Update() override { ++counted_; }

  private:
    int counted_ = 0;
};
// Scripts and prefabs may add it by its type name too.
TESSEL_REGISTER_COMPONENT(FrameCounter, FrameCounter::kTypeName);
// [/doc:component]

engine::Weak<FrameCounter> counter;

// [doc:bindings]
// Embed.Host for scripts, registered with every state after Tessel's own classes.
void BindHost(script::LuaState& state) {
    script::LibraryBuilder(state, "Embed.Host")
        .Function("ReadFile",
                  [](const std::string& name) {
                      return script::FileLoader::Current()->ReadFile(name).value_or("");
                  })
        .Function("counted", [] { return counter ? counter->counted() : 0; });
}
// [/doc:bindings]

// [doc:web]
// The host's own transport for https: here a canned answer; a real host hands the
// request to its engine's networking and completes it from any thread.
class HostWeb final : public engine::WebBackend {
  public:
    void Start(const std::shared_ptr<engine::WebRequest>& request) override {
        const std::string text = "welcome";
        engine::WebResponse response;
        response.responseCode = 200;
        response.data.assign(text.begin(), text.end());
        request->Complete(std::move(response));
    }
};
// [/doc:web]

std::vector<std::string> SplitDirs(const std::string& list) {
    std::vector<std::string> dirs;
    std::stringstream stream(list);
    for (std::string dir; std::getline(stream, dir, ':');)
        dirs.push_back(dir);
    return dirs;
}

void Setup(const std::filesystem::path& persistent) {
    // [doc:setup]
    // The engine's own component types, so scripts can add them by name.
    engine::ui::RegisterUiComponents();
    engine::ui::RegisterImageComponents();
    engine::RegisterAudioComponents();
    // The host's bindings and backends, before any script state exists.
    Tessel::LuaBinder::AddRegistration(BindHost);
    engine::WebBackends::Register("https", std::make_shared<HostWeb>());
    // [/doc:setup]
    std::filesystem::create_directories(persistent);
}

void StartScriptHost(const std::filesystem::path& persistent) {
    // [doc:start-host]
    // The scripts come from the host's folders (the installed base scripts among them);
    // a host with a package of its own installs a FileLoader that reads it instead.
    script::FileLoader::Install(
        std::make_shared<script::SearchPathLoader>(SplitDirs(EMBED_SCRIPT_DIRS)));
    engine::Application::SetDataPaths(std::filesystem::current_path().string(),
                                      persistent.string());
    engine::SceneObject* host = engine::SceneObject::Create("ScriptHost");
    counter = host->AddComponent<FrameCounter>();
    // The host creates the state, runs GameLaunch.lua and calls GameStart when it starts
    // (in the next frame), then calls the beats every frame.
    host->AddComponent<Tessel::LuaManager>();
    // [/doc:start-host]
}

void StartLauncher(const std::string& gameDir, const std::filesystem::path& persistent) {
    // [doc:start-launcher]
    // A packaged game: the launcher reads DIR/gameres (resource configuration, script
    // package) and adds the script host itself, as on the phone.
    engine::Application::SetDataPaths(gameDir, persistent.string());
    engine::SceneObject::Create(GameLauncher::kTypeName)->AddComponent<GameLauncher>();
    // [/doc:start-launcher]
}

// Frames until the scripts quit or close the host, or the limit is reached.
void RunFrames(int limit, const std::shared_ptr<engine::WebRequest>& motd) {
    // [doc:frames]
    engine::Engine& engine = engine::Engine::Get();
    bool answered = false;
    for (int frame = 0; frame < limit && !engine.quitRequested(); ++frame) {
        engine.Tick(1.f / 60.f);
        // The host calls into the scripts between frames through the script host.
        Tessel::LuaManager* scripts = Tessel::LuaManager::Instance();
        if (motd && motd->isDone() && !answered && scripts && scripts->lua()) {
            scripts->CallFunction("OnMotd", {script::LuaValue(motd->text())});
            answered = true;
        }
    }
    // [/doc:frames]
}

// [doc:shutdown]
// Background loads end, the script state is closed, then every object is destroyed
// with its callbacks.
void Shutdown() {
    engine::Engine& engine = engine::Engine::Get();
    engine.Quit();
    engine::LoadWorker::Drain();
    if (Tessel::LuaManager* host = Tessel::LuaManager::Instance())
        host->Close();
    engine.Reset();
}
// [/doc:shutdown]

}  // namespace

int main(int argc, char** argv) {
    std::string gameDir;
    if (argc == 3 && std::string(argv[1]) == "--game") {
        gameDir = argv[2];
    } else if (argc != 1) {
        std::cerr << "usage: tessel_embed [--game DIR]\n";
        return 2;
    }
    const std::filesystem::path persistent =
        std::filesystem::temp_directory_path() / ("tessel-embed-" + std::to_string(getpid()));
    Setup(persistent);

    int status = 0;
    if (gameDir.empty()) {
        StartScriptHost(persistent);
        const auto motd = engine::WebRequest::Get("https://motd.example/today");
        motd->Send();
        RunFrames(120, motd);
        Tessel::LuaManager* scripts = Tessel::LuaManager::Instance();
        const std::string result =
            scripts && scripts->lua() ? scripts->lua()->GetGlobal("EmbedResult").asString() : "";
        std::cout << "embed: " << (result.empty() ? "no result" : result) << '\n';
        status = result == "ok" ? 0 : 1;
    } else {
        StartLauncher(gameDir, persistent);
        RunFrames(600, nullptr);
        // The example game quits by itself after a few seconds of play.
        const bool ran = engine::Engine::Get().quitRequested();
        std::cout << "embed: the game " << (ran ? "ran and quit" : "did not finish") << '\n';
        status = ran ? 0 : 1;
    }
    Shutdown();
    std::filesystem::remove_all(persistent);
    return status;
}
