#pragma once
// Plays a bundle's main audio clip on the audio source of the same scene object. A new
// clip replaces the playing one only once it has arrived; clearing the held entry does
// not stop the sound.

#include <optional>
#include <string>

#include "assets/FacetChaneResorce.h"
#include "platform/audio/AudioSource.h"

namespace Tessel {

class AudioPlayer : public FacetChaneResorce {
  public:
    static constexpr const char* kTypeName = "Tessel.AudioPlayer";
    std::string_view TypeName() const override { return kTypeName; }

    // The audio source of this object, found or added on first use and then kept.
    engine::AudioSource* GetAudioSource();
    // True while a bundle is awaited.
    bool IsLoading() const { return !asyncAbName().empty(); }
    // The held entry's bundle name; nullopt when nothing is held.
    std::optional<std::string> GetBundleName() const;

  protected:
    void OnUpdateAsset() override;

  private:
    engine::Weak<engine::AudioSource> mMusic;
};

}  // namespace Tessel
