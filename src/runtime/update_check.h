#pragma once
// The daily update check: whether today's check is due, the update manifest and its
// validation, the version comparison, and the download, verification and start of the
// installer. Network, clock, signature check and process start are injected, so the whole
// flow runs against a test server; the window supplies the question and error boxes as
// callbacks and ends the program when an installer was started. Nothing blocks: network steps
// report back through callbacks while the window's event loop runs.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QFile;
class QIODevice;
class QTemporaryDir;

namespace veltrac {

// ---- Versions -------------------------------------------------------------------------------

// Compares two version texts: the dot-separated release numbers numerically from the left, a
// missing number counting as 0 ("1.0" equals "1.0.0"). A leading "v" is ignored; a suffix after
// "-" marks a pre-release, older than the same numbers without one ("1.2-beta" < "1.2"); a
// suffix after "+" is ignored. No value when either text is not a version.
std::optional<int> compare_versions(const QString& a, const QString& b);

// ---- Addresses, manifest, installation settings -----------------------------------------------

// https addresses with a host; plain http only to the loopback interface (tests).
bool is_allowed_update_url(const QUrl& url);

struct UpdateManifest {
    QString version;
    QString notes; // empty when the manifest has none
    QUrl url;      // the installer
};

// Reads "version.json": a JSON object with a text "version", an optional text "notes" and a
// text "url" that is an allowed address. No value and *error set otherwise, in `lang`.
std::optional<UpdateManifest> parse_update_manifest(const QByteArray& body, const QString& lang,
                                                    QString* error);

// Update keys of the installation's configuration "config/app.json".
struct UpdateConfig {
    QUrl manifest_url;         // "update_url"; empty: no check at all
    QByteArray public_key_pem; // "update_public_key": verifies installers on Linux and macOS
    QString publisher;         // "update_publisher": the installer's signer on Windows
};
UpdateConfig read_update_config(const QString& app_json_path);

// ---- Daily flag -----------------------------------------------------------------------------

// "update_check.json" beside the user settings file.
QString update_flag_path();
// True when the flag file records this date; an unreadable or damaged flag counts as absent.
bool flag_holds_date(const QString& flag_path, const QDate& day);
// Writes {"last": "YYYY-MM-DD"}, creating the folder when needed; a folder that cannot be
// created is told in `lang`.
bool write_update_flag(const QString& flag_path, const QDate& day, const QString& lang,
                       QString* error);

// ---- Texts ----------------------------------------------------------------------------------

QString update_question_text(const QString& lang, const QString& version, const QString& notes);
QString update_error_text(const QString& lang, const QString& error);
// A file that could not be opened or written, with the system's reason.
QString update_file_error_text(const QString& lang, const QString& path, const QString& error);
// "Veltrac_Setup.exe" on Windows, "Veltrac_Setup.pkg" on macOS, "Veltrac_Setup.run" elsewhere.
QString installer_file_name();

// ---- Injected services ----------------------------------------------------------------------
// The real services word their own reasons for failing in the language they are made with; the
// checker shows them as they come.

// HTTP GET with bounded waits. Redirects are followed only to allowed addresses. Nothing waits:
// `done` is called once when the transfer ends (from the event loop; a test double may call it
// at once), never after abort_all() or the service's end.
class UpdateHttp {
public:
    struct Result {
        bool ok = false;
        QByteArray body; // of a get
        QString error;   // why it failed
    };
    using Done = std::function<void(Result)>;

