/*
 * Drives an AudioManager through real clip bundles and checks which players it makes, what they
 * hold and how loud they are. Tests that play something add their bundles, call LoadConfig and
 * then issue play requests; a request starts a load, so frames have to run before a clip can be
 * checked. The helpers run those frames until players are idle or silent. Reference counts from
 * the fixture then show which sounds are still held: 0 means cached but unreferenced, -1 means not
 * cached.
 */
#include "assets/AudioManager.h"

#include <gtest/gtest.h>

#include "tests/assets_swap/SwapFixture.h"

namespace Tessel::testing {
namespace {

class AudioManagerTest : public SwapTest {
  protected:
    void SetUp() override {
        SwapTest::SetUp();
        manager_ = engine::SceneObject::Create("AudioManager")->AddComponent<AudioManager>();
    }
    // Idle here means that no listed player is loading, whether or not it plays. An empty list
    // counts as idle.
    void LoadUntilIdle(const std::vector<AudioPlayer*>& players) {
        FramesUntil([&] {
            for (AudioPlayer* player : players)
                if (player->IsLoading())
                    return false;
            return true;
        });
    }
    // Runs frames until no sound-effect player plays any more.
    void UntilSilent() {
        // The manager's list is fetched again at each check, so a player added meanwhile is waited
        // for too. Default clips have 10 samples at 1000 a second and last 10 ms.
        FramesUntil([&] {
            for (AudioPlayer* player : manager_->soulPlayers())
                if (player->GetAudioSource()->isPlaying())
                    return false;
            return true;
        });
    }
    // A missing clip gives an empty name, so a comparison fails cleanly instead of dereferencing
    // null.
    static std::string ClipName(AudioPlayer* player) {
        engine::AudioClip* clip = player->GetAudioSource()->clip();
        return clip ? clip->name() : "";
    }

