// OpenAL Soft linked into the program, as the Windows build has it: the
// program is one file that needs nothing but Windows.
#include "openal.hpp"

#include "tone.hpp"

void quiet_sound_libraries()
{
    // A Windows desktop program has no console for the library's log to reach.
}

const openal_calls* load_openal()
{
    static const openal_calls calls{
        alcOpenDevice,          alcCloseDevice,       alcCreateContext,       alcMakeContextCurrent,
        alcDestroyContext,      alGetError,           alGenSources,           alDeleteSources,
        alGenBuffers,           alDeleteBuffers,      alBufferData,           alSourceQueueBuffers,
        alSourceUnqueueBuffers, alGetSourcei,         alSourcePlay,
    };
    return &calls;
}
