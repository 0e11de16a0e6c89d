// Windows implementation of runtime/platform.h; empty elsewhere.
#ifdef _WIN32

#include "platform.h"

#include <windows.h>

namespace veltrac::platform {

namespace {
// Looks a function up at run time so that older Windows versions without it still start.
template <typename Fn>
Fn find_function(const wchar_t* module, const char* name)
{
    HMODULE lib = LoadLibraryW(module);
    if (!lib)
        return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
}
} // namespace

void declare_per_monitor_dpi_awareness()
{
    using SetAwareness = HRESULT(WINAPI*)(int);
    if (auto fn = find_function<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness")) {
        if (SUCCEEDED(fn(2)))
            return;
    }
    declare_system_dpi_awareness();
}

void declare_system_dpi_awareness()
{
    using SetAware = BOOL(WINAPI*)();
    if (auto fn = find_function<SetAware>(L"user32.dll", "SetProcessDPIAware"))
        fn();
}

void set_app_user_model_id(const wchar_t* id)
{
    using SetId = HRESULT(WINAPI*)(PCWSTR);
    if (auto fn = find_function<SetId>(L"shell32.dll", "SetCurrentProcessExplicitAppUserModelID"))
        fn(id);
}

} // namespace veltrac::platform

#endif
