/*
 * Collects, in two passes, what outlived a game and turns it into text. The helpers read engine,
 * script and cache state into finished lines, and RunReport keeps one vector of lines per section,
 * so an empty vector means nothing was found there. Run's hooks call EndGameAndRead before the
 * shutdown, ReadAfterShutdown after it and then Print; the strict exit status hangs on empty().
 * The lines are text of their own, so they can still be printed once the objects they name are
 * destroyed.
 */
#include "apps/tessel/RunReport.h"

#include <map>
#include <memory>
#include <set>
#include <utility>

#include "assets/ResourceCacheManager.h"
#include "core/LuaManager.h"
#include "core/MainThreadRun.h"
#include "platform/assets/LoadWorker.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/LuaRef.h"

namespace tessel_tool {
namespace {

// "Root/Child/Leaf".
std::string PathOf(const engine::SceneObject& object) {
    std::string path = object.name();
    // Prepends one ancestor per step: "Leaf", "Child/Leaf", "Root/Child/Leaf". An object without a
    // parent gives just its own name.
    for (const engine::Node* node = object.node().parent(); node; node = node->parent())
        path = node->sceneObject().name() + "/" + path;
    return path;
}

std::vector<std::string> HeldReferences() {
    constexpr std::pair<script::RefHolder, const char*> kinds[] = {
        {script::RefHolder::CallbackHandle, "callback handle"},
        {script::RefHolder::ScriptedComponent, "scripted component"},
        {script::RefHolder::Callback, "callback (timer handler, bundle callback, delegate ...)"},
        {script::RefHolder::Other, "other holder"},
    };
    std::vector<std::string> lines;
    for (const auto& [kind, name] : kinds)
        if (const int count = script::HeldReferences(kind); count > 0)
            lines.push_back(std::to_string(count) + " held by " + name);
    return lines;
}

// Entries still counted once the scene is gone, with the entries holding them. An entry
// counted only by entries that are not left over themselves goes with them at the next
// sweep, so it is left over only through one that is.
std::vector<std::string> CountedCacheEntries() {
    std::vector<std::string> lines;
    if (!Tessel::ResourceCacheManager::Exists())
        return lines;
    using Entry = std::shared_ptr<Tessel::AssetInfo>;
    const std::vector<Entry>& entries = Tessel::ResourceCacheManager::Instance().assetList();
    std::map<const Tessel::AssetInfo*, std::vector<std::string>> holders;
    std::map<const Tessel::AssetInfo*, int> heldByEntries;
    for (const Entry& holder : entries)
        for (const Entry& held : holder->retainedAssets()) {
            holders[held.get()].push_back(holder->bundleName());
            ++heldByEntries[held.get()];
        }
    // Seeded with entries counted more often than other entries account for: count 2 with one
    // holding entry is left over (2 > 1), count 1 with one holding entry is not, unless the loop
    // below reaches it.
    std::set<const Tessel::AssetInfo*> left;
    for (const Entry& entry : entries)
        if (entry->GetRetainCount() > heldByEntries[entry.get()])
            left.insert(entry.get());
    // What a left-over entry holds is left over too.
    for (bool grew = true; grew;) {
        // A pass can miss entries listed before their holder, so passes repeat until one adds
        // nothing. With A holding B, B holding C, the list order C, B, A and only A seeded, the
        // first pass adds B, the second C, and the third ends the loop.
        grew = false;
        for (const Entry& entry : entries)
            if (left.contains(entry.get()))
                for (const Entry& held : entry->retainedAssets())
                    grew |= left.insert(held.get()).second;
    }
    for (const Entry& entry : entries) {
        if (!left.contains(entry.get()))
            continue;
        std::string by;
        for (const std::string& holder : holders[entry.get()])
            by += (by.empty() ? "by " : ", ") + holder;
        // Count 3 with holding entries X and Y prints "count 3 (by X, Y; 1 by scripts or
        // components)".
        const int rest = entry->GetRetainCount() - heldByEntries[entry.get()];
        if (rest > 0)
            by += (by.empty() ? "" : "; ") + std::to_string(rest) + " by scripts or components";
        lines.push_back(entry->bundleName() + " count " + std::to_string(entry->GetRetainCount()) +
                        " (" + by + ")");
    }
    return lines;
}

std::vector<std::string> LiveObjects() {
    std::vector<std::string> lines;
    for (const engine::SceneObject* object : engine::Engine::Get().Objects())
        if (object->keptByScript())
            lines.push_back(PathOf(*object));
    return lines;
}

std::vector<std::string> WaitingRoutines() {
    std::vector<std::string> lines;
    for (const engine::Component* owner : engine::Engine::Get().WaitingRoutineOwners())
        lines.push_back("of " + std::string(owner->TypeName()) + " on " +
                        PathOf(owner->sceneObject()));
    return lines;
}

void PrintSection(std::ostream& out, const char* title, const std::vector<std::string>& lines) {
    if (lines.empty())
        return;
    out << "tessel: report: " << title << ":\n";
    for (const std::string& line : lines)
        out << "  " << line << '\n';
}

}  // namespace

void RunReport::EndGameAndRead() {
    engine::Engine& engine = engine::Engine::Get();
    engine.Quit();
    engine::LoadWorker::Drain();
    // Read after the drain but before the host closes, so the list is the queue as the game left
    // it, not as closing or unloading changes it.
    if (Tessel::MainThreadRun* run = Tessel::MainThreadRun::Instance())
        pendingWork_ = run->PendingWork();
    if (Tessel::LuaManager* host = Tessel::LuaManager::Instance())
        host->Close();
    engine.LoadEmptyScene();
    // These three must wait for the closed host and the empty scene, yet come before Run's
    // Shutdown, whose engine reset destroys the objects being listed.
    references_ = HeldReferences();
    objects_ = LiveObjects();
    routines_ = WaitingRoutines();
}

void RunReport::ReadAfterShutdown() {
    cacheEntries_ = CountedCacheEntries();
}

bool RunReport::empty() const {
    return references_.empty() && cacheEntries_.empty() && objects_.empty() && routines_.empty() &&
           pendingWork_.empty();
}

void RunReport::Print(std::ostream& out) const {
    if (empty()) {
        out << "tessel: report: nothing left behind\n";
        return;
    }
    PrintSection(out, "script references held from C++", references_);
    PrintSection(out, "bundle cache entries still counted", cacheEntries_);
    PrintSection(out, "scene objects still alive", objects_);
    PrintSection(out, "routines still waiting", routines_);
    PrintSection(out, "main-thread work still queued", pendingWork_);
}

}  // namespace tessel_tool
