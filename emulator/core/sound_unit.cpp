#include "core/sound_unit.h"

#include <cstring>

SoundUnit::SoundUnit() {
    for (auto& c : countdowns_)
        c = -1;
}

bool SoundUnit::writeTable(int t, const uint8_t* samples) {
    if (t < 0 || t >= kSoundTables || !hasBuffer(t)) return false;
    if (!stopBuffer(t)) return false;
    std::memcpy(samples_[t], samples, kTableSamples);
    return fillBuffer(t, samples);
}

bool SoundUnit::startChannel(int t, uint32_t f, int v) {
    if (t < 0 || t >= kSoundTables || !hasBuffer(t)) return false;
    // A playing table ignores further starts until its countdown runs out.
    if (v == 0 || f == 0 || countdowns_[t] != -1) return false;
    if (!stopBuffer(t) || !rewindBuffer(t) || !setBufferRate(t, 4 * f) || !playBuffer(t))
        return false;
    countdowns_[t] = 16 * v;
    rates_[t] = 4 * f;
    return true;
}

bool SoundUnit::saveTables(SoundTableState out[kSoundTables]) const {
    for (int t = 0; t < kSoundTables; ++t) {
        out[t].countdown = countdowns_[t];
        out[t].rate = rates_[t];
        std::memcpy(out[t].samples, samples_[t], kTableSamples);
    }
    return true;
}

void SoundUnit::restoreTables(const SoundTableState in[kSoundTables]) {
    for (int t = 0; t < kSoundTables; ++t) {
        countdowns_[t] = in[t].countdown;
        rates_[t] = in[t].rate;
        std::memcpy(samples_[t], in[t].samples, kTableSamples);
        if (!hasBuffer(t)) continue;
        stopBuffer(t);
        fillBuffer(t, samples_[t]);
        if (countdowns_[t] >= 0 && rates_[t] != 0 && rewindBuffer(t) && setBufferRate(t, rates_[t]))
            playBuffer(t);
    }
}

void SoundUnit::soundTick() {
    for (int t = 0; t < kSoundTables; ++t) {
        if (countdowns_[t] > 0) {
            --countdowns_[t];
        } else if (countdowns_[t] == 0) {
            if (hasBuffer(t)) stopBuffer(t);
            countdowns_[t] = -1;
        }
    }
}

void SoundUnit::silenceAll() {
    for (int t = 0; t < kSoundTables; ++t) {
        countdowns_[t] = -1;
        if (hasBuffer(t)) stopBuffer(t);
    }
}
