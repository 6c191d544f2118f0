// The tests' sound capture (see sound_capture.hpp). The build names the
// settings file's place in BRANTIVO_SOUND_CAPTURE_SETTINGS.
#include "sound_capture.hpp"

#include <cstdlib>

std::string sound_capture_settings()
{
    return BRANTIVO_SOUND_CAPTURE_SETTINGS;
}

std::vector<std::string> sound_capture_environment(const std::string& capture, const std::string& settings)
{
    return {"ALSOFT_CONF=" + settings, "ALSOFT_DRIVERS=wave", "BRANTIVO_SOUND_CAPTURE=" + capture};
}

void capture_sound_to(const std::string& capture)
{
    for (const std::string& setting : sound_capture_environment(capture)) {
        const std::size_t equals = setting.find('=');
        setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
}
