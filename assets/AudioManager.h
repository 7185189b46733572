#pragma once
// Music and sound effects by bundle name: one looping music player and a growing set of
// sound-effect players, each an AudioPlayer on a child object, with one volume for each
// group (kept in memory only). Main thread only.

#include <string>
#include <vector>

#include "assets/AudioPlayer.h"
#include "core/SingletonComponent.h"

namespace Tessel {

class AudioManager : public SingletonComponent<AudioManager> {
  public:
    static constexpr const char* kTypeName = "Tessel.AudioManager";
    std::string_view TypeName() const override { return kTypeName; }

    // Plays the bundle's clip as looping music once it has arrived; nothing while the
    // music volume is (about) zero. Asking for the music already playing changes nothing.
    void PlayMusic(const std::string& pName);
    // Stops the music; the player keeps its bundle.
    void StopMusic();
    void SetMusicVolume(float volume);
    float GetMusicVolume() const { return mMusicVolume; }
    void SetSoulVolume(float volume);
    float GetSoulVolume() const { return mSoulVolume; }
    // Plays the bundle's clip once on a free sound-effect player.
    void PlaySoul(const std::string& pName);
    // A new player on a child object called `name`, with its audio source.
    AudioPlayer* CreateAudioSource(const std::string& name);
    // The first player neither loading nor playing; a new one ("soul_<n>") when all are busy.
    AudioPlayer* GetSoulPlayer();
    // The volume clamped to 0..1.
    static float CheckVoLume(float volume);

    // The music player, nullptr before the first PlayMusic.
    AudioPlayer* musicPlayer() const { return mMusic.get(); }
    // The sound-effect players in creation order (destroyed ones read as nullptr).
    std::vector<AudioPlayer*> soulPlayers() const;

  private:
    engine::Weak<AudioPlayer> mMusic;
    std::vector<engine::Weak<AudioPlayer>> soulList;
    float mMusicVolume = 1.f;
    float mSoulVolume = 1.f;
};

}  // namespace Tessel
