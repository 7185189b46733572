#pragma once
// Resource kind constants for scripts; the framework does not interpret them.

namespace Tessel {

class ResourceType {
  public:
    static constexpr int BYTES = 1;
    static constexpr int TEXT = 2;
    static constexpr int AUDIO = 3;
    static constexpr int GAMEOBJCT = 4;
    static constexpr int SHADER = 5;
    static constexpr int TEXTURE = 101;
    static constexpr int TEXTURE_ATLAS = 102;
};

}  // namespace Tessel
