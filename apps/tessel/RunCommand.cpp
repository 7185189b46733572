// tessel run DIR: boots a game directory through the launcher and runs frames until the
// scripts quit the application or close the script host, the frame limit is reached or
// the process is interrupted (the frame in progress ends first). A launch that does not
// reach a running script host ends with one line naming the cause and exit status 1.
// An option adds its value to RunOptions in AddRunCommand and, when it acts during the
// run, a hook to RunOptions::hooks (at start, before and after every frame, at the end).

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "apps/tessel/Commands.h"
#include "apps/tessel/RunDap.h"
#include "apps/tessel/RunJvm.h"
#include "apps/tessel/RunProfile.h"
#include "apps/tessel/RunRecord.h"
#include "apps/tessel/RunReplay.h"
#include "apps/tessel/RunReport.h"
#include "apps/tessel/RunScreenshot.h"
#include "apps/tessel/RunSdk.h"
#include "apps/tessel/RunSettle.h"
#include "apps/tessel/RunSources.h"
#include "apps/tessel/RunWatch.h"
#include "apps/tessel/RunWindow.h"
#include "apps/tessel/ToolSupport.h"
#include "core/GameLauncher.h"
#include "core/LuaManager.h"
#include "core/MD5Helper.h"
#include "platform/assets/LoadWorker.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/LuaState.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputTimelinePlayer.h"
#include "platform/ui/Text.h"
#include "scripts/LuaScriptLoad.h"

namespace tessel_tool {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Ticks until the host has started: the launcher is created before the first, reads the
// configuration and the package in the first, adds the host in the second, and the host
// starts in the third.
constexpr int kLaunchFrames = 3;

// A frame that has run this long when SIGINT arrives is taken to be stuck.
constexpr auto kStuckFrame = std::chrono::seconds(1);

// --watch without a value.
constexpr const char kWatchSources[] = "DIR";

constexpr const char kPackageFile[] = "gameres/script";
constexpr const char kConfigFile[] = "gameres/resconfig.jz";

struct RunPaths {
    fs::path game;
    fs::path persistent;
};

// What an option may hook into: each hook is a few lines in AddRunCommand's callback.
struct RunHooks {
    // Before the first frame, with the directories prepared.
    std::vector<std::function<void(const RunPaths&)>> atStart;
    // First in every frame: the delta it ticks with, which a session journal may set.
    std::function<float(long frame, float delta)> frameDelta;
    // Before and after every frame; `frame` counts from 1.
    std::vector<std::function<void(long frame)>> beforeFrame;
    std::vector<std::function<void(long frame)>> afterFrame;
    // After the last frame, before the scene is taken down; `launched` is false when the
    // game did not launch.
    std::vector<std::function<void(bool launched)>> atEnd;
    // After the scene was taken down, when the game had launched.
    std::vector<std::function<void()>> afterShutdown;
};

struct RunOptions {
    std::string gameDir;
    std::string persistentDir;
    std::string key;
    std::string watchDir;
    std::string cacheDir;   // where a source directory is built
    std::string sourceDir;  // the source directory DIR named, when it was one
    std::string report;     // "" (no report), "print" or "strict"
    long frames = 0;
    double fps = 60.0;
    bool fast = false;
    std::string sdkFile;
    std::string input;  // a UI input timeline to replay
    bool inputLenient = false;
    std::string logLevel = "info";
    std::string logFilter = "all";
    std::vector<std::string> gameArgs;  // the scripts' `arg` after "--"
    bool debug = false;
    ScreenshotOptions screenshot;
    std::string size;  // "WxH" of the rendered frame
    bool window = false;
    JvmRunOptions jvm;
    DapOptions dap;
    ProfileOptions profile;
    SettleOptions settle;
    std::string record;  // --record FILE
    std::string replay;  // --replay FILE
    bool replayContinue = false;
    RunHooks hooks;
};

// The interrupt state, shared with the signal handler: atomics only.
std::atomic<int> interrupts{0};
std::atomic<bool> interruptHookSet{false};
// When the frame in progress started (steady-clock nanoseconds), 0 between frames.
std::atomic<std::int64_t> frameStartedAt{0};

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

void WriteToStderr(const char* text) {
    // write(2) is async-signal-safe; a short write of a diagnostic is not worth a retry.
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, std::strlen(text));
}

