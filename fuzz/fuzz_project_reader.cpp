// Feeds arbitrary bytes to the project reader. Whatever it accepts must write and read back to
// the same document, so the reader and the writer agree on every input the fuzzer finds. The
// readers of the start-up files (user settings, recovery copies) share the JSON entry point and
// get the same bytes: they refuse with a reason or read, never crash.

#include "recovery.h"
#include "serialization.h"
#include "user_settings.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace veltrac;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString why;
    if (!settings_from_json(bytes, &why) && why.isEmpty())
        std::abort();
    why.clear();
    if (!recovery_project_from_json(bytes, &why) && why.isEmpty())
        std::abort();
    QString error;
    const auto project = project_from_json(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &error);
    if (!project) {
        if (error.isEmpty())
            std::abort(); // a refusal always says why
        return 0;
    }
    const QByteArray written = project_to_json(*project);
    const auto again = project_from_json(written, &error);
    if (!again || project_to_json(*again) != written)
        std::abort();
    return 0;
}
