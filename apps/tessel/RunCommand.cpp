// tessel run DIR: boots a game directory through the launcher and runs frames until the
// scripts quit the application or close the script host, the frame limit is reached or
// the process is interrupted (the frame in progress ends first). A launch that does not
// reach a running script host ends with one line naming the cause and exit status 1.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "apps/tessel/Commands.h"
#include "apps/tessel/RunSdk.h"
#include "apps/tessel/ToolSupport.h"
#include "core/GameLauncher.h"
#include "core/LuaManager.h"
#include "platform/assets/LoadWorker.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputTimelinePlayer.h"
#include "platform/ui/Text.h"

namespace tessel_tool {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Ticks until the host has started: the launcher is created before the first, reads the
// configuration and the package in the first, adds the host in the second, and the host
// starts in the third.
constexpr int kLaunchFrames = 3;

struct RunOptions {
    std::string gameDir;
    std::string persistentDir;
    long frames = 0;
    double fps = 60.0;
    bool fast = false;
    std::string sdkFile;
    std::string input;  // a UI input timeline to replay
};

std::atomic<bool> interrupted{false};

// The first interrupt ends the run after the frame in progress; a second one ends the
// process at once (a frame that never ends, such as a script stuck in a loop).
extern "C" void OnInterrupt(int signal) {
    if (interrupted.exchange(true)) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

// $XDG_DATA_HOME/tessel/<game dir name>, or ~/.local/share/tessel/<game dir name>.
fs::path DefaultPersistentDir(const fs::path& gameDir) {
    fs::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = fs::path(home) / ".local" / "share";
    } else {
        throw std::runtime_error(
            "no persistent data directory: set --persistent, "
            "XDG_DATA_HOME or HOME");
    }
    return base / "tessel" / gameDir.filename();
}

// What the log said at error and exception severity while the game launched; the last
// exception (else the last error) is the cause reported when the launch fails.
class LaunchWatch {
  public:
    LaunchWatch()
        : handler_([this](const std::string& message, const std::string&,
                          engine::LogSeverity severity) { Record(message, severity); }) {
        engine::Log::Subscribe(handler_);
    }
    ~LaunchWatch() { engine::Log::Unsubscribe(handler_); }
    LaunchWatch(const LaunchWatch&) = delete;
    LaunchWatch& operator=(const LaunchWatch&) = delete;

    std::string Cause() const {
        std::lock_guard lock(mutex_);
        if (!exception_.empty())
            return exception_;
        return error_.empty() ? "the script host did not start" : error_;
    }

  private:
    void Record(const std::string& message, engine::LogSeverity severity) {
        std::lock_guard lock(mutex_);
        if (severity == engine::LogSeverity::Exception)
            exception_ = message;
        else if (severity == engine::LogSeverity::Error)
            error_ = message;
    }

    mutable std::mutex mutex_;
    std::string exception_;
    std::string error_;
    engine::Log::Handler handler_;
};

// Frame deltas: measured real time at the target rate, or exactly 1/fps per frame
// without sleeping (the virtual clock).
class FramePacer {
  public:
    FramePacer(double fps, bool fast)
        : frame_(std::chrono::duration_cast<Clock::duration>(
              std::chrono::duration<double>(1.0 / fps))),
          fast_(fast) {}

    // Waits for the next frame's time and returns the delta to tick with.
    float Next() {
        if (fast_)
            return std::chrono::duration<float>(frame_).count();
        const Clock::time_point now = Clock::now();
        if (!started_) {
            started_ = true;
            last_ = now;
            deadline_ = now + frame_;
            return std::chrono::duration<float>(frame_).count();
        }
        if (deadline_ > now)
            std::this_thread::sleep_until(deadline_);
        const Clock::time_point start = Clock::now();
        // A late frame starts a new schedule instead of bursting to catch up.
        deadline_ = std::max(deadline_ + frame_, start);
        const float delta = std::chrono::duration<float>(start - last_).count();
        last_ = start;
        return delta;
    }

