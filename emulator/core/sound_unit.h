// The sound unit as the emulator plays it: six looping 32-sample tables started by a
// channel's frequency write and stopped by a countdown of emulation batches. Envelopes,
// stereo, noise, sweep and modulation are not played.
#pragma once

#include <cstdint>

#include "core/bus.h"

// The note rules over six host buffers; the host side supplies the buffer primitives.
class SoundUnit : public SoundNotifications {
  public:
    SoundUnit();

    // Stops buffer t and replaces its samples; false when the buffer is missing or refuses.
    bool writeTable(int t, const uint8_t* samples);
    // Plays table t looping at 4 x f samples per second for 16 x v + 1 ticks.
    bool startChannel(int t, uint32_t f, int v);
    void soundTick() override;
    void silenceAll() override;
    int32_t countdown(int t) const { return countdowns_[t]; }

    bool saveTables(SoundTableState out[kSoundTables]) const override;
    // Refills every buffer, sets its rate and plays the tables whose countdown runs.
    void restoreTables(const SoundTableState in[kSoundTables]) override;

    void uploadTable(int table, const uint8_t* samples) override { writeTable(table, samples); }
    void startChannel(int, uint8_t tableSelect, uint16_t frequency, uint8_t level) override {
        startChannel(tableSelect, frequency, level);
    }

  protected:
    virtual bool hasBuffer(int t) const = 0;
    virtual bool stopBuffer(int t) = 0;
    virtual bool rewindBuffer(int t) = 0;
    virtual bool setBufferRate(int t, uint32_t samplesPerSecond) = 0;
    virtual bool playBuffer(int t) = 0; // looping
    virtual bool fillBuffer(int t, const uint8_t* samples) = 0;

  private:
    int32_t countdowns_[kSoundTables];
    uint32_t rates_[kSoundTables] = {};
    uint8_t samples_[kSoundTables][kTableSamples] = {};
};
