// Feeds arbitrary bytes to the update manifest reader. An accepted manifest has a version that
// compares equal to itself and an installer address the downloader may use.

#include "update_check.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace veltrac;
    QString error;
    const auto manifest = parse_update_manifest(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &error);
    if (!manifest) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    if (!is_allowed_update_url(manifest->url))
        std::abort();
    const auto self = compare_versions(manifest->version, manifest->version);
    if (self && *self != 0)
        std::abort();
    const auto a = compare_versions(manifest->version, QStringLiteral("1.0.9"));
    const auto b = compare_versions(QStringLiteral("1.0.9"), manifest->version);
    if (a.has_value() != b.has_value() || (a && *a != -*b))
        std::abort();
    return 0;
}
