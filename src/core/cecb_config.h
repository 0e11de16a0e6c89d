#pragma once
// The CECB element catalogue (constant data) and the rules around it: code numbering, default
// class and values of a type, the type a kind starts with, and labels in a language.

#include "models.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace veltrac {

struct CecbRow {
    QString kind;     // stored value of the SurfaceKind
    QString xml_type; // second half of the key
    QString ui_label; // French fallback label
    QString label_key;
    std::optional<QString> cecb_class;
    QString prefix;
    std::optional<double> u;
    std::optional<double> b;
    QString color; // "#RRGGBB"
    std::optional<int> investment_costs;
    std::optional<QString> costs_calculation_base;
    std::optional<int> life_span;
    std::optional<QString> value_preservation;
    std::optional<bool> export_type;
    std::optional<QString> default_xml_type;
    QStringList allowed_xml_types;
};

// The 34 rows, in their significant order.
const std::vector<CecbRow>& CECB_MAP_XML();
// The row keyed (kind text, xml type), or nullptr.
const CecbRow* find_cecb_row(const QString& kind, const QString& xml_type);
const CecbRow* find_cecb_row(SurfaceKind kind, const QString& xml_type);

enum class ThermalBridgeType {
    CeilingOrWall, BuildingBase, Balcony, WindowStop, FloorCellar,
    RoofOrFacade, Shade, RoofEdge, InnerToExteriorWall, CustomType
};
QString thermal_bridge_type_value(ThermalBridgeType type);
std::optional<ThermalBridgeType> thermal_bridge_type_from_value(const QString& value);

struct ThermalBridgeInfo {
    ThermalBridgeType type;
    QString label_key;
    QString french_label;
    double psi;
};
// The ten bridge types in order.
const std::vector<ThermalBridgeInfo>& THERMAL_BRIDGE_MAP();
const ThermalBridgeInfo* find_thermal_bridge(const QString& type_value);

// Next free code "<prefix>-<n>", filling gaps, counting family codes only.
QString next_cecb_code(const Project& project, const QString& prefix,
                       const QStringList& reserved = {});

// Class and default values from the element's row. A missing row is a programming error:
// returns false, sets *error to "CECB_MAP_XML manquant pour <key>" and changes nothing.
bool apply_cecb(Surface& surface, bool force_b = false, bool force_u = false,
                QString* error = nullptr);

std::optional<QString> default_xml_type_for(SurfaceKind kind);

QString get_cecb_label(const CecbRow& data, const QString& lang);
// Label of the row keyed (kind, xml_type); no value when the row is missing.
std::optional<QString> situation_from_xml_type(SurfaceKind kind, const QString& xml_type,
                                               const QString& lang = QStringLiteral("fr"));
std::optional<QString> situation_from_xml_type(const QString& kind, const QString& xml_type,
                                               const QString& lang = QStringLiteral("fr"));
QString get_thermal_bridge_label(const ThermalBridgeInfo& data, const QString& lang);

} // namespace veltrac
