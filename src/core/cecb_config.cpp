#include "cecb_config.h"

// Placeholder until the catalogue lands: every lookup misses.
namespace veltrac {

const std::vector<CecbRow>& CECB_MAP_XML()
{
    static const std::vector<CecbRow> rows;
    return rows;
}
const CecbRow* find_cecb_row(const QString&, const QString&) { return nullptr; }
const CecbRow* find_cecb_row(SurfaceKind, const QString&) { return nullptr; }
QString thermal_bridge_type_value(ThermalBridgeType) { return {}; }
std::optional<ThermalBridgeType> thermal_bridge_type_from_value(const QString&) { return {}; }
const std::vector<ThermalBridgeInfo>& THERMAL_BRIDGE_MAP()
{
    static const std::vector<ThermalBridgeInfo> m;
    return m;
}
const ThermalBridgeInfo* find_thermal_bridge(const QString&) { return nullptr; }
QString next_cecb_code(const Project&, const QString& prefix) { return prefix + "-1"; }
bool apply_cecb(Surface&, bool, bool, QString*) { return false; }
std::optional<QString> default_xml_type_for(SurfaceKind) { return {}; }
QString get_cecb_label(const CecbRow& d, const QString&) { return d.ui_label; }
std::optional<QString> situation_from_xml_type(SurfaceKind, const QString&, const QString&) { return {}; }
std::optional<QString> situation_from_xml_type(const QString&, const QString&, const QString&) { return {}; }
QString get_thermal_bridge_label(const ThermalBridgeInfo& d, const QString&) { return d.french_label; }

} // namespace veltrac
