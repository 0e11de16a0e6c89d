#pragma once
// The project file: the record form of a project (a JSON document) and its conversion to and
// from the model, plus reading and writing the file.
//
// Readers never half-apply: they return a complete Project or no value and an error that says
// what is wrong and where ("element 3 has no \"kind\""). Element, plan and dimension numbers in
// messages count from 1 in file order.

#include "models.h"

#include <QByteArray>
#include <QString>

#include <rapidjson/document.h>

#include <optional>
#include <vector>

namespace veltrac {

inline constexpr int FILE_VERSION = 2;

using JsonAllocator = rapidjson::Document::AllocatorType;

// The record of a whole project. The plans' Base64 texts are not copied into the document: its
// string values point into the plans' buffers, and `texts` holds a reference to each of those
// buffers so the record stays valid when the project changes or goes away.
struct ProjectRecord {
    rapidjson::Document doc;
    std::vector<QByteArray> texts;
};

ProjectRecord project_to_dict(const Project& project);
// Builds a new project from a record; the record is not changed.
std::optional<Project> dict_to_project(const rapidjson::Value& d, QString* error);

// The rules every project rebuilt from a record follows: plans first in the order of
// `plan_order` (an id named twice keeps its first place), then the others; the project's
// plan_order becomes the ids of `plan_order` that name a plan, or all plan ids when none does;
// parent links to missing elements, and the link that closes a parent cycle, are removed.
void apply_record_rules(Project& project, const QStringList& plan_order);

// Per-part conversions. plan_to_dict refers to the plan's Base64 texts without copying them:
// keep the plan (or a copy of its QByteArrays) alive while the value is in use. The readers name
// the record in their messages by `where` ("element 3", "plan 2").
rapidjson::Value plan_to_dict(const Plan& plan, JsonAllocator& alloc);
rapidjson::Value surface_to_dict(const Surface& surface, JsonAllocator& alloc);
rapidjson::Value geometry_to_dict(const Geometry& geometry, JsonAllocator& alloc);
rapidjson::Value dimension_to_dict(const Dimension& dimension, JsonAllocator& alloc);
// A plan record is refused when its scale is not a positive number, its "rotation_deg" is not a
// quarter turn (0, 90, 180, 270) or its "pdf_page" is negative; a "zoom" of 0 or less reads as
// 1.0. A project is refused when two plan records carry the same id, and a geometry record when
// its "type" is neither "polygon" nor "polyline".
std::optional<Plan> dict_to_plan(const rapidjson::Value& d, QString* error,
                                 const QString& where = QStringLiteral("plan"));
std::optional<Surface> dict_to_surface(const rapidjson::Value& d, QString* error,
                                       const QString& where = QStringLiteral("element"));
std::optional<Geometry> dict_to_geometry(const rapidjson::Value& d, QString* error,
                                         const QString& where = QStringLiteral("geometry"));
std::optional<Dimension> dict_to_dimension(const rapidjson::Value& d, QString* error,
                                           const QString& where = QStringLiteral("dimension"));

// The document text of a record or a project: 2-space indent, keys in record order, non-ASCII
// kept, shortest round-trip reals, no trailing newline.
QByteArray record_to_json(const rapidjson::Value& record);
QByteArray project_to_json(const Project& project);

// Parses a document and builds the project. Taking the bytes by value lets a caller move its
// buffer in, which is then parsed in place without a copy.
std::optional<Project> project_from_json(QByteArray bytes, QString* error);

// Writes the project file atomically: after a failure the previous file is as it was.
bool save_project_to_json(const Project& project, const QString& path, QString* error);
// Reads a project file; the error gives the reason, not the path.
std::optional<Project> load_project_from_json(const QString& path, QString* error);

// Largest plan file embedded from a path.
inline constexpr qint64 MAX_EMBEDDED_PLAN_FILE_BYTES = qint64(200) * 1024 * 1024;

// Whether the first bytes of a file are those of a file with this extension (the raster
// formats, PDF, DXF); false for any other extension.
bool content_matches_suffix(const QByteArray& head, const QString& suffix);

// A plan that keeps its path because its file was not embedded.
struct PlanFileLeftOut {
    QString plan_id;
    QString path;   // absolute
    QString reason; // English, for the error output and the warning box
};

// Embeds the background files of plans that name one by path (older project files): every plan
// without image_data and with a non-empty filepath gets the file's bytes in Base64, as dxf_data
// for a ".dxf" file and as image_data otherwise, and loses its filepath. A relative path is taken
// relative to `project_file_dir`. Only a regular file (after following links) with the extension
// of a plan file, at most MAX_EMBEDDED_PLAN_FILE_BYTES, whose content starts as that extension
// says, is taken; any other plan keeps its path and is returned with the reason.
std::vector<PlanFileLeftOut> embed_plan_backgrounds(Project& project,
                                                    const QString& project_file_dir);

} // namespace veltrac