  private:
    Clock::duration frame_;
    bool fast_;
    bool started_ = false;
    Clock::time_point last_;
    Clock::time_point deadline_;
};

enum class HostState { Running, Closed, Failed };

HostState CheckHost() {
    const Tessel::LuaManager* host = Tessel::LuaManager::Instance();
    if (host == nullptr)
        return HostState::Failed;
    if (host->loop() != nullptr)
        return HostState::Running;
    // A state without a beat driver is a start sequence that stopped; no state at all
    // is a host the scripts closed.
    return host->lua() != nullptr ? HostState::Failed : HostState::Closed;
}

void PrepareDirectories(const RunOptions& options) {
    // "games/demo/" names the directory "demo" too.
    fs::path game = fs::absolute(options.gameDir).lexically_normal();
    if (!game.has_filename())
        game = game.parent_path();
    const fs::path persistent = options.persistentDir.empty()
                                    ? DefaultPersistentDir(game)
                                    : fs::absolute(options.persistentDir).lexically_normal();
    std::error_code error;
    fs::create_directories(persistent, error);
    if (!fs::is_directory(persistent))
        throw std::runtime_error("cannot create the persistent data directory " +
                                 persistent.string());
    engine::Application::SetDataPaths(game.string(), persistent.string());
}

// The engine's own component types, so scripts can add them by name.
void RegisterEngineComponents() {
    engine::ui::RegisterUiComponents();
    engine::ui::RegisterImageComponents();
    engine::RegisterAudioComponents();
}

// Runs the frames; false when the launch failed (its cause already printed).
bool RunFrames(const RunOptions& options) {
    engine::Engine& engine = engine::Engine::Get();
    RegisterEngineComponents();
    LaunchWatch watch;
    engine::SceneObject::Create(GameLauncher::kTypeName)->AddComponent<GameLauncher>();
    FramePacer pacer(options.fps, options.fast);
    for (long frame = 1; options.frames <= 0 || frame <= options.frames; ++frame) {
        engine.Tick(pacer.Next());
        // On the virtual clock, background loads take no game time: each one has finished
        // before the next frame (at real-time pacing they take what the disk takes).
        if (options.fast)
            engine::LoadWorker::Drain();
        // The game's log appears as it is played, also in a pipe or a file.
        std::cout.flush();
        if (engine.quitRequested() || interrupted.load())
            break;
        if (frame < kLaunchFrames)
            continue;
        const HostState state = CheckHost();
        if (state == HostState::Failed && frame == kLaunchFrames) {
            std::cerr << "tessel: the game did not launch: " << watch.Cause() << '\n';
            return false;
        }
        if (state != HostState::Running)
            break;
    }
    return true;
}

// Quits the application, then takes the scene down in order: background loads end, the
// script state is closed, and every object is destroyed with its callbacks.
void Shutdown() {
    engine::Engine& engine = engine::Engine::Get();
    engine.Quit();
    engine::LoadWorker::Drain();
    if (Tessel::LuaManager* host = Tessel::LuaManager::Instance())
        host->Close();
    engine.Reset();
}

void Run(const RunOptions& options) {
    if (!options.input.empty())
        engine::ui::StartInputTimeline(options.input);  // a bad file stops the run here
    PrepareDirectories(options);
    StartSdkSimulator(options.sdkFile);
    const auto previous = std::signal(SIGINT, OnInterrupt);
    const bool launched = RunFrames(options);
    Shutdown();
    std::signal(SIGINT, previous);
    if (!launched)
        throw ReportedFailure();
}

}  // namespace

void AddRunCommand(CLI::App& app) {
    auto options = std::make_shared<RunOptions>();
    CLI::App* command = app.add_subcommand("run", "Run a game directory");
    command->add_option("DIR", options->gameDir, "Game directory (the packaged data directory)")
        ->required()
        ->check(CLI::ExistingDirectory);
    command->add_option("--persistent", options->persistentDir,
                        "Persistent data directory (default: "
                        "$XDG_DATA_HOME/tessel/<game> or ~/.local/share/tessel/<game>)");
    command->add_option("--frames", options->frames, "Stop after this many frames (0: no limit)")
        ->check(CLI::NonNegativeNumber);
    command->add_option("--fps", options->fps, "Frames per second")
        ->capture_default_str()
        ->check(CLI::Range(1.0, 1000.0));
    command->add_flag("--fast", options->fast,
                      "Advance 1/fps seconds per frame without waiting (virtual clock)");
    command
        ->add_option("--sdk", options->sdkFile,
                     "SDK simulator configuration (JSON; default: every ad ready, "
                     "every request answered with success)")
        ->check(CLI::ExistingFile);
    command->add_option("--input", options->input,
                        "Replay a JSON timeline of UI input actions (see docs/cli.md)");
    command->callback([options] { Run(*options); });
}

}  // namespace tessel_tool
