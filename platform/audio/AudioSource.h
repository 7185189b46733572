#pragma once
// Plays an AudioClip on the headless mixer. The mixer clock advances with the
// engine's frames (unscaled time), so a source's time moves on by each frame's
// unscaled delta while it plays. A clip that does not loop stops at its end; a
// looping one starts over.

#include "platform/assets/AudioClip.h"
#include "platform/engine/Component.h"

namespace engine {

class AudioMixer {
  public:
    // Seconds on the mixer clock (the engine's unscaled time).
    static double dspTime();
};

class AudioSource : public Component {
  public:
    static constexpr const char* kTypeName = "AudioSource";
    std::string_view TypeName() const override { return kTypeName; }

    AudioClip* clip() const { return clip_.get(); }
    // Changing the clip stops playback.
    void SetClip(AudioClip* clip);
    bool loop() const { return loop_; }
    void SetLoop(bool loop);
    float volume() const { return volume_; }
    void SetVolume(float volume);  // clamped to 0..1
    bool mute() const { return mute_; }
    void SetMute(bool mute) { mute_ = mute; }
    // Plays the clip when the component is enabled.
    bool playOnAwake() const { return playOnAwake_; }
    void SetPlayOnAwake(bool play) { playOnAwake_ = play; }

    // Plays the clip from the start (nothing without a clip or while not active and enabled).
    void Play();
    void Stop();
    void Pause();
    // Continues a paused clip.
    void UnPause();

    bool isPlaying() const;
    // Seconds into the clip; 0 when stopped.
    float time() const;
    void SetTime(float seconds);
    // Sample frames into the clip.
    int timeSamples() const;

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    // Seconds played since the clip's start, before wrapping or stopping.
    double Elapsed() const;

    Weak<AudioClip> clip_;
    bool loop_ = false;
    float volume_ = 1.f;
    bool mute_ = false;
    bool playOnAwake_ = true;
    bool playing_ = false;
    bool paused_ = false;
    double startedAt_ = 0.0;  // mixer time of the clip's position 0
    double pausedPosition_ = 0.0;
};

// Registers AudioSource with the component registry and its prefab properties
// ("loop", "volume", "mute", "playOnAwake").
void RegisterAudioComponents();

}  // namespace engine
