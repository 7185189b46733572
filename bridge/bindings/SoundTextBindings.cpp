// Members added to bound engine classes for sound placement and text:
//   Engine.AudioSource.panStereo (-1 left .. 1 right, equal-power).

#include "bridge/bindings/Registrations.h"
#include "platform/audio/AudioSource.h"
#include "platform/script/Binding.h"

namespace Tessel::bindings {

void BindSoundAndText(script::LuaState& state) {
    using engine::AudioSource;
    script::ClassBuilder<AudioSource>(state, "Engine.AudioSource")
        .Property("panStereo", &AudioSource::panStereo, &AudioSource::SetPanStereo);
}

}  // namespace Tessel::bindings
