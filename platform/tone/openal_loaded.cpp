// OpenAL Soft loaded on demand: libopenal.so.1 and the libraries it needs
// (ALSA, sndio) would cost the program's start, before the clipboard work, a
// few milliseconds of mapping and relocation; the sound thread loads them
// after that work instead.
#include "openal.hpp"

#include "tone.hpp"

#include "runtime/loaded_symbol.hpp"

#include <cstdlib>
#include <dlfcn.h>

namespace {

// ALSA's error handler type, declared here so that building needs no ALSA
// headers; snd_lib_error_set_handler takes it.
using alsa_error_handler = void (*)(const char* file, int line, const char* function, int error,
                                    const char* format, ...);

void discard_alsa_message(const char*, int, const char*, int, const char*, ...) {}

// On a machine without a sound card ALSA prints a line for every device that
// OpenAL Soft tries. Brantivo plays without sound then, which is not worth a
// complaint; ALSA is loaded here, before OpenAL Soft loads it, so that the one
// handler covers every use it makes of the library.
void silence_alsa()
{
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr)
        return;
    if (auto set_handler = reinterpret_cast<int (*)(alsa_error_handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
        set_handler(discard_alsa_message);
}

} // namespace

void quiet_sound_libraries()
{
    // OpenAL Soft takes its log level from the environment alone, when it is
    // first used. Its errors without a sound device say nothing a user can act
    // on; a user who sets a level gets it. Set here, while the process has one
    // thread, since setenv must not race another thread's getenv.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
}

const openal_calls* load_openal()
{
    static openal_calls calls;
    silence_alsa();
    // The name of the library the build was made against
    // (CMakeLists.txt beside this file).
    void* library = dlopen(BRANTIVO_OPENAL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    const bool complete = find_symbol(library, calls.alcOpenDevice, "alcOpenDevice")
        && find_symbol(library, calls.alcCloseDevice, "alcCloseDevice")
        && find_symbol(library, calls.alcCreateContext, "alcCreateContext")
        && find_symbol(library, calls.alcMakeContextCurrent, "alcMakeContextCurrent")
        && find_symbol(library, calls.alcDestroyContext, "alcDestroyContext")
        && find_symbol(library, calls.alGetError, "alGetError")
        && find_symbol(library, calls.alGenSources, "alGenSources")
        && find_symbol(library, calls.alDeleteSources, "alDeleteSources")
        && find_symbol(library, calls.alGenBuffers, "alGenBuffers")
        && find_symbol(library, calls.alDeleteBuffers, "alDeleteBuffers")
        && find_symbol(library, calls.alBufferData, "alBufferData")
        && find_symbol(library, calls.alSourceQueueBuffers, "alSourceQueueBuffers")
        && find_symbol(library, calls.alSourceUnqueueBuffers, "alSourceUnqueueBuffers")
        && find_symbol(library, calls.alGetSourcei, "alGetSourcei")
        && find_symbol(library, calls.alSourcePlay, "alSourcePlay");
    return complete ? &calls : nullptr;
}
