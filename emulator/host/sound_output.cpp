#include "host/sound_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "korrin/korrin.h"

namespace {

// Sound unit rate rounded for SDL's stream, which takes whole hertz: 41,667 for 41,666.67
// is 8 parts in a million, far below what an ear or the pitch tests notice.
constexpr int kSourceRate = static_cast<int>(korrin::kSoundSampleRate + 0.5);
// Latency: what the stream's resampler holds back (about 12 ms), the queue and the
// device's block (about 11 ms) stay within 60 ms.
constexpr std::chrono::milliseconds kMaxQueued{36};
// Playing starts with the second frame queued, so a frame arriving a little late still
// finds sound left. At most kMaxQueued less a frame, so a queue filling up always has
// room for the next frame.
constexpr std::chrono::milliseconds kRefill{16};

} // namespace

CSoundOutput::~CSoundOutput() {
    release();
}

bool CSoundOutput::initSound() {
    release();
    if (!(SDL_WasInit(SDL_INIT_AUDIO) & SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec want{};
    want.freq = kPreferredRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kDeviceFrames;
    want.callback = &CSoundOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) return false;
    SDL_AudioStream* stream =
        SDL_NewAudioStream(AUDIO_S16SYS, 2, kSourceRate, AUDIO_S16SYS, 2, have.freq);
    if (!stream) {
        SDL_CloseAudioDevice(device);
        return false;
    }
    rate_ = have.freq;
    maxQueued_ = framesFor(kMaxQueued);
    refill_ = framesFor(kRefill);
    capacity_ = 1;
    while (capacity_ < maxQueued_ + static_cast<size_t>(rate_) / 20)
        capacity_ <<= 1;
    ring_.assign(capacity_ * 2, 0);
    written_ = 0;
    read_ = 0;
    playing_ = false;
    draining_ = false;
    stream_ = stream;
    device_ = device;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void CSoundOutput::release() {
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (stream_) SDL_FreeAudioStream(stream_);
    stream_ = nullptr;
}

size_t CSoundOutput::queuedFrames() const {
    return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
}

void CSoundOutput::play(std::span<const int16_t> frame) {
    if (!device_ || muted_ || frame.empty()) return;
    if (SDL_AudioStreamPut(stream_, frame.data(), static_cast<int>(frame.size_bytes())) != 0)
        return;
    const int available = SDL_AudioStreamAvailable(stream_);
    converted_.resize(static_cast<size_t>(available) / sizeof(int16_t));
    const int got = SDL_AudioStreamGet(stream_, converted_.data(), available);
    if (got <= 0) return;
    const size_t frames = static_cast<size_t>(got) / (2 * sizeof(int16_t));
    size_t w = written_.load(std::memory_order_relaxed);
    const size_t room = maxQueued_ - std::min(maxQueued_, queuedFrames());
    // Past the latency limit the newest sound is dropped: the device is behind.
    const size_t n = std::min(frames, room);
    for (size_t i = 0; i < n; ++i, ++w) {
        const size_t at = (w & (capacity_ - 1)) * 2;
        ring_[at] = converted_[2 * i];
        ring_[at + 1] = converted_[2 * i + 1];
    }
    written_.store(w, std::memory_order_release);
}

void CSoundOutput::mix(int16_t* out, int frames) {
    const size_t want = static_cast<size_t>(frames);
    size_t queued = queuedFrames();
    if (!playing_ && (queued >= refill_ || (draining_ && queued > 0))) playing_ = true;
    size_t n = 0;
    if (playing_) {
        n = std::min(want, queued);
        size_t r = read_.load(std::memory_order_relaxed);
        for (size_t i = 0; i < n; ++i, ++r) {
            const size_t at = (r & (capacity_ - 1)) * 2;
            out[2 * i] = ring_[at];
            out[2 * i + 1] = ring_[at + 1];
        }
        read_.store(r, std::memory_order_release);
        if (n < want) playing_ = false; // ran dry: fill up again before playing on
    }
    std::memset(out + 2 * n, 0, (want - n) * 2 * sizeof(int16_t));
    // Silence from an empty queue changes nothing a waiter looks at.
    if (n == 0) return;
    { std::lock_guard<std::mutex> lock(waitMutex_); }
    played_.notify_all();
}

void CSoundOutput::callback(void* self, Uint8* stream, int length) {
    auto* output = static_cast<CSoundOutput*>(self);
    output->mix(reinterpret_cast<int16_t*>(stream), length / static_cast<int>(2 * sizeof(int16_t)));
}

void CSoundOutput::clearQueue() {
    if (!device_) return;
    SDL_LockAudioDevice(device_);
    read_.store(written_.load());
    playing_ = false;
    draining_ = false;
    SDL_UnlockAudioDevice(device_);
    SDL_AudioStreamClear(stream_);
}

void CSoundOutput::setMuted(bool muted) {
    muted_ = muted;
    if (muted) clearQueue();
}

void CSoundOutput::silenceAll() {
    clearQueue();
}

bool CSoundOutput::waitForRoom(std::chrono::milliseconds amount,
                               std::chrono::milliseconds timeout) {
    const size_t needed = framesFor(amount);
    std::unique_lock<std::mutex> lock(waitMutex_);
    return played_.wait_for(lock, timeout,
                            [&] { return !device_ || queuedFrames() + needed <= maxQueued_; });
}

bool CSoundOutput::drain(std::chrono::milliseconds timeout) {
    draining_ = true;
    std::unique_lock<std::mutex> lock(waitMutex_);
    return played_.wait_for(lock, timeout, [&] { return !device_ || queuedFrames() == 0; });
}