    AudioManager* manager_ = nullptr;
};

class SilentMusicTest : public AudioManagerTest, public ::testing::WithParamInterface<float> {};

// The value 0.0001 shows that silence is a threshold and not just equality with zero. The three
// checks together prove that the call stops before it makes a player, asks the loader or fills the
// cache.
TEST_P(SilentMusicTest, PlayMusicAtSilentVolumeCreatesAndLoadsNothing) {
    AddClipBundle("M");
    LoadConfig();
    manager_->SetMusicVolume(GetParam());
    manager_->PlayMusic(N("M"));
    EXPECT_EQ(manager_->musicPlayer(), nullptr);
    EXPECT_EQ(Loader().PendingRequest(N("M")), nullptr);
    EXPECT_EQ(Cached(N("M")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Volumes, SilentMusicTest, ::testing::Values(0.f, 0.0001f, -3.f));

TEST_F(AudioManagerTest, MusicLoopsAtTheVolumeSetBeforeAndSwitchesWhenTheNextArrives) {
    AddClipBundle("M1");
    AddClipBundle("M2");
    LoadConfig();
    // Set while no music player exists, so the manager has to remember the volume and apply it to
    // the player that PlayMusic creates.
    manager_->SetMusicVolume(0.5f);
    manager_->PlayMusic(N("M1"));
    AudioPlayer* music = manager_->musicPlayer();
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->sceneObject().name(), "music_ground");
    EXPECT_EQ(music->node().parent(), &manager_->node());
    EXPECT_TRUE(music->IsLoading());

    LoadUntilIdle({music});
    engine::AudioSource* source = music->GetAudioSource();
    EXPECT_EQ(ClipName(music), "M1");
    EXPECT_TRUE(source->isPlaying());
    EXPECT_TRUE(source->loop());
    EXPECT_EQ(source->volume(), 0.5f);

    manager_->PlayMusic(N("M1"));  // already playing
    EXPECT_FALSE(music->IsLoading());
    manager_->PlayMusic(N("M2"));
    EXPECT_EQ(ClipName(music), "M1");  // the old music goes on until the new one is there
    EXPECT_TRUE(source->isPlaying());
    LoadUntilIdle({music});
    EXPECT_EQ(ClipName(music), "M2");
    EXPECT_TRUE(source->isPlaying());
    // Taking M2 released M1: its entry stays in the cache, with nobody holding it.
    EXPECT_EQ(Count(N("M1")), 0);
    EXPECT_EQ(Count(N("M2")), 1);

    manager_->SetMusicVolume(0.25f);
    EXPECT_EQ(source->volume(), 0.25f);
    manager_->StopMusic();
    EXPECT_FALSE(source->isPlaying());
    // Stopping halts the source but keeps the player and its bundle, so M2 is still the held name.
    EXPECT_EQ(music->GetBundleName(), N("M2"));
    EXPECT_EQ(manager_->musicPlayer(), music);
}

TEST_F(AudioManagerTest, APlayingPlayerIsBusyAndTheFirstFreeOneIsReused) {
    AddClipBundle("Long", 3000);  // three seconds
    AddClipBundle("Short");
    AddClipBundle("Next");
    LoadConfig();
    manager_->PlaySoul(N("Long"));
    LoadUntilIdle(manager_->soulPlayers());
    AudioPlayer* longPlayer = manager_->soulPlayers()[0];
    ASSERT_TRUE(longPlayer->GetAudioSource()->isPlaying());

    // Player 0 is still playing its 3000 samples, so this request needs a second player.
    manager_->PlaySoul(N("Short"));
    ASSERT_EQ(manager_->soulPlayers().size(), 2u);
    AudioPlayer* shortPlayer = manager_->soulPlayers()[1];
    LoadUntilIdle({shortPlayer});
    FramesUntil([&] { return !shortPlayer->GetAudioSource()->isPlaying(); });
    // Guards the premise: had the long clip ended as well, player 0 would be the first free one
    // and would take the next sound.
    ASSERT_TRUE(longPlayer->GetAudioSource()->isPlaying());

    manager_->PlaySoul(N("Next"));
    EXPECT_EQ(manager_->soulPlayers().size(), 2u);
    // The awaited name shows which player took the request before the load has finished.
    EXPECT_EQ(shortPlayer->asyncAbName(), N("Next"));
}

TEST_F(AudioManagerTest, OverlappingSoundsGetPlayersNumberedInOrderThenReuseTheFirst) {
    for (const char* name : {"S0", "S1", "S2", "S3"})
        AddClipBundle(name);
    LoadConfig();
    manager_->SetSoulVolume(0.5f);
    // No frame runs between these calls, so the earlier players are still loading and count as
    // busy. That is what forces three players.
    for (const char* name : {"S0", "S1", "S2"})
        manager_->PlaySoul(N(name));
    std::vector<AudioPlayer*> players = manager_->soulPlayers();
    ASSERT_EQ(players.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(players[i]->sceneObject().name(), "soul_" + std::to_string(i));
        EXPECT_EQ(players[i]->node().parent(), &manager_->node());
        EXPECT_EQ(players[i]->GetAudioSource()->volume(), 0.5f);
        EXPECT_FALSE(players[i]->GetAudioSource()->loop());
    }

    LoadUntilIdle(players);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ClipName(players[i]), "S" + std::to_string(i));
    UntilSilent();
    manager_->PlaySoul(N("S3"));
    EXPECT_EQ(manager_->soulPlayers().size(), 3u);
    EXPECT_EQ(players[0]->asyncAbName(), N("S3"));
    LoadUntilIdle(players);
    EXPECT_EQ(ClipName(players[0]), "S3");
    EXPECT_EQ(Count(N("S0")), 0);  // the player let go of its last sound
    EXPECT_EQ(Count(N("S1")), 1);  // the others keep theirs
}

TEST_F(AudioManagerTest, PlaySoulOfTheSoundTheFreePlayerHoldsReplaysItWithoutLoading) {
    AddClipBundle("S");
    LoadConfig();
    int scriptCallbacks = 0;
    // Counts the loader's callbacks, so that a replay that goes through the loader would be
    // noticed.
    Loader().SetAsyncLoadCallback(
        [&](const std::string&, std::shared_ptr<AssetInfo>) { ++scriptCallbacks; });
    manager_->PlaySoul(N("S"));
    LoadUntilIdle(manager_->soulPlayers());
    UntilSilent();
    // Taken after the first load has finished, so the later comparison measures the second
    // PlaySoul alone.
    const int callbacks = scriptCallbacks;

    manager_->PlaySoul(N("S"));
    ASSERT_EQ(manager_->soulPlayers().size(), 1u);
    AudioPlayer* player = manager_->soulPlayers()[0];
    EXPECT_TRUE(player->GetAudioSource()->isPlaying());
    EXPECT_FALSE(player->IsLoading());
    EXPECT_EQ(scriptCallbacks, callbacks);
    // Replaying takes no second reference on the clip's bundle.
    EXPECT_EQ(Count(N("S")), 1);
}

TEST_F(AudioManagerTest, SoundVolumeChangesReachEveryPlayerAndAreClamped) {
    AddClipBundle("P");
    LoadConfig();
    AudioPlayer* first = manager_->GetSoulPlayer();
    first->AsyncLoad(N("P"));  // loading counts as busy
    AudioPlayer* second = manager_->GetSoulPlayer();
    ASSERT_NE(first, second);
    // Sets 0.3 directly on the sources as a marker, a value the manager was not given. If it
    // survives a SetSoulVolume call, that call did not touch the players.
    for (AudioPlayer* player : {first, second})
        player->GetAudioSource()->SetVolume(0.3f);

    manager_->SetSoulVolume(1.f);  // unchanged: the players are left alone
    EXPECT_EQ(first->GetAudioSource()->volume(), 0.3f);
    manager_->SetSoulVolume(0.25f);
    EXPECT_EQ(first->GetAudioSource()->volume(), 0.25f);
    EXPECT_EQ(second->GetAudioSource()->volume(), 0.25f);
    // Volumes are held to the range 0 to 1: 7 becomes 1 here, and the music volume of -1 below
    // becomes 0.
    manager_->SetSoulVolume(7.f);
    EXPECT_EQ(manager_->GetSoulVolume(), 1.f);
    EXPECT_EQ(second->GetAudioSource()->volume(), 1.f);
    manager_->SetMusicVolume(-1.f);
    EXPECT_EQ(manager_->GetMusicVolume(), 0.f);
}

// The object starts without a source. The first GetAudioSource adds one and the second returns the
// same one, so the component count stays at 1. Before any load there is no bundle name at all,
// which differs from an empty one.
TEST_F(AudioManagerTest, AudioPlayerFindsOrAddsItsSourceOnce) {
    engine::SceneObject* bare = engine::SceneObject::Create("bare");
    AudioPlayer* added = bare->AddComponent<AudioPlayer>();
    engine::AudioSource* source = added->GetAudioSource();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(added->GetAudioSource(), source);
    EXPECT_EQ(bare->GetComponents<engine::AudioSource>().size(), 1u);
    EXPECT_EQ(added->GetBundleName(), std::nullopt);
}

}  // namespace
}  // namespace Tessel::testing
