// The host side of the sound unit: six looping buffers of 32 unsigned 8-bit samples, each
// with its own play rate, mixed centred at full volume and played through SDL2 audio.
#pragma once

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdint>

#include "core/sound_unit.h"

class CSoundOutput : public SoundUnit {
  public:
    static constexpr int kOutputRate = 44100;
    static constexpr uint32_t kMinRate = 100; // the rates a buffer accepts
    static constexpr uint32_t kMaxRate = 200000;

    CSoundOutput() = default;
    ~CSoundOutput() override;
    CSoundOutput(const CSoundOutput&) = delete;
    CSoundOutput& operator=(const CSoundOutput&) = delete;

    // Opens the default audio device and makes the six buffers, in place of earlier ones.
    // False (and no device, no buffers) when there is no device; the countdowns stay.
    bool initSound();
    void release();
    bool hasDevice() const { return device_ != 0; }

    // Holds the device (it plays silence) or lets it run again; mix() can then be driven
    // by hand, as tests do.
    void pause(bool paused) {
        if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
    }

    void setMuted(bool muted) override { muted_ = muted; }
    bool muted() const { return muted_; }

    // Mixes frames of output (mono, signed 16-bit) as the device would play them next.
    void mix(int16_t* out, int frames);

    // What a buffer is doing, for tests and the debugger.
    bool isPlaying(int t) const { return buffers_[t].playing; }
    uint32_t rate(int t) const { return buffers_[t].rate; }
    const uint8_t* samples(int t) const { return buffers_[t].samples; }

  protected:
    bool hasBuffer(int t) const override { return device_ != 0 && t >= 0 && t < kSoundTables; }
    bool stopBuffer(int t) override;
    bool rewindBuffer(int t) override;
    bool setBufferRate(int t, uint32_t samplesPerSecond) override;
    bool playBuffer(int t) override;
    bool fillBuffer(int t, const uint8_t* samples) override;

  private:
    struct Buffer {
        uint8_t samples[kTableSamples];
        uint32_t rate = kOutputRate;
        uint64_t phase = 0; // position in samples, 32.32 fixed point
        bool playing = false;
    };
    static void callback(void* self, Uint8* stream, int length);

    // Buffer state is shared with the audio thread; changes hold the device lock briefly.
    class Lock {
      public:
        explicit Lock(SDL_AudioDeviceID d) : d_(d) {
            if (d_) SDL_LockAudioDevice(d_);
        }
        ~Lock() {
            if (d_) SDL_UnlockAudioDevice(d_);
        }

      private:
        SDL_AudioDeviceID d_;
    };

    SDL_AudioDeviceID device_ = 0;
    std::atomic<bool> muted_{false};
    Buffer buffers_[kSoundTables]{};
};