// The first interrupt ends the run after the frame in progress. One that finds a frame
// running for over a second makes the scripts stop at their next interpreted instruction
// with "interrupted" and its traceback. Another interrupt while the frame still has not
// ended ends the process: a script is stuck in code the JIT compiled.
extern "C" void OnInterrupt(int signal) {
    const int count = interrupts.fetch_add(1) + 1;
    const std::int64_t started = frameStartedAt.load();
    const bool stuck =
        started != 0 &&
        Now() - started > std::chrono::duration_cast<std::chrono::nanoseconds>(kStuckFrame).count();
    if (stuck && !interruptHookSet.exchange(true)) {
        script::LuaState::RequestInterrupt();
        return;
    }
    if (count == 1)
        return;
    WriteToStderr(
        "tessel: error: a script seems stuck in an endless loop; "
        "run with --debug to find where\n");
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// $XDG_DATA_HOME/tessel/<game dir name>-<hash>, or ~/.local/share/tessel/<...>: the short
// hash of the game directory's absolute path keeps two games of the same folder name
// apart.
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
    const std::string hash = Tessel::MD5Helper::HashString(gameDir.string()).substr(0, 8);
    return base / "tessel" / (gameDir.filename().string() + "-" + hash);
}

// What the log said at error and exception severity while the game launched; the first
// exception (else the first error) is the cause reported when the launch fails.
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
        const std::string& first = exception_.empty() ? error_ : exception_;
        if (first.empty())
            return "the script host did not start";
        if (first.starts_with(kUndecipherable))
            return first + " (wrong key, or a damaged file)";
        return first;
    }

  private:
    static constexpr std::string_view kUndecipherable = "the package cannot be deciphered";

    void Record(const std::string& message, engine::LogSeverity severity) {
        std::lock_guard lock(mutex_);
        if (severity == engine::LogSeverity::Exception && exception_.empty())
            exception_ = message.substr(0, message.find('\n'));
        else if (severity == engine::LogSeverity::Error && error_.empty())
            error_ = message.substr(0, message.find('\n'));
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

RunPaths PrepareDirectories(const RunOptions& options) {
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
    return {game, persistent};
}

// Names the persistent data directory, and each file there that takes the place of the
// packaged one: a stale copy silently overriding a fresh build is hard to spot.
void ReportDirectories(const RunPaths& paths) {
    std::cout << "tessel: persistent data directory: " << paths.persistent.string() << std::endl;
    for (const char* file : {kPackageFile, kConfigFile}) {
        const fs::path copy = paths.persistent / file;
        if (fs::is_regular_file(copy))
            engine::Log::Warning(copy.string() + " replaces " + (paths.game / file).string() +
                                 " (delete it to use the packaged one)");
    }
}

// The cause of a failed launch: no package at all, else what the launch logged first.
std::string LaunchFailure(const RunPaths& paths, const LaunchWatch& watch) {
    if (!fs::exists(paths.persistent / kPackageFile) && !fs::exists(paths.game / kPackageFile))
        return "there is no script package at " + (paths.game / kPackageFile).string() +
               " (make one with tessel pack)";
    return watch.Cause();
}

// Runs the frames; false when the launch failed (its cause already printed).
bool RunFrames(const RunOptions& options, const RunPaths& paths) {
    engine::Engine& engine = engine::Engine::Get();
    RegisterEngineComponents();
    LaunchWatch watch;
    engine::SceneObject::Create(GameLauncher::kTypeName)->AddComponent<GameLauncher>();
    FramePacer pacer(options.fps, options.fast);
    long frame = 1;
    for (; options.frames <= 0 || frame <= options.frames; ++frame) {
        float delta = pacer.Next();
        if (options.hooks.frameDelta)
            delta = options.hooks.frameDelta(frame, delta);
        for (const auto& hook : options.hooks.beforeFrame)
            hook(frame);
        frameStartedAt.store(Now());
        engine.Tick(delta);
        frameStartedAt.store(0);
        // An interrupt hook that found no script running must not fire later.
        if (interruptHookSet.load())
            script::LuaState::CancelInterrupt();
        // On the virtual clock, background loads take no game time: each one has finished
        // before the next frame (at real-time pacing they take what the disk takes).
        if (options.fast)
            engine::LoadWorker::Drain();
        for (const auto& hook : options.hooks.afterFrame)
            hook(frame);
        if (engine.quitRequested() || interrupts.load() > 0)
            break;
        if (frame < kLaunchFrames)
            continue;
        const HostState state = CheckHost();
        if (state == HostState::Failed && frame == kLaunchFrames) {
            std::cerr << "tessel: the game did not launch: " << LaunchFailure(paths, watch) << '\n';
            return false;
        }
        if (state != HostState::Running)
            break;
    }
    if (options.frames > 0 && options.frames < kLaunchFrames)
        engine::Log::Warning("the run ended after " + std::to_string(options.frames) +
                             " frames, before the game launched (the scripts start in frame " +
                             std::to_string(kLaunchFrames) + ")");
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

engine::LogFilter PrintFilter(const RunOptions& options) {
    engine::LogFilter filter;
    // The engine writes nothing below info: debug shows what info shows.
    if (options.logLevel == "warning")
        filter.minimum = engine::LogSeverity::Warning;
    else if (options.logLevel == "error")
        filter.minimum = engine::LogSeverity::Error;
    filter.showFramework = options.logFilter != "game";
    filter.showGame = options.logFilter != "framework";
    return filter;
}

// Without --input-lenient, a timeline action that found no target, or that the run ended
// before, fails the run (exit status 1) once the game is down.
void CheckInputTimeline(RunHooks& hooks, engine::Weak<engine::ui::InputTimelinePlayer> player) {
    auto failure = std::make_shared<std::string>();
    hooks.atEnd.push_back([player, failure](bool) {
        if (!player)
            return;
        if (!player->firstFailure().empty())
            *failure = player->firstFailure();
        else if (const std::string pending = player->FirstPending(); !pending.empty())
            *failure = pending + ": the run ended before this frame";
    });
    hooks.afterShutdown.push_back([failure] {
        if (failure->empty())
            return;
        std::cerr << "tessel: --input: " << *failure << " (--input-lenient lets the run go on)\n";
        throw ExitWithStatus(1);
    });
}

void Run(RunOptions& options) {
    if (!options.input.empty()) {
        auto* player = engine::ui::StartInputTimeline(options.input);  // a bad file stops here
        if (!options.inputLenient)
            CheckInputTimeline(options.hooks, player);
    }
    engine::Log::SetPrintFilter(PrintFilter(options));
    // Line by line also into a pipe or a file, so what was printed before a hang is kept.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const RunPaths paths = PrepareDirectories(options);
    Tessel::LuaManager::SetScriptArguments(
        options.sourceDir.empty() ? options.gameDir : options.sourceDir, options.gameArgs);
    ReportDirectories(paths);
    Tessel::LuaScriptLoad::SetPackageKey(ResolveKey(options.key));
    // Interpreted code checks the interrupt hook at every instruction; compiled code never.
    script::LuaState::SetJitEnabled(!options.debug);
    if (!StartJvmSdk(options.jvm))
        StartSdkSimulator(options.sdkFile);
    for (const auto& hook : options.hooks.atStart)
        hook(paths);
    const auto previous = std::signal(SIGINT, OnInterrupt);
    const bool launched = RunFrames(options, paths);
    for (const auto& hook : options.hooks.atEnd)
        hook(launched);
    Shutdown();
    std::signal(SIGINT, previous);
    if (!launched)
        throw ReportedFailure();
    for (const auto& hook : options.hooks.afterShutdown)
        hook();
}

// A source directory is built into its cache and run from there; its persistent data and
// `arg[0]` stay its own, and a bare --watch watches it (its assets too).
void RunFromSources(RunOptions& options) {
    fs::path source = fs::absolute(options.gameDir).lexically_normal();
    if (!source.has_filename())  // "game/" names "game" too
        source = source.parent_path();
    if (!IsSourceDir(source)) {
        if (options.watchDir == kWatchSources)
            throw std::runtime_error(
                "--watch needs the source directory when DIR is a packaged "
                "game: --watch SRC_DIR");
        return;
    }
    const fs::path cache =
        options.cacheDir.empty() ? DefaultSourceCache(source) : fs::absolute(options.cacheDir);
    if (options.persistentDir.empty())
        options.persistentDir = DefaultPersistentDir(source).string();
    if (options.watchDir == kWatchSources)
        options.watchDir = source.string();
    options.sourceDir = options.gameDir;
    options.gameDir = BuildSourceGame(source, cache, options.key).string();
    std::error_code error;
    if (!options.watchDir.empty() && fs::equivalent(options.watchDir, source, error)) {
        auto assets = std::make_shared<SourceAssetWatch>(source, options.gameDir);
        options.hooks.beforeFrame.push_back([assets](long frame) { assets->Poll(frame); });
    }
}

// The screenshot and window steps around each frame; a step that is done quits the game.
// Their end comes first among the end hooks, before the report takes the game down.
void HookFrameSteps(FrameSteps& steps, RunHooks& hooks) {
    hooks.atEnd.insert(hooks.atEnd.begin(), [&steps](bool launched) {
        if (launched)
            steps.AtEnd();
    });
    hooks.beforeFrame.push_back([&steps](long frame) { steps.BeforeFrame(frame); });
    hooks.afterFrame.push_back([&steps](long frame) {
        if (!steps.AfterFrame(frame))
            engine::Engine::Get().Quit();
    });
}

// --record and --replay: first in each frame (the delta), right after settling, after
// each frame; the session ends before the game is taken down.
void HookJournal(RunOptions& options) {
    RunHooks& hooks = options.hooks;
    if (!options.record.empty()) {
        auto record = std::make_shared<RunRecord>(options.record,
                                                  options.fast && options.settle.boundSeconds > 0);
        hooks.atStart.push_back([record](const RunPaths&) { record->Start(); });
        hooks.frameDelta = [record](long frame, float delta) {
            return record->FrameDelta(frame, delta);
        };
        hooks.beforeFrame.push_back([record](long) { record->BeforeFrame(); });
        hooks.afterFrame.push_back([record](long) { record->AfterFrame(); });
        hooks.atEnd.push_back([record](bool) { record->End(); });
    }
    if (!options.replay.empty()) {
        auto replay = std::make_shared<RunReplay>(options.replay, options.replayContinue);
        hooks.atStart.push_back([replay](const RunPaths&) { replay->Start(); });
        hooks.frameDelta = [replay](long frame, float delta) {
            return replay->FrameDelta(frame, delta);
        };
        hooks.beforeFrame.push_back([replay](long) { replay->BeforeFrame(); });
        hooks.afterFrame.push_back([replay](long frame) { replay->AfterFrame(frame); });
        hooks.atEnd.push_back([replay](bool) { replay->End(); });
        hooks.afterShutdown.push_back([replay] { replay->Finish(); });
    }
}

void HookProfiler(const ProfileOptions& profile, RunHooks& hooks) {
    auto profiler = std::make_shared<RunProfiler>(profile);
    hooks.beforeFrame.push_back([profiler](long frame) { profiler->BeforeFrame(frame); });
    hooks.afterFrame.push_back([profiler](long frame) { profiler->AfterFrame(frame); });
    hooks.atEnd.push_back([profiler](bool) { profiler->AtEnd(); });
    hooks.afterShutdown.push_back([profiler] { profiler->Finish(); });
}

}  // namespace

void AddRunCommand(CLI::App& app) {
    auto options = std::make_shared<RunOptions>();
    CLI::App* command = app.add_subcommand("run", "Run a game directory");
    command
        ->add_option("DIR", options->gameDir,
                     "Game directory (the packaged data directory), or a source directory "
                     "with GameLaunch.lua (and bundles.json) to build and run")
        ->required()
        ->check(CLI::ExistingDirectory);
    command->add_option("--persistent", options->persistentDir,
                        "Persistent data directory (default: $XDG_DATA_HOME/tessel/<game>-<hash> "
                        "or ~/.local/share/tessel/<game>-<hash>)");
    command->add_option("--frames", options->frames, "Stop after this many frames (0: no limit)")
        ->check(WholeNumber());
    command->add_option("--fps", options->fps, "Frames per second")
        ->capture_default_str()
        ->check(Number())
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
    command->add_flag("--input-lenient", options->inputLenient,
                      "Go on when a timeline action finds no target or comes after the run's "
                      "end (default: the run fails)");
    command->add_option("--log-level", options->logLevel, "Lowest severity printed")
        ->capture_default_str()
        ->check(CLI::IsMember({"debug", "info", "warning", "error"}));
    command
        ->add_option("--log-filter", options->logFilter,
                     "Whose info lines are printed: the game's (its TesselDebug lines), the "
                     "framework's, or all; warnings and errors are always printed")
        ->capture_default_str()
        ->check(CLI::IsMember({"game", "framework", "all"}));
    command->add_option("ARGS", options->gameArgs,
                        "Arguments for the game after --, the scripts' global `arg`");
    command->add_flag("--debug", options->debug,
                      "Run the scripts without the JIT, so SIGINT stops any endless loop "
                      "with its traceback");
    command->add_option("--screenshot", options->screenshot.out,
                        "Write the rendered frame to this PNG file (see docs/rendering.md)");
    command
        ->add_option("--at", options->screenshot.at,
                     "Frames after which to write the screenshot (1,2,..., or end for the "
                     "last frame; several: OUT-<frame>.png each; default: the last of --frames)")
        ->delimiter(',');
    command->add_option("--size", options->size,
                        "Rendered frame size WIDTHxHEIGHT (default: the canvas's reference "
                        "resolution)");
    command->add_flag("--window", options->window,
                      "Show the game in a desktop window with mouse and keyboard input");
    command
        ->add_option("--watch", options->watchDir,
                     "Reload the game's scripts from this source directory when they change "
                     "(no value: DIR, when it is a source directory)")
        ->expected(0, 1)
        ->default_str(kWatchSources)
        ->check(CLI::ExistingDirectory | CLI::IsMember({kWatchSources}));
    command->add_option("--cache", options->cacheDir,
                        "Where a source directory is built (default: "
                        "$XDG_CACHE_HOME/tessel/<dir>-<hash> or ~/.cache/tessel/<dir>-<hash>)");
    command
        ->add_option("--report", options->report,
                     "At exit, list what the game left behind; =strict: exit status 3 if "
                     "anything")
        ->expected(0, 1)
        ->default_str("print")
        ->check(CLI::IsMember({"print", "strict"}));
    AddSettleOptions(command, options->settle);
    CLI::Option* record = command->add_option(
        "--record", options->record,
        "Journal what enters the game from outside, frame by frame, into this file "
        "(see docs/replay.md)");
    CLI::Option* replay =
        command
            ->add_option("--replay", options->replay,
                         "Run the game from a journal of --record instead of the network, the SDK "
                         "and input, on the virtual clock; exit status 4 when it diverges")
            ->check(CLI::ExistingFile)
            ->excludes(record);
    command
        ->add_flag("--continue", options->replayContinue,
                   "With --replay: go on past a divergence with the live outside")
        ->needs(replay);
    AddJvmOptions(command, options->jvm);
    AddDapOptions(command, options->dap);
    AddKeyOption(command, options->key);
    AddProfileOptions(command, options->profile);
    command->callback([options] {
        RunFromSources(*options);
        if (options->dap.port >= 0) {
            auto dap = std::make_shared<RunDap>(options->dap, options->watchDir, !options->debug);
            options->hooks.beforeFrame.push_back([dap](long frame) { dap->BeforeFrame(frame); });
            options->hooks.afterFrame.push_back([dap](long) { dap->AfterFrame(); });
            options->hooks.atEnd.push_back([dap](bool launched) { dap->End(launched); });
        }
        if (!options->profile.out.empty())
            HookProfiler(options->profile, options->hooks);
        if (!options->replay.empty())
            options->fast = true;  // a replay runs on the virtual clock, with recorded deltas
        auto settle = std::make_shared<RunSettle>(options->settle, options->fast);
        options->hooks.atStart.push_back([settle](const RunPaths&) { settle->Start(); });
        options->hooks.beforeFrame.push_back([settle](long) { settle->BeforeFrame(); });
        options->hooks.atEnd.push_back([settle](bool) { settle->End(); });
        HookJournal(*options);
        if (!options->report.empty()) {
            auto report = std::make_shared<RunReport>();
            options->hooks.atEnd.push_back([report](bool launched) {
                if (launched)
                    report->EndGameAndRead();
            });
            const bool strict = options->report == "strict";
            options->hooks.afterShutdown.push_back([report, strict] {
                report->ReadAfterShutdown();
                report->Print(std::cout);
                if (strict && !report->empty())
                    throw ExitWithStatus(RunReport::kLeakExit);
            });
        }
        if (!options->watchDir.empty()) {
            auto watch = std::make_shared<RunWatch>(options->watchDir);
            options->hooks.beforeFrame.push_back([watch](long) { watch->Poll(); });
        }
        FrameSteps steps(options->size);
        // With a window or a report, the run goes on after the last screenshot.
        AddScreenshotStep(options->screenshot, options->frames,
                          options->window || !options->report.empty(), steps);
        AddWindowStep(options->window, options->fast, steps);
        HookFrameSteps(steps, options->hooks);
        Run(*options);
        steps.Finish();  // once the game is down: a screenshot not taken fails the run
    });
}

}  // namespace tessel_tool
