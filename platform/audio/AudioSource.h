#pragma once
// Plays an AudioClip on the mixer (AudioMixer.h). A source's time moves on with the
// mixer clock while it plays: the engine's unscaled time headless, the device's
// while one plays the sound. A clip that does not loop stops at its end; a looping
// one starts over.

#include "platform/assets/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/engine/Component.h"

namespace engine {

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
    // Where the sound sits between the left (-1) and right (1) speaker, equal-power: the
    // mixer weighs the left side by sqrt(2) cos(a) and the right by sqrt(2) sin(a), a
    // running from 0 to pi/2 over the range. The centre (0) leaves both sides as they are;
    // the sum of the squared weights is 2 everywhere, so a sound keeps its power as it moves.
    float panStereo() const { return panStereo_; }
    void SetPanStereo(float pan);  // clamped to -1..1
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
    // Where in the clip (seconds, before wrapping; negative before it starts) the source
    // is at mixer time `mixerTime`, given its state now; false while it is silent
    // (stopped, paused, without a clip).
    bool ClipPositionAt(double mixerTime, double& seconds) const;

    // After `clip` took new contents (its file changed and was reloaded): every source
    // playing it starts it over from its beginning, a paused one waits at the beginning;
    // returns how many.
    static int RestartSourcesOf(const AudioClip& clip);

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    // Seconds played since the clip's start, before wrapping or stopping.
    double Elapsed() const;

    Weak<AudioClip> clip_;
    bool loop_ = false;
    float volume_ = 1.f;
    float panStereo_ = 0.f;
    bool mute_ = false;
    bool playOnAwake_ = true;
    bool playing_ = false;
    bool paused_ = false;
    double startedAt_ = 0.0;  // mixer time of the clip's position 0
    double pausedPosition_ = 0.0;
};

// Registers AudioSource with the component registry and its prefab properties
// ("loop", "volume", "panStereo", "mute", "playOnAwake").
void RegisterAudioComponents();

}  // namespace engine
