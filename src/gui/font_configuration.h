#pragma once
// Loading the system's font configuration is the largest single cost of a start (fontconfig
// reads its configuration files and the caches of every font folder). It needs neither the
// application object nor a window, so it runs on a worker while those are made. The first use
// of a font must wait for it: fontconfig would otherwise load a configuration of its own at
// the same time and throw one of the two away.

namespace veltrac {

// Starts loading on a worker; does nothing where fonts come from the system itself, or when
// already started.
void start_loading_font_configuration();
// Returns once the loading started above has ended (at once when none was started).
void wait_for_font_configuration();

} // namespace veltrac
