#pragma once
// The music task as the engine reaches it: one instance, stored in its global while it lives, that plays a file
// of the music folder. The audio subsystem provides the player behind this interface.

#include "Core/Object.h"

#include <string>

class CPMusic : public IPRunnable {
public:
    /// Stores itself as the music task.
    CPMusic();
    ~CPMusic() override;
    CPMusic(const CPMusic&) = delete;
    CPMusic& operator=(const CPMusic&) = delete;

    /// Plays "Data\Music\" + `name` at the music volume, from the start, looping when `loop` is set.
    virtual void Play(const std::string& name, bool loop) = 0;

    std::string TypeName() const override { return "CPMusic"; }
};

/// The music task, or null while none exists.
CPMusic* GetMusic();
