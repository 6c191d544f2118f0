#pragma once

// The OpenAL calls the tone stream makes, in one table, so that each system
// can get at the library in its own way: Linux loads it on the sound thread
// (openal_loaded.cpp), which keeps it and its own libraries out of the
// program's start; Windows links it into the program (openal_linked.cpp).

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx.h>

struct openal_calls {
    LPALCOPENDEVICE alcOpenDevice;
    LPALCCLOSEDEVICE alcCloseDevice;
    LPALCCREATECONTEXT alcCreateContext;
    LPALCMAKECONTEXTCURRENT alcMakeContextCurrent;
    LPALCDESTROYCONTEXT alcDestroyContext;
    LPALGETERROR alGetError;
    LPALGENSOURCES alGenSources;
    LPALDELETESOURCES alDeleteSources;
    LPALGENBUFFERS alGenBuffers;
    LPALDELETEBUFFERS alDeleteBuffers;
    LPALBUFFERDATA alBufferData;
    LPALSOURCEQUEUEBUFFERS alSourceQueueBuffers;
    LPALSOURCEUNQUEUEBUFFERS alSourceUnqueueBuffers;
    LPALGETSOURCEI alGetSourcei;
    LPALSOURCEPLAY alSourcePlay;
};

// The library's calls, or nullptr when it is not there. Called from the sound
// thread only.
const openal_calls* load_openal();
