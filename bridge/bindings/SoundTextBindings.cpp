// Members added to bound engine classes for sound placement and text:
//   Engine.AudioSource.panStereo (-1 left .. 1 right, equal-power);
//   Engine.Font, a font asset from a bundle ("Font" entries);
//   Engine.UI.Text.font (an Engine.Font, nil for the default font) and the read-only
//   preferredWidth / preferredHeight it needs to show whole.

#include "bridge/bindings/Registrations.h"
#include "platform/assets/FontAsset.h"
#include "platform/audio/AudioSource.h"
#include "platform/render/TextMeasure.h"
#include "platform/script/Binding.h"
#include "platform/ui/Text.h"

namespace Tessel::bindings {

void BindSoundAndText(script::LuaState& state) {
    using engine::AudioSource;
    using engine::FontAsset;
    using engine::ui::Text;
    script::ClassBuilder<AudioSource>(state, "Engine.AudioSource")
        .Property("panStereo", &AudioSource::panStereo, &AudioSource::SetPanStereo);

    script::ClassBuilder<FontAsset>(state, "Engine.Font").Base<engine::Asset>();
    script::ClassBuilder<Text>(state, "Engine.UI.Text")
        .Property("font", &Text::font, &Text::SetFont)
        .ReadOnly("preferredWidth",
                  [](const Text& self) { return engine::render::PreferredWidth(self); })
        .ReadOnly("preferredHeight",
                  [](const Text& self) { return engine::render::PreferredHeight(self); });
}

}  // namespace Tessel::bindings
