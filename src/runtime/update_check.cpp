/*
 * Looks for a newer version at most once a day and, if the user agrees, downloads, verifies and
 * starts its installer. UpdateChecker is a chain of callbacks: manifest, question, download,
 * verdict, start, with each step either calling the next or ending in the caller's done. The
 * download folder, its file and the busy flag are members because they must outlive the call that
 * began a transfer. Failures before the question end quietly, while those after it go through
 * _fail, which cleans up and shows a message. The free functions hold the rules for versions,
 * addresses and the daily flag.
 */
#include "update_check.h"

#include "config.h"
#include "i18n.h"
#include "json_util.h"
#include "user_settings.h"
#include "utils_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace veltrac {

namespace {

struct ParsedVersion {
    std::vector<qint64> numbers;
    QString prerelease; // empty for a release
};

// Reads "v1.4.0-rc1+b5" as the numbers 1, 4, 0 and the pre-release "rc1". The part after "+" is
// cut first, so a dash inside it is not mistaken for the start of a pre-release: "1.0+a-b" is the
// plain release 1.0.
std::optional<ParsedVersion> parse_version(QString text)
{
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('v')) || text.startsWith(QLatin1Char('V')))
        text.remove(0, 1);
    const qsizetype plus = text.indexOf(QLatin1Char('+'));
    if (plus >= 0)
        text.truncate(plus);
    ParsedVersion v;
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    if (dash >= 0) {
        v.prerelease = text.mid(dash + 1);
        text.truncate(dash);
        // A dash with nothing after it, as in "1.2-", is an unreadable version, not a release.
        if (v.prerelease.isEmpty())
            return std::nullopt;
    }
    // At most nine digits per number keeps the conversion below from overflowing.
    static const QRegularExpression numbers(QStringLiteral("^\\d{1,9}(\\.\\d{1,9})*$"));
    if (!numbers.match(text).hasMatch())
        return std::nullopt;
    for (const QString& part : text.split(QLatin1Char('.')))
        v.numbers.push_back(part.toLongLong());
    return v;
}

} // namespace