    virtual ~UpdateHttp() = default;
    // The whole body of a small document; fails on an HTTP error status, past max_bytes or
    // when the answer takes longer than timeout_ms.
    virtual void get(const QUrl& url, int timeout_ms, qint64 max_bytes, Done done) = 0;
    // Streams the body into sink in chunks of 8192 bytes; fails on an HTTP error status, past
    // max_bytes, or when no data arrives for idle_timeout_ms. The sink must outlive the
    // transfer or abort_all().
    virtual void download(const QUrl& url, QIODevice& sink, int idle_timeout_ms, qint64 max_bytes,
                          Done done)
        = 0;
    // Drops every transfer under way; their `done` are not called.
    virtual void abort_all() = 0;
};

// Decides whether a downloaded installer may run; `done` as for UpdateHttp.
class InstallerVerifier {
public:
    using Done = std::function<void(bool ok, const QString& error)>;
    virtual ~InstallerVerifier() = default;
    virtual void verify(const QString& installer_path, const QUrl& installer_url, Done done) = 0;
};

// Starts the installer without waiting for it.
class InstallerLauncher {
public:
    virtual ~InstallerLauncher() = default;
    virtual bool start(const QString& installer_path, QString* error) = 0;
};

// Qt Network client: replies are followed by their signals while the window goes on.
std::unique_ptr<UpdateHttp> make_qt_update_http(const QString& lang);

// Checks a detached signature of data: Ed25519, or RSA-PSS with SHA-256, against a PEM public
// key. The signature may be raw bytes or Base64 text.
bool verify_detached_signature(const QByteArray& data, const QByteArray& signature,
                               const QByteArray& public_key_pem, const QString& lang,
                               QString* error);

// Fetches "<installer address>.sig" and checks it with verify_detached_signature.
class DetachedSignatureVerifier : public InstallerVerifier {
public:
    DetachedSignatureVerifier(UpdateHttp& http, QByteArray public_key_pem, QString lang)
        : http_(http), key_(std::move(public_key_pem)), lang_(std::move(lang)) {}
    void verify(const QString& installer_path, const QUrl& installer_url, Done done) override;

private:
    UpdateHttp& http_; // owned by the caller, outlives the verifier
    QByteArray key_;
    QString lang_;
};

// The platform's verifier for this installation: Authenticode and the configured publisher on
// Windows, the detached signature and the configured key elsewhere. Null when the installation
// configures no publisher or key: then no installer may run.
std::unique_ptr<InstallerVerifier> make_platform_verifier(const UpdateConfig& config,
                                                          UpdateHttp& http, const QString& lang);

// Detached process start; the installer is made executable first where that matters.
std::unique_ptr<InstallerLauncher> make_process_launcher(const QString& lang);

// ---- The check itself -----------------------------------------------------------------------

enum class UpdateOutcome {
    NotConfigured,   // no manifest address: nothing asked, nothing written
    AlreadyChecked,  // today's flag present: no request
    FlagNotWritable, // the flag could not be written: no check
    CheckFailed,     // manifest unreachable or invalid: silent
    UpToDate,
    Declined,
    InstallFailed, // the error box was shown
    InstallerStarted // the caller ends the program
};

struct UpdateUi {
    // Question box: the index of the chosen button, -1 when closed.
    std::function<int(const QString& title, const QString& text, const QStringList& buttons)> ask;
    std::function<void(const QString& title, const QString& text)> error;
};

struct UpdateServices {
    UpdateHttp* http = nullptr;
    InstallerVerifier* verifier = nullptr; // null: every installer is refused
    InstallerLauncher* launcher = nullptr;
    std::function<QDate()> today = [] { return QDate::currentDate(); };
};

// A check under way. Ending it drops what is under way (its transfers are aborted, a partial
// download removed) and its outcome is never told.
class UpdateSession {
public:
    virtual ~UpdateSession() = default;
};

// One update check as the main window runs it; every service is owned by the caller and
// outlives the checker. Each step reports its outcome to `done`, once; the checker must not be
// ended from inside `done`.
class UpdateChecker : public UpdateSession {
public:
    static constexpr int MANIFEST_TIMEOUT_MS = 3000;
    static constexpr qint64 MANIFEST_MAX_BYTES = 64 * 1024;
    static constexpr int DOWNLOAD_IDLE_TIMEOUT_MS = 30000;
    static constexpr qint64 INSTALLER_MAX_BYTES = qint64(2) * 1024 * 1024 * 1024;
    using Done = std::function<void(UpdateOutcome)>;

    UpdateChecker(UpdateConfig config, QString running_version, QString lang,
                  UpdateServices services, UpdateUi ui);
    ~UpdateChecker() override;
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    void check_updates_once_per_day(const QString& flag_path, Done done);
    void check_update(Done done);
    void download_and_install(const QUrl& url, Done done);

    // Where the last download went (a private folder of its own in the temporary folder).
    QString last_installer_path() const { return installer_path_; }

private:
    void _take_manifest(const UpdateHttp::Result& result, const Done& done);
    void _take_download(const QUrl& url, const UpdateHttp::Result& result, const Done& done);
    void _take_verdict(bool ok, const QString& error, const Done& done);
    void _fail(const QString& error, const Done& done);
    // `f` run only while this checker lives.
    template <class F>
    auto _while_alive(F f);

    UpdateConfig config_;
    QString running_version_;
    QString lang_;
    UpdateServices services_;
    UpdateUi ui_;
    QString installer_path_;
    std::unique_ptr<QTemporaryDir> download_dir_;
    std::unique_ptr<QFile> download_file_;
    bool busy_ = false; // a transfer or a verification is under way
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The main window's entry: reads the installation's configuration, builds the real services
// and starts the daily check with the given boxes; `done` gets InstallerStarted when the
// program must end. Null when nothing is under way any more (`done` was told already).
std::unique_ptr<UpdateSession> run_daily_update_check(const QString& lang, const UpdateUi& ui,
                                                      UpdateChecker::Done done);

} // namespace veltrac
