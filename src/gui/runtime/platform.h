#pragma once
// Windows services the window needs: DPI awareness and the task bar's application id. Every
// call ignores failures and does nothing on other systems.

namespace veltrac::platform {

// Identifier under which the task bar groups the program's windows; fixed across runs.
inline constexpr const wchar_t* APP_USER_MODEL_ID = L"Veltrac.Desktop.Envelope";

#ifdef _WIN32
// Per-monitor DPI awareness (level 2), falling back to system awareness.
void declare_per_monitor_dpi_awareness();
void declare_system_dpi_awareness();
void set_app_user_model_id(const wchar_t* id);
#else
inline void declare_per_monitor_dpi_awareness() {}
inline void declare_system_dpi_awareness() {}
inline void set_app_user_model_id(const wchar_t*) {}
#endif

} // namespace veltrac::platform
