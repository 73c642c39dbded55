#include "host/sound_output.h"

#include <algorithm>
#include <cstring>

CSoundOutput::~CSoundOutput() {
    release();
}

bool CSoundOutput::initSound() {
    release();
    if (!(SDL_WasInit(SDL_INIT_AUDIO) & SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &CSoundOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) return false;
    for (auto& b : buffers_) {
        b = Buffer{};
        // Silence until a table is copied: a channel started before that (sound off)
        // plays the centre line, not a click to the lowest level.
        std::memset(b.samples, 128, sizeof b.samples);
    }
    device_ = device;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void CSoundOutput::release() {
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
}

bool CSoundOutput::stopBuffer(int t) {
    Lock lock(device_);
    buffers_[t].playing = false;
    return true;
}

bool CSoundOutput::rewindBuffer(int t) {
    Lock lock(device_);
    buffers_[t].phase = 0;
    return true;
}

bool CSoundOutput::setBufferRate(int t, uint32_t samplesPerSecond) {
    if (samplesPerSecond < kMinRate || samplesPerSecond > kMaxRate) return false;
    Lock lock(device_);
    buffers_[t].rate = samplesPerSecond;
    return true;
}

bool CSoundOutput::playBuffer(int t) {
    Lock lock(device_);
    buffers_[t].playing = true;
    return true;
}

bool CSoundOutput::fillBuffer(int t, const uint8_t* samples) {
    Lock lock(device_);
    std::memcpy(buffers_[t].samples, samples, kTableSamples);
    return true;
}

void CSoundOutput::mix(int16_t* out, int frames) {
    for (int i = 0; i < frames; ++i) {
        int sum = 0;
        for (auto& b : buffers_) {
            if (!b.playing) continue;
            const uint32_t index = static_cast<uint32_t>(b.phase >> 32) % kTableSamples;
            // Unsigned 8-bit samples are centred on 128.
            sum += (b.samples[index] - 128) * 256;
            b.phase += (static_cast<uint64_t>(b.rate) << 32) / kOutputRate;
            b.phase %= static_cast<uint64_t>(kTableSamples) << 32;
        }
        out[i] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
    }
}

void CSoundOutput::callback(void* self, Uint8* stream, int length) {
    auto* output = static_cast<CSoundOutput*>(self);
    output->mix(reinterpret_cast<int16_t*>(stream), length / static_cast<int>(sizeof(int16_t)));
    // Muted, the buffers still move on, so a note resumes where it would be.
    if (output->muted_) std::memset(stream, 0, static_cast<size_t>(length));
}
