#include "font_configuration.h"

#if __has_include(<fontconfig/fontconfig.h>) && defined(VELTRAC_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#define VELTRAC_LOAD_FONTCONFIG 1
#endif

#include <future>
#include <mutex>
#include <system_error>

namespace veltrac {

namespace {

std::mutex& guard()
{
    static std::mutex m;
    return m;
}

// Waited for at exit too, should no window have asked for it.
std::future<void>& loading()
{
    static std::future<void> f;
    return f;
}

} // namespace

void start_loading_font_configuration()
{
#ifdef VELTRAC_LOAD_FONTCONFIG
    const std::lock_guard lock(guard());
    if (loading().valid())
        return;
    try {
        loading() = std::async(std::launch::async, [] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to spare: the first font use loads it, as without this.
    }
#endif
}

void wait_for_font_configuration()
{
    const std::lock_guard lock(guard());
    if (loading().valid())
        loading().wait();
}

} // namespace veltrac