// Returns -1, 0 or 1, or no value when either text is unreadable. Numbers are compared as numbers,
// so 1.10 is newer than 1.9.
std::optional<int> compare_versions(const QString& a, const QString& b)
{
    const auto va = parse_version(a);
    const auto vb = parse_version(b);
    if (!va || !vb)
        return std::nullopt;
    const std::size_t n = std::max(va->numbers.size(), vb->numbers.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The shorter version is filled up with zeros, which makes 1.2 equal to 1.2.0.
        const qint64 x = i < va->numbers.size() ? va->numbers[i] : 0;
        const qint64 y = i < vb->numbers.size() ? vb->numbers[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    // Same numbers: a release is newer than any of its pre-releases.
    if (va->prerelease.isEmpty() != vb->prerelease.isEmpty())
        return va->prerelease.isEmpty() ? 1 : -1;
    // Two pre-releases are ordered as text ("beta" before "rc1"). The result is reduced to its
    // sign because QString::compare may return other values.
    const int c = QString::compare(va->prerelease, vb->prerelease);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool is_allowed_update_url(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    // A host that is not a numeric address gives a null QHostAddress, which equals neither
    // loopback address.
    const QHostAddress address(host);
    return address == QHostAddress(QHostAddress::LocalHost)
        || address == QHostAddress(QHostAddress::LocalHostIPv6);
}

std::optional<UpdateManifest> parse_update_manifest(const QByteArray& body, const QString& lang,
                                                    QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    rapidjson::Document doc;
    QString why;
    if (!parse_json(body, doc, &why))
        return fail(why);
    if (!doc.IsObject())
        return fail(tr(lang, QStringLiteral("update_manifest_not_object")));
    UpdateManifest m;
    // Both keys are checked for being text before they are read, so the message can name the one
    // that is missing or of another type.
    for (const char* key : {"version", "url"}) {
        auto it = doc.FindMember(key);
        if (it == doc.MemberEnd() || !it->value.IsString())
            return fail(tr(lang, QStringLiteral("update_manifest_key_not_text"),
                           {{QStringLiteral("key"), QString::fromLatin1(key)}}));
    }
    m.version = json_string_member(doc, "version");
    // Comparing the version with itself yields a value exactly when it can be parsed, so this
    // serves as the syntax test.
    if (!compare_versions(m.version, m.version))
        return fail(tr(lang, QStringLiteral("update_manifest_version_unreadable"),
                       {{QStringLiteral("version"), m.version}}));
    // Notes are optional: a missing or null entry leaves them empty, but any other non-text value
    // refuses the whole manifest.
    auto notes = doc.FindMember("notes");
    if (notes != doc.MemberEnd() && !notes->value.IsNull()) {
        if (!notes->value.IsString())
            return fail(tr(lang, QStringLiteral("update_manifest_notes_not_text")));
        m.notes = json_string_member(doc, "notes");
    }
    // In strict mode a malformed address becomes an invalid QUrl, which the next test refuses. The
    // message quotes the raw text, since the parsed address may then be empty.
    m.url = QUrl(json_string_member(doc, "url"), QUrl::StrictMode);
    if (!is_allowed_update_url(m.url))
        return fail(tr(lang, QStringLiteral("update_address_refused"),
                       {{QStringLiteral("url"), json_string_member(doc, "url")}}));
    return m;
}

// Reports no errors: a missing or malformed file gives the default configuration, and callers
// recognise an unconfigured program by its empty manifest_url.
UpdateConfig read_update_config(const QString& app_json_path)
{
    UpdateConfig c;
    QFile f(app_json_path);
    if (!f.open(QIODevice::ReadOnly))
        return c;
    rapidjson::Document doc;
    if (!parse_json(f.readAll(), doc, nullptr) || !doc.IsObject())
        return c;
    const QString url = json_string_member(doc, "update_url");
    if (!url.isEmpty())
        c.manifest_url = QUrl(url, QUrl::StrictMode);
    c.public_key_pem = json_string_member(doc, "update_public_key").toUtf8();
    c.publisher = json_string_member(doc, "update_publisher");
    return c;
}

QString update_flag_path()
{
    return QFileInfo(settings_file_path()).dir().filePath(QStringLiteral("update_check.json"));
}

// True only for exactly the given day. A missing or unparseable flag counts as not checked, so
// damage to the file leads to another check, not to none.
bool flag_holds_date(const QString& flag_path, const QDate& day)
{
    // Read at start-up beside the settings: a pipe or a huge file in its place must not block.
    const std::optional<QByteArray> bytes = read_bounded_file(flag_path, 4096, nullptr);
    rapidjson::Document doc;
    if (!bytes || !parse_json(*bytes, doc, nullptr) || !doc.IsObject())
        return false;
    return json_string_member(doc, "last") == day.toString(Qt::ISODate);
}

bool write_update_flag(const QString& flag_path, const QDate& day, const QString& lang,
                       QString* error)
{
    const QString folder = QFileInfo(flag_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = tr(lang, QStringLiteral("update_folder_not_created"),
                        {{QStringLiteral("folder"), folder}});
        return false;
    }
    rapidjson::Document doc(rapidjson::kObjectType);
    const QByteArray date = day.toString(Qt::ISODate).toUtf8();
    // Passing the allocator makes the value copy the characters, so the document does not depend
    // on the date buffer.
    doc.AddMember("last", rapidjson::Value(date.constData(), rapidjson::SizeType(date.size()),
                                           doc.GetAllocator()),
                  doc.GetAllocator());
    return write_file_atomically(flag_path, to_pretty_json(doc), error);
}

QString update_question_text(const QString& lang, const QString& version, const QString& notes)
{
    return tr(lang, QStringLiteral("update_available"), {{QStringLiteral("version"), version}})
        + QStringLiteral("\n\n") + notes + QStringLiteral("\n\n")
        + tr(lang, QStringLiteral("update_install"));
}

QString update_error_text(const QString& lang, const QString& error)
{
    return tr(lang, QStringLiteral("update_error")) + QLatin1Char('\n') + error;
}

QString update_file_error_text(const QString& lang, const QString& path, const QString& error)
{
    return tr(lang, QStringLiteral("update_file_error"),
              {{QStringLiteral("path"), path}, {QStringLiteral("error"), error}});
}

QString installer_file_name()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("Veltrac_Setup.exe");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("Veltrac_Setup.pkg");
#else
    return QStringLiteral("Veltrac_Setup.run");
#endif
}

// The services are used through pointers that the checker does not own. They must outlive it, as
// its destructor still calls the http service.
UpdateChecker::UpdateChecker(UpdateConfig config, QString running_version, QString lang,
                             UpdateServices services, UpdateUi ui)
    : config_(std::move(config))
    , running_version_(std::move(running_version))
    , lang_(std::move(lang))
    , services_(std::move(services))
    , ui_(std::move(ui))
{
}

UpdateChecker::~UpdateChecker()
{
    // Ended during a transfer (the window closed): the reply goes now; the partial download
    // goes with its folder.
    if (busy_ && services_.http)
        services_.http->abort_all();
}

// Wraps a callback so that it does nothing once the checker is gone. The wrapper holds only a weak
// reference to alive_, which expires with the object, so the captured this is not touched
// afterwards; done is then not called either.
template <class F>
auto UpdateChecker::_while_alive(F f)
{
    return [alive = std::weak_ptr<int>(alive_), f = std::move(f)](auto&&... args) {
        if (!alive.expired())
            f(std::forward<decltype(args)>(args)...);
    };
}

void UpdateChecker::check_updates_once_per_day(const QString& flag_path, Done done)
{
    // Tested before the flag is written, so a program without an update address leaves no flag
    // behind.
    if (config_.manifest_url.isEmpty() || !services_.http)
        return done(UpdateOutcome::NotConfigured);
    const QDate today = services_.today();
    if (flag_holds_date(flag_path, today))
        return done(UpdateOutcome::AlreadyChecked);
    // The flag goes first, so a check that fails is not repeated the same day.
    if (!write_update_flag(flag_path, today, lang_, nullptr))
        return done(UpdateOutcome::FlagNotWritable);
    check_update(std::move(done));
}

void UpdateChecker::check_update(Done done)
{
    if (!services_.http || !is_allowed_update_url(config_.manifest_url))
        return done(UpdateOutcome::NotConfigured);
    // Set before the request, so that a callback arriving during the call itself would still leave
    // the flag cleared.
    busy_ = true;
    services_.http->get(config_.manifest_url, MANIFEST_TIMEOUT_MS, MANIFEST_MAX_BYTES,
                        _while_alive([this, done](const UpdateHttp::Result& result) {
                            // Cleared before the next step, because that step may begin a download
                            // and set the flag again.
                            busy_ = false;
                            _take_manifest(result, done);
                        }));
}

// Failures here end in CheckFailed without a message box, and the parser's error text is dropped:
// the user has not asked for anything yet.
void UpdateChecker::_take_manifest(const UpdateHttp::Result& result, const Done& done)
{
    if (!result.ok)
        return done(UpdateOutcome::CheckFailed);
    QString error;
    const auto manifest = parse_update_manifest(result.body, lang_, &error);
    if (!manifest)
        return done(UpdateOutcome::CheckFailed);
    const auto order = compare_versions(manifest->version, running_version_);
    // The manifest's version was already parsed, so no value here means the running program's own
    // version is unreadable.
    if (!order)
        return done(UpdateOutcome::CheckFailed);
    // An equal or older version is not offered: a manifest with 2.1 against a running 2.1.0
    // compares as 0 and ends here.
    if (*order <= 0)
        return done(UpdateOutcome::UpToDate);
    // The answer is an index into this list, so "yes" must stay first: only 0 goes on to the
    // download. Without an ask handler the answer is -1, which counts as declined.
    const QStringList buttons = {tr(lang_, QStringLiteral("yes")), tr(lang_, QStringLiteral("no"))};
    const int answer = ui_.ask ? ui_.ask(tr(lang_, QStringLiteral("update_title")),
                                         update_question_text(lang_, manifest->version,
                                                              manifest->notes),
                                         buttons)
                               : -1;
    if (answer != 0)
        return done(UpdateOutcome::Declined);
    download_and_install(manifest->url, done);
}

void UpdateChecker::download_and_install(const QUrl& url, Done done)
{
    // Checked at this entry as well, so the address rule holds whichever caller supplies the
    // address.
    if (!is_allowed_update_url(url))
        return _fail(tr(lang_, QStringLiteral("update_address_refused"),
                        {{QStringLiteral("url"), url.toString()}}),
                     done);
    if (!services_.http || !services_.launcher)
        return _fail(tr(lang_, QStringLiteral("update_download_impossible")), done);
    // A folder of our own (mode 0700 on Unix): nobody else can swap the file between its check
    // and its start, as they could with a fixed name in a shared temporary folder.
    download_dir_ = std::make_unique<QTemporaryDir>(
        QDir::temp().filePath(QStringLiteral("Veltrac_update_XXXXXX")));
    if (!download_dir_->isValid())
        return _fail(tr(lang_, QStringLiteral("update_no_temporary_folder"),
                        {{QStringLiteral("error"), download_dir_->errorString()}}),
                     done);
    installer_path_ = download_dir_->filePath(installer_file_name());
    download_file_ = std::make_unique<QFile>(installer_path_);
    // NewOnly makes the opening fail if the file already exists, so the download does not write
    // into a file put there by something else.
    if (!download_file_->open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return _fail(update_file_error_text(lang_, installer_path_, download_file_->errorString()),
                     done);
    busy_ = true;
    // The file is handed over by reference and written while the transfer runs, so download_file_
    // must not be reset before the callback.
    services_.http->download(url, *download_file_, DOWNLOAD_IDLE_TIMEOUT_MS, INSTALLER_MAX_BYTES,
                             _while_alive([this, url, done](const UpdateHttp::Result& result) {
                                 busy_ = false;
                                 _take_download(url, result, done);
                             }));
}

void UpdateChecker::_take_download(const QUrl& url, const UpdateHttp::Result& result,
                                   const Done& done)
{
    // Closing writes out the buffered bytes and releases the file before the verifier and the
    // launcher are given its path.
    download_file_->close();
    if (!result.ok)
        return _fail(result.error, done);
    // The transfer may succeed while writing to disk fails, for example on a full disk, so the
    // file's own error is tested separately.
    if (download_file_->error() != QFileDevice::NoError)
        return _fail(update_file_error_text(lang_, installer_path_, download_file_->errorString()),
                     done);
    // Without a verifier the installer is refused; it is not started unverified.
    if (!services_.verifier)
        return _fail(tr(lang_, QStringLiteral("update_installer_unverifiable")), done);
    // Verification counts as busy too: in the daily check the verifier is built on the same http
    // client, so closing the program now must also abort its requests.
    busy_ = true;
    services_.verifier->verify(installer_path_, url,
                               _while_alive([this, done](bool ok, const QString& error) {
                                   busy_ = false;
                                   _take_verdict(ok, error, done);
                               }));
}

// The one path to the launcher, taken only with a positive verdict. The launcher needs no null
// test here because download_and_install refused to begin without one.
void UpdateChecker::_take_verdict(bool ok, const QString& error, const Done& done)
{
    if (!ok)
        return _fail(tr(lang_, QStringLiteral("update_installer_refused"),
                        {{QStringLiteral("error"), error}}),
                     done);
    QString why;
    if (!services_.launcher->start(installer_path_, &why))
        return _fail(why, done);
    // Done only after a successful start; when the start fails, _fail resets the folder with
    // automatic removal still on and the installer is deleted.
    download_dir_->setAutoRemove(false); // the running installer needs its file
    download_file_.reset();
    download_dir_.reset();
    done(UpdateOutcome::InstallerStarted);
}

// Common end of every failure from the download on. It may run before the folder or file exists,
// where resetting the empty pointers does nothing.
void UpdateChecker::_fail(const QString& error, const Done& done)
{
    std::fprintf(stderr, "❌ ERREUR : %s\n", error.toUtf8().constData());
    // The download is cleaned up before the box: nothing of it is left whatever follows.
    download_file_.reset();
    // Reset after the file, because Windows cannot delete a folder holding an open file.
    download_dir_.reset();
    if (ui_.error)
        ui_.error(tr(lang_, QStringLiteral("error")), update_error_text(lang_, error));
    done(UpdateOutcome::InstallFailed);
}

namespace {

// The real services with the check that uses them; ended first, the checker aborts its
// transfers while the client is still there.
class DailyUpdateCheck : public UpdateSession {
public:
    DailyUpdateCheck(const UpdateConfig& config, const QString& lang)
        : http(make_qt_update_http(lang))
        , verifier(make_platform_verifier(config, *http, lang))
        , launcher(make_process_launcher(lang))
    {
    }
    // Members are built in the order declared here, whatever the initialiser list says: http must
    // stay ahead of verifier, whose construction uses it.
    std::unique_ptr<UpdateHttp> http;
    std::unique_ptr<InstallerVerifier> verifier;
    std::unique_ptr<InstallerLauncher> launcher;
    // Declared last so that it is destroyed first, while the services its destructor uses still
    // exist.
    std::unique_ptr<UpdateChecker> checker;
};

} // namespace

// The caller must keep the returned session for as long as the check may run, since destroying it
// aborts the transfers and silences the callbacks. It is null when no update address is
// configured.
std::unique_ptr<UpdateSession> run_daily_update_check(const QString& lang, const UpdateUi& ui,
                                                      UpdateChecker::Done done)
{
    const UpdateConfig config = read_update_config(resource_path(QStringLiteral("config/app.json")));
    if (config.manifest_url.isEmpty()) {
        done(UpdateOutcome::NotConfigured);
        return nullptr;
    }
    auto run = std::make_unique<DailyUpdateCheck>(config, lang);
    UpdateServices services;
    // These pointers stay valid when the session is returned, since the services live on the heap
    // and only the owning pointer moves.
    services.http = run->http.get();
    services.verifier = run->verifier.get();
    services.launcher = run->launcher.get();
    run->checker = std::make_unique<UpdateChecker>(config, APP_CONFIG().version, lang, services, ui);
    // May call done before this function returns, for instance when today's check was already
    // made, so done cannot count on the caller holding the session yet.
    run->checker->check_updates_once_per_day(update_flag_path(), std::move(done));
    return run;
}

} // namespace veltrac
