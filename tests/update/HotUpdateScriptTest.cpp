// Tessel.HotUpdate as a game's scripts use it under `tessel run`: check, download with
// progress, apply and restart into the new version in the same process, leaving nothing
// behind; and the errors that come back as values.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/HttpTestServer.h"
#include "tests/update/UpdateFixture.h"

namespace Tessel::testing {
namespace {

// Version 1's scripts: the whole update flow, each step logged.
constexpr const char kFlow[] = R"(
local U = Tessel.HotUpdate
local function Log(text) TesselDebug.Log("flow: " .. text) end
function GameStart()
  Log("version " .. U.version .. " packaged " .. U.packagedVersion)
  U.MarkBootOk()
  U.Check(os.getenv("MANIFEST_URL"), function(info, err)
    if not info then Log("check " .. tostring(err)) return end
    Log("info " .. info.version .. " " .. info.baseVersion .. " " .. info.files .. " " .. info.bytes)
    local last = 0
    U.Download(function(ok, err)
      Log("download " .. tostring(ok) .. " " .. tostring(err) .. " last " .. last)
      local applied, why = U.Apply()
      Log("apply " .. tostring(applied) .. " " .. tostring(why))
      if applied then Log("restart " .. tostring(U.Restart())) end
    end, function(fraction) last = fraction end)
  end)
end
)";

// Helpers inside the persistent directory, and their refusals.
constexpr const char kFiles[] = R"(
local U = Tessel.HotUpdate
local function Show(label, a, b) TesselDebug.Log("files: " .. label .. " " .. tostring(a) .. " " .. tostring(b)) end
function GameStart()
  Tessel.FileHelper.WriteAllText(os.getenv("PERSISTENT") .. "/note.txt", "abc", false)
  Show("sha", U.Sha256("note.txt"))
  Show("md5", U.Md5("note.txt"))
  Show("escape", U.Sha256("../note.txt"))
  Show("absolute", U.Md5("/etc/hostname"))
  Show("missing", U.Sha256("none.txt"))
  Show("delete", U.Delete("note.txt"))
  Show("again", U.Delete("note.txt"))
  Show("delete escape", U.Delete("../x"))
  Show("delete record", U.Delete("tessel-update/state.json"))
  Show("link out", U.Sha256("out/hostname"))
  Show("apply", U.Apply())
  U.Download(function(ok, err) Show("download", ok, err) end)
  U.Check("http://127.0.0.1:1/manifest.json", function(info, err) Show("unreachable", info, err ~= nil) end)
  Show("busy", U.Apply())
end
)";

struct Served {
    TempDir scratch;
    fs::path v1 = scratch.path() / "v1";
    fs::path data = scratch.path() / "data";
    HttpTestServer server;

    Outcome Run(int frames, const std::string& environment) const {
        return RunTessel(scratch.path(),
                         "run " + v1.string() + " --persistent " + data.string() + " --frames " +
                             std::to_string(frames) + " --report=strict",
                         environment);
    }
};

void ServeFolder(HttpTestServer& server, const fs::path& dir) {
    server.server().Get(R"(/u/(.+))", [dir](const httplib::Request& req, httplib::Response& res) {
        const std::string path = req.matches[1];
        if (!update::IsContainedPath(path) || !fs::is_regular_file(dir / path)) {
            res.status = 404;
            return;
        }
        res.set_content(ReadText(dir / path), "application/octet-stream");
    });
}

TEST(HotUpdateScript, ChecksDownloadsAppliesAndRestartsIntoTheNewVersion) {
    for (const bool patch : {false, true}) {
        Served s;
        WriteGame(s.v1, 1, kFlow);
        // Version 2 closes the host at its first beat, which ends the run.
        WriteGame(s.scratch.path() / "v2", 2,
                  "function GameStart() TesselDebug.Log('game version 2 runs') "
                  "Tessel.HotUpdate.MarkBootOk() "
                  "UpdateBeat:Add(function() Tessel.LuaManager.Instance:Close() end) end");
        const fs::path out = s.scratch.path() / "out";
        ASSERT_EQ(MakeUpdate(s.scratch.path(), s.v1, s.scratch.path() / "v2", out, patch).exitCode,
                  0);
        ServeFolder(s.server, out);
        s.server.Start();
        const auto manifest = update::UpdateManifest::Parse(ReadBytes(out / "manifest.json"));

        const Outcome run = s.Run(1200, "MANIFEST_URL=" + s.server.Url("/u/manifest.json"));
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("flow: version 1 packaged 1"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("flow: info 2 1 3 " + std::to_string(manifest.TotalBytes())),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("flow: download true nil last 1"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("flow: apply true nil"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("flow: restart true"), std::string::npos) << run.out;
        // The same process, after the restart.
        EXPECT_NE(run.out.find("game version 2 runs"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("tessel: report: nothing left behind"), std::string::npos)
            << run.out;

        const Outcome next = s.Run(5, "");
        EXPECT_NE(next.out.find("game version 2 runs"), std::string::npos) << next.out << next.err;
    }
}

TEST(HotUpdateScript, ErrorsReachTheScriptAsValues) {
    Served s;
    WriteGame(s.v1, 1, kFiles);
    fs::create_directories(s.data);
    fs::create_directory_symlink("/etc", s.data / "out");
    const Outcome run = s.Run(30, "PERSISTENT=" + s.data.string());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string lines[] = {
        "files: sha ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad nil",
        "files: md5 900150983cd24fb0d6963f7d28e17f72 nil",
        "files: escape nil the path must stay inside the persistent directory",
        "files: absolute nil the path must stay inside the persistent directory",
        "files: missing nil cannot read the file",
        "files: delete true nil",
        "files: again false no such file",
        "files: delete escape nil the path must stay inside the persistent directory",
        "files: delete record false the update layer's own files are not deleted",
        "files: link out nil the path must stay inside the persistent directory",
        "files: apply false nothing is downloaded",
        "files: download false call Check first",
        "files: busy false a check or download is under way",
        "files: unreachable nil true",
    };
    for (const std::string& line : lines)
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out << run.err;
}

}  // namespace
}  // namespace Tessel::testing
