#pragma once
// The mixer: sums what every playing audio source sounds like over a stretch of mixer
// time into stereo samples, and keeps an output device fed. Its clock is the device's
// (the seconds the device has played) while one is set, else the engine's unscaled time
// (headless runs and `--fast`, where no device is opened). Main thread only: a device
// takes finished samples and never calls back into the mixer.

#include <cstdint>
#include <span>

namespace engine {

// Where mixed sound goes: a queue of stereo float samples the device plays in real time.
class AudioDevice {
  public:
    virtual ~AudioDevice() = default;
    // Output sample frames per second.
    virtual int frequency() const = 0;
    // Seconds of sound the device has played since it opened.
    virtual double playedSeconds() const = 0;
    // Appends interleaved stereo samples (-1 to 1) to what the device will play.
    virtual void Queue(std::span<const float> stereo) = 0;
};

class AudioMixer {
  public:
    // Seconds on the mixer clock.
    static double dspTime();

    // Mixes into `out` (interleaved stereo, `frequency` frames per second) what the
    // playing sources sound like from mixer time `start`: each clip resampled linearly,
    // times its source's volume (silent when muted), mono clips on both sides, each side
    // weighted by the source's panStereo, summed and clipped to -1..1.
    static void Mix(double start, int frequency, std::span<float> out);

    // Plays through `device` from now on (nullptr: back to the engine's clock). The
    // caller keeps it alive while it is set.
    static void SetDevice(AudioDevice* device);
    // Queues the sound up to `ahead` seconds past the device's clock, at most
    // kMaxFeedSeconds at once; nothing without a device.
    static void Feed(double ahead);
    static constexpr double kMaxFeedSeconds = 1.0;
};

}  // namespace engine
