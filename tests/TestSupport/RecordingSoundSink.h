#pragma once
// A video sound sink that plays nothing and remembers everything it was told, for tests of the video players.
// What it records lives in a shared record, so the test can read it after the player has dropped the sink.

#include "Platform/Video/VideoSound.h"

#include <memory>
#include <vector>

struct SoundRecord {
    int sinksMade = 0;       ///< how many sinks the factory made
    int opens = 0;
    int sampleRate = 0;      ///< of the last Open
    bool openSucceeds = true; ///< what Open answers (false acts out a machine without an audio device)
    std::vector<float> gains; ///< every SetGain, in order
    std::vector<int16_t> samples; ///< everything queued, interleaved stereo
    int plays = 0, stops = 0;
    bool playing = false;
};

class RecordingSoundSink : public VideoSoundSink {
public:
    explicit RecordingSoundSink(std::shared_ptr<SoundRecord> record) : m_record(std::move(record)) {}

    bool Open(int sampleRate) override
    {
        ++m_record->opens;
        m_record->sampleRate = sampleRate;
        return m_record->openSucceeds;
    }
    void SetGain(float gain) override { m_record->gains.push_back(gain); }
    void Queue(const int16_t* samples, size_t frames) override
    {
        m_record->samples.insert(m_record->samples.end(), samples, samples + 2 * frames);
    }
    void Play() override
    {
        ++m_record->plays;
        m_record->playing = true;
    }
    void Stop() override
    {
        ++m_record->stops;
        m_record->playing = false;
    }

private:
    std::shared_ptr<SoundRecord> m_record;
};

/// Installs a factory of recording sinks for its lifetime and restores the real one afterwards.
class RecordingSoundFactory {
public:
    RecordingSoundFactory() : m_record(std::make_shared<SoundRecord>())
    {
        SetVideoSoundFactory([record = m_record] {
            ++record->sinksMade;
            return std::make_unique<RecordingSoundSink>(record);
        });
    }
    ~RecordingSoundFactory() { SetVideoSoundFactory({}); }
    RecordingSoundFactory(const RecordingSoundFactory&) = delete;
    RecordingSoundFactory& operator=(const RecordingSoundFactory&) = delete;

    SoundRecord& Record() { return *m_record; }

private:
    std::shared_ptr<SoundRecord> m_record;
};
