#pragma once
// A started script host, a loader and bundles of this test holding one prefab each,
// configured in a real resource configuration.

#include <string>

#include <nlohmann/json.hpp>

#include "platform/assets/BundleWriter.h"
#include "tests/assets_fw/AssetFixture.h"
#include "tests/host/HostTest.h"

namespace Tessel::testing {

class SceneUtilTest : public HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        TestDataDirs();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        prefix_ = std::string("sceneutil.") + info->name();
        host_ = StartHost(kPlainLaunch);
        ASSERT_NE(host_->lua(), nullptr);
        engine::SceneObject::Create("Launcher")->AddComponent<RESLoad>();
    }
    void TearDown() override {
        engine::LoadWorker::Drain();
        HostTest::TearDown();
    }

    // Configures bundle `base` whose one entry is a prefab of `prefab` (a node's JSON),
    // writes it and loads the configuration; returns its lookup name.
    std::string AddPrefabBundle(const std::string& base, const nlohmann::json& prefab) {
        const std::string name = prefix_ + "." + base;
        const std::string file = prefix_ + "/" + base + ".ab";
        bundles_[name] = {{"abName", file},
                          {"hash", "h"},
                          {"isPackage", false},
                          {"dependencies", nlohmann::json::array()}};
        engine::BundleWriter writer;
        writer.Add(base, "Prefab", prefab.dump());
        const auto path = TestDataDirs().persistentRoot / file;
        std::filesystem::create_directories(path.parent_path());
        EXPECT_EQ(writer.WriteToFile(path.string()), "");
        WriteFile(TestDataDirs().persistentRoot / "resconfig.jz",
                  Gzip(nlohmann::json{{"version", 1}, {"bundles", bundles_}}.dump()));
        ResConfigManager::Instance().LoadConfig();
        return name;
    }

    void Lua(const std::string& source) { Run(host_, source); }
    template <class T>
    T Eval(const std::string& expression) {
        Lua("evaluated_ = " + expression);
        return Global<T>(host_, "evaluated_");
    }

    LuaManager* host_ = nullptr;
    std::string prefix_;
    nlohmann::json bundles_ = nlohmann::json::object();
};

}  // namespace Tessel::testing
