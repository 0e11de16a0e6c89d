/*
 * Checks the update path from version comparison to the start of an installer, with real HTTP
 * against a small server on loopback and real OpenSSL signatures. A check fetches the manifest,
 * compares versions, asks the user, downloads the installer, then fetches and verifies its
 * signature before launching. The Run fixture supplies the services and records boxes and
 * launches, so tests can tell what was requested, shown and started. Small helpers turn the
 * callback-based checker into calls that return an outcome by running the event loop.
 */
#include "i18n.h"
#include "update_check.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

using namespace veltrac;

namespace {

// A tiny HTTP/1.1 server on loopback: fixed answers per path, a hit counter per path.
class TestServer : public QObject {
public:
    struct Route {
        int status = 200;
        // Sent with its full size as Content-Length, also when the answer is held halfway.
        QByteArray body;
        // Left empty, no Location header is sent. A redirect needs both this and a 3xx status.
        QByteArray location;
        bool hold = false; // the head and half the body, then nothing: the connection stays
    };

    TestServer()
    {
        // Port 0 lets the system pick a free port, so test programs running side by side do not
        // collide.
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // drained each time.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                // The socket deletes itself once the client is gone. That turns its entry in held
                // to null, which the abort test waits for.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { on_data(s); });
            }
        });
    }
    // The path is appended as it is and needs its leading slash; an empty one gives the bare base
    // address. Ask while the server listens, since serverPort() is 0 after close().
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    void close() { server_.close(); }

    // Looked up anew for each request, so a test can replace an answer after serve() has set the
    // usual ones.
    QHash<QString, Route> routes;
    // Counted before the route is looked up, so requests for unknown paths show up too.
    QHash<QString, int> hits;
    QList<QPointer<QTcpSocket>> held; // the connections of held answers, null once closed
    int total_hits() const
    {
        int n = 0;
        for (int h : hits)
            n += h;
        return n;
    }

private:
    // Collects a request in a property of its socket, because it may arrive in several pieces, and
    // answers once the blank line that ends the header is there. A request body is not looked at,
    // which is enough for GET.
    void on_data(QTcpSocket* s)
    {
        QByteArray buf = s->property("buf").toByteArray() + s->readAll();
        s->setProperty("buf", buf);
        if (!buf.contains("\r\n\r\n"))
            return;
        // The request starts like "GET /setup HTTP/1.1", so the second word is the path. value(1)
        // gives an empty path when there is no second word.
        const QString path = QString::fromLatin1(buf.split(' ').value(1));
        hits[path]++;
        // A path without a route gets a 404, which is how a missing signature file is played.
        const Route r = routes.value(path, Route{404, "not found", {}});
        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\nContent-Length: "
            + QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n";
        if (!r.location.isEmpty())
            head += "Location: " + r.location + "\r\n";
        if (r.hold) {
            held << s;
            // The header promised the whole body, so the client keeps waiting for the other half
            // while the socket stays open.
            s->write(head + "\r\n" + r.body.left(r.body.size() / 2));
            return;
        }
        s->write(head + "\r\n" + r.body);
        // Closes after the pending bytes are written, so the body is not cut short.
        s->disconnectFromHost();
    }
    QTcpServer server_;
};

// Deleter that lets a unique_ptr own an OpenSSL key. Helpers below take the raw pointer and leave
// the ownership with the caller.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

Key make_key(bool rsa)
{
    // The key size is read from variable arguments as a size_t, so the cast is needed: a plain int
    // could be read with the wrong width.
    return Key(rsa ? EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048))
                   : EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
}

QByteArray public_pem(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    // BIO_get_mem_data points into the BIO's own buffer, so the bytes are copied before the BIO is
    // freed.
    QByteArray pem(data, n);
    BIO_free(bio);
    return pem;
}

// Makes a detached signature over the data as raw bytes. The key type picks the scheme: RSA signs
// a SHA-256 digest with PSS padding, while Ed25519 does its own hashing and must be given no
// digest.
QByteArray sign(EVP_PKEY* key, const QByteArray& data)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = nullptr;
    const bool rsa = EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA;
    // pctx is handed out by this call but belongs to ctx, so it is set up below and not freed on
    // its own.
    EVP_DigestSignInit(ctx, &pctx, rsa ? EVP_sha256() : nullptr, nullptr, key);
    if (rsa) {
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING);
        // The salt is as long as the digest, 32 bytes for SHA-256.
        EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_DIGEST);
    }
    size_t len = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
    // With no output buffer the call just tells the largest signature size. The second call signs
    // into a buffer of that size, and the array is then cut to the length really written.
    EVP_DigestSign(ctx, nullptr, &len, in, size_t(data.size()));
    QByteArray sig(qsizetype(len), '\0');
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len, in, size_t(data.size()));
    sig.resize(qsizetype(len));
    EVP_MD_CTX_free(ctx);
    return sig;
}

// Launcher that only records, for the cases where nothing may start.
class RecordingLauncher : public InstallerLauncher {
public:
    // Reports success, so a checker that wrongly got this far would give a different outcome as
    // well as leave an entry in the list.
    bool start(const QString& path, QString*) override
    {
        started << path;
        return true;
    }
    QStringList started;
};

// Builds the JSON by joining strings without escaping, so the arguments must hold no quotes or
// backslashes. Without notes the key is left out altogether.
QByteArray manifest(const QString& version, const QUrl& url, const char* notes = nullptr)
{
    QByteArray m = "{\"version\": \"" + version.toUtf8() + "\", \"url\": \"" + url.toEncoded() + "\"";
    if (notes)
        m += ", \"notes\": \"" + QByteArray(notes) + "\"";
    return m + "}";
}

// JSON written with single quotes, for readable test tables.
QByteArray json(const char* text)
{
    // Every apostrophe is replaced, so the text values themselves cannot contain one.
    return QByteArray(text).replace('\'', '"');
}

// One step of a check run to its end: the outcome it tells, waited for in the event loop.
UpdateOutcome finished(const std::function<void(UpdateChecker::Done)>& start)
{
    // Starts a step and spins the event loop until it reports, for at most 20 seconds. The result
    // -1 means that no report came and -2 that more than one did, so a test comparing with a named
    // outcome also checks that the callback runs exactly once.
    std::optional<UpdateOutcome> told;
    int times = 0;
    start([&](UpdateOutcome outcome) {
        told = outcome;
        ++times;
    });
    if (!QTest::qWaitFor([&] { return told.has_value(); }, 20000))
        return UpdateOutcome(-1);
    QCoreApplication::processEvents(); // a second report would come now
    return times == 1 ? *told : UpdateOutcome(-2);
}
// The once-a-day entry, which consults and writes the flag file. The check() helper below goes
// straight to the manifest.
UpdateOutcome daily(UpdateChecker& c, const QString& flag)
{
    return finished([&](UpdateChecker::Done done) { c.check_updates_once_per_day(flag, done); });
}
UpdateOutcome check(UpdateChecker& c)
{
    return finished([&](UpdateChecker::Done done) { c.check_update(done); });
}
// Skips the manifest and the question, so a test can hand an installer address straight to the
// download step.
UpdateOutcome install(UpdateChecker& c, const QUrl& url)
{
    return finished([&](UpdateChecker::Done done) { c.download_and_install(url, done); });
}

} // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT

    // One check against the test server, with the boxes recorded.
    struct Run {
        // Declared first because http and process are built from it by their initialisers, and
        // members are initialised in the order of declaration.
        QString lang; // of the checker and of every service
        TestServer server;
        // Holds the flag file and the script's marker, and is removed together with the Run.
        QTemporaryDir dir;
        Key key = make_key(false);
        std::unique_ptr<UpdateHttp> http = make_qt_update_http(lang);
        // Made from http and declared after it, so it is destroyed first. Tests reset it to play a
        // setup without a key.
        std::unique_ptr<DetachedSignatureVerifier> verifier;
        RecordingLauncher recorder;
        std::unique_ptr<InstallerLauncher> process = make_process_launcher(lang);
        QStringList questions, errors;
        // Index of the button pressed in the question box: 0 installs, 1 declines.
        int answer = 0; // "Oui"
        // A fixed day, so the once-a-day tests do not depend on the clock or on midnight passing.
        QDate today = QDate(2026, 3, 14);

        explicit Run(const QString& language = QStringLiteral("fr")) : lang(language)
        {
            // Verifies against the public half of key, so a signature made with key is good and
            // one from a fresh key is not.
            verifier = std::make_unique<DetachedSignatureVerifier>(*http, public_pem(key.get()), lang);
        }
        // The subfolder does not exist at first, so writing the flag also has to create it.
        QString flag() const { return dir.filePath("Veltrac/update_check.json"); }
        // Builds a checker on the services of this Run. It is given raw pointers and callbacks
        // that capture this, so the Run must outlive it. Version 1.0.9 is the default because
        // serve() offers 1.0.10, which is newer by number but would sort lower as text.
        std::unique_ptr<UpdateChecker> checker(bool real_launch = false,
                                               const QString& version = "1.0.9")
        {
            UpdateConfig config;
            config.manifest_url = server.url("/version.json");
            UpdateServices s;
            s.http = http.get();
            // Read when the checker is built, so a test that wants no verifier must reset it
            // before calling checker().
            s.verifier = verifier.get();
            s.launcher = real_launch ? process.get() : &recorder;
            s.today = [this] { return today; };
            UpdateUi ui;
            ui.ask = [this](const QString& title, const QString& text, const QStringList& buttons) {
                // Title, text and buttons are joined with bars, so one string comparison covers
                // the whole box.
                questions << title + "|" + text + "|" + buttons.join(',');
                return answer;
            };
            ui.error = [this](const QString& title, const QString& text) {
                errors << title + "|" + text;
            };
            return std::make_unique<UpdateChecker>(config, version, lang, s, ui);
        }
        // An installer script that leaves a marker when it runs.
        QByteArray script() const
        {
            // The path stands in single quotes for the shell, so spaces in the folder name do no
            // harm. Repeated calls give the same bytes, so one call can be signed and another
            // served.
            return "#!/bin/sh\necho ran > '" + dir.filePath("marker").toUtf8() + "'\n";
        }
        // Offers version 1.0.10 with its installer and signature. The status applies to the
        // installer alone. A null signature, not merely an empty one, leaves /setup.sig without a
        // route, so the server answers 404 for it.
        void serve(const QByteArray& installer, const QByteArray& signature, int status = 200)
        {
            server.routes["/version.json"] = {200, manifest("1.0.10", server.url("/setup")), {}};
            server.routes["/setup"] = {status, installer, {}};
            if (!signature.isNull())
                server.routes["/setup.sig"] = {200, signature, {}};
        }
    };

private slots:
    void versions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected"); // 2: not comparable
        // As text "1.0.10" sorts before "1.0.9"; by number the last part is 10 against 9.
        QTest::newRow("numeric, not text") << "1.0.10" << "1.0.9" << 1;
        QTest::newRow("missing part is 0") << "1.0" << "1.0.0" << 0;
        QTest::newRow("older") << "0.9.9" << "1.0" << -1;
        QTest::newRow("leading v") << "v2.1" << "2.1.0" << 0;
        QTest::newRow("pre-release older") << "1.2-beta" << "1.2" << -1;
        // The numbers decide before the suffix: 1.3 beats 1.2, whatever follows. The suffix counts
        // in the row above, where the numbers are equal.
        QTest::newRow("pre-release of next") << "1.3-rc1" << "1.2" << 1;
        QTest::newRow("build suffix ignored") << "1.2+45" << "1.2" << 0;
        QTest::newRow("spaces trimmed") << " 1.1 " << "1.1" << 0;
        QTest::newRow("empty") << "" << "1.0" << 2;
        QTest::newRow("letters") << "1.a" << "1.0" << 2;
        QTest::newRow("double dot") << "1..2" << "1.0" << 2;
        QTest::newRow("number type text") << "10" << "9.99" << 1;
    }
    void versions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        const auto c = compare_versions(a, b);
        // Real results are -1, 0 and 1, so 2 can stand for a comparison that gave no value.
        QCOMPARE(c.value_or(2), expected);
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://updates.veltrac.example/version.json" << true;
        QTest::newRow("http remote") << "http://updates.veltrac.example/version.json" << false;
        QTest::newRow("http loopback v4") << "http://127.0.0.1:8080/v.json" << true;
        QTest::newRow("http loopback v6") << "http://[::1]:8080/v.json" << true;
        QTest::newRow("http localhost") << "http://localhost/v.json" << true;
        // The host merely begins with the loopback address, so comparing prefixes would let it
        // through.
        QTest::newRow("http other 127 host name") << "http://127.0.0.1.example/v.json" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("ftp") << "ftp://updates.veltrac.example/x" << false;
        // A user name or password in the address is refused even over https.
        QTest::newRow("credentials") << "https://user:pw@updates.veltrac.example/x" << false;
        QTest::newRow("relative") << "/version.json" << false;
    }
    void addresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(is_allowed_update_url(QUrl(url)), allowed);
    }

    void manifests_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("notes"); // "!": refused
        QTest::newRow("full") << json("{'version':'1.2','notes':'Corrections','url':'https://u.example/s.exe'}")
                              << "Corrections";
        QTest::newRow("no notes") << json("{'version':'1.2','url':'https://u.example/s'}") << "";
        // An explicit null is treated like a missing key, while a number in the same place is
        // refused further down.
        QTest::newRow("null notes") << json("{'version':'1.2','notes':null,'url':'https://u.example/s'}")
                                    << "";
        QTest::newRow("not json") << QByteArray("<html>") << "!";
        QTest::newRow("not an object") << json("['1.2']") << "!";
        QTest::newRow("no version") << json("{'url':'https://u.example/s'}") << "!";
        // The number 1.2 is refused although it would print as a readable version: the value has
        // to be text.
        QTest::newRow("version number") << json("{'version':1.2,'url':'https://u.example/s'}") << "!";
        QTest::newRow("version unreadable") << json("{'version':'latest','url':'https://u.example/s'}")
                                            << "!";
        QTest::newRow("no url") << json("{'version':'1.2'}") << "!";
        // The installer address inside a manifest has to pass the same kind of rule as the table
        // above, where http is accepted for loopback hosts alone.
        QTest::newRow("plain http installer") << json("{'version':'1.2','url':'http://u.example/s'}")
                                              << "!";
        QTest::newRow("notes not text") << json("{'version':'1.2','notes':3,'url':'https://u.example/s'}")
                                        << "!";
    }
    void manifests()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, notes);
        QString error;
        const auto m = parse_update_manifest(body, "fr", &error);
        QCOMPARE(m.has_value(), notes != "!");
        if (m) {
            QCOMPARE(m->version, QStringLiteral("1.2"));
            QCOMPARE(m->notes, notes);
        } else {
            // A refusal must come with a reason, since the text is what a user would be shown.
            QVERIFY(!error.isEmpty());
        }
    }

    void question_text()
    {
        // Empty notes leave their surrounding line breaks in place, hence four in a row.
        QCOMPARE(update_question_text("fr", "1.0.10", ""),
                 QStringLiteral("Nouvelle version disponible : 1.0.10\n\n\n\nInstaller maintenant ?"));
        QCOMPARE(update_error_text("de", "HTTP 500"),
                 QStringLiteral("Fehler bei der Aktualisierung:\nHTTP 500"));
    }

    void signatures()
    {
        const QByteArray data = "installer bytes";
        // Both key types go through the same checks, so neither scheme can pass by accident of the
        // other.
        for (bool rsa : {false, true}) {
            Key key = make_key(rsa);
            Key other = make_key(rsa);
            const QByteArray pem = public_pem(key.get());
            const QByteArray sig = sign(key.get(), data);
            QString error;
            QVERIFY2(verify_detached_signature(data, sig, pem, "fr", &error), qPrintable(error));
            // A signature may also come as base64 text with a trailing line break, as a text tool
            // would write it.
            QVERIFY(verify_detached_signature(data, sig.toBase64() + "\n", pem, "fr", &error));
            QVERIFY(!verify_detached_signature(data + "x", sig, pem, "fr", &error));
            // Well formed and made over the right data, but by another key of the same type. This
            // isolates the key check from the format check.
            QVERIFY(!verify_detached_signature(data, sign(other.get(), data), pem, "fr", &error));
            QVERIFY(!verify_detached_signature(data, QByteArray(), pem, "fr", &error));
        }
        QString error;
        QVERIFY(!verify_detached_signature("x", "y", "not a key", "fr", &error));
        QVERIFY(error.contains("clé"));
    }

    void flag_of_today_makes_no_request()
    {
        Run run;
        QVERIFY(write_update_flag(run.flag(), run.today, "fr", nullptr));
        // A much newer version is on offer, so a request made in spite of the flag would show up
        // as a question as well as a hit.
        run.server.routes["/version.json"] = {200, manifest("9.0", run.server.url("/setup")), {}};
        QCOMPARE(daily(*run.checker(), run.flag()), UpdateOutcome::AlreadyChecked);
        QCOMPARE(run.server.total_hits(), 0);
        QVERIFY(run.questions.isEmpty());
    }

    void failed_check_still_marks_the_day()
    {
        Run run;
        // A flag from the day before must not hold back today's check.
        QVERIFY(write_update_flag(run.flag(), run.today.addDays(-1), "fr", nullptr));
        run.server.close(); // nobody answers
        QCOMPARE(daily(*run.checker(), run.flag()), UpdateOutcome::CheckFailed);
        QVERIFY(flag_holds_date(run.flag(), run.today));
        // A daily check that fails stays quiet: neither a question nor an error box appears.
        QVERIFY(run.questions.isEmpty() && run.errors.isEmpty());
        // The failed attempt used up the day, so a second start on the same day does not try
        // again.
        QCOMPARE(daily(*run.checker(), run.flag()), UpdateOutcome::AlreadyChecked);
    }

    void damaged_flag_counts_as_absent()
    {
        Run run;
        // Opening a QFile for writing does not create missing folders, so the test makes this one
        // itself.
        QDir().mkpath(QFileInfo(run.flag()).path());
        QFile f(run.flag());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // JSON cut off in the middle, as an interrupted write would leave it.
        f.write("{\"last\": ");
        f.close();
        run.server.routes["/version.json"] = {200, manifest("1.0.9", run.server.url("/setup")), {}};
        QCOMPARE(daily(*run.checker(), run.flag()), UpdateOutcome::UpToDate);
        // The check replaced the damaged content with today's date.
        QVERIFY(flag_holds_date(run.flag(), run.today));
    }

    void not_newer_shows_nothing_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("equal") << "1.0.9";
        // One part longer than 1.0.9, but a missing part counts as 0, so the two are equal.
        QTest::newRow("equal, shorter") << "1.0.9.0";
        QTest::newRow("older") << "1.0.8";
    }
    void not_newer_shows_nothing()
    {
        QFETCH(QString, version);
        Run run;
        run.server.routes["/version.json"] = {200, manifest(version, run.server.url("/setup")), {}};
        QCOMPARE(check(*run.checker()), UpdateOutcome::UpToDate);
        QVERIFY(run.questions.isEmpty());
        // The one request is the manifest. Nothing is fetched in advance for a version that is not
        // newer.
        QCOMPARE(run.server.total_hits(), 1);
    }

    void declining_downloads_nothing()
    {
        Run run;
        run.serve(run.script(), sign(run.key.get(), run.script()));
        run.answer = 1; // "Non"
        QCOMPARE(check(*run.checker()), UpdateOutcome::Declined);
        QCOMPARE(run.questions.size(), 1);
        QCOMPARE(run.questions[0], QStringLiteral("Mise à jour|Nouvelle version disponible : "
                                                  "1.0.10\n\n\n\nInstaller maintenant ?|Oui,Non"));
        // The question comes before the download, so a refusal costs no transfer.
        QCOMPARE(run.server.hits.value("/setup"), 0);
    }

    void signed_installer_is_started()
    {
#ifdef Q_OS_WIN
        QSKIP("installers are checked by Authenticode on Windows");
#endif
        Run run;
        run.serve(run.script(), sign(run.key.get(), run.script()));
        // Kept in a variable because the installer path is read from it after the check.
        const auto checker = run.checker(true);
        QCOMPARE(check(*checker), UpdateOutcome::InstallerStarted);
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join('\n')));
        // The launch reports success without waiting for the script to finish, so the marker is
        // polled for up to 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(run.dir.filePath("marker")), 10000);
        // The started script's folder is not cleared by the check, so the test removes it.
        QDir(QFileInfo(checker->last_installer_path()).path()).removeRecursively();
    }

    // Every case where the installer must not run: the error box is shown, nothing starts.
    void refused_installer_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message"); // part of the error box text
        QTest::newRow("wrong key") << "wrong key" << "installateur refusé";
        QTest::newRow("tampered") << "tampered" << "installateur refusé";
        QTest::newRow("unsigned") << "unsigned" << "signature introuvable";
        QTest::newRow("http error") << "http error" << "HTTP 500";
        QTest::newRow("no key configured") << "no key" << "non vérifiable";
        QTest::newRow("redirect off loopback") << "redirect" << "redirection refusée";
    }
    void refused_installer()
    {
        QFETCH(QString, what);
        QFETCH(QString, message);
        Run run;
        // Signs the unchanged script. Below it is valid for some rows and wrong for the tampered
        // one, whose body has an extra line.
        const QByteArray good = sign(run.key.get(), run.script());
        if (what == "wrong key")
            run.serve(run.script(), sign(make_key(false).get(), run.script()));
        else if (what == "tampered")
            run.serve(run.script() + "echo changed\n", good);
        else if (what == "unsigned")
            run.serve(run.script(), QByteArray());
        else if (what == "http error")
            run.serve("Internal error", good, 500);
        else if (what == "no key") {
            run.serve(run.script(), good);
            // Must happen before run.checker(), which passes on the pointer as it is at that
            // moment.
            run.verifier.reset();
        } else if (what == "redirect") {
            run.serve(run.script(), good);
            // Replaces the route that serve() has just set. The target is plain http on a remote
            // host, so the client has to refuse it when the redirect arrives, although the first
            // address was fine.
            run.server.routes["/setup"] = {302, {}, "http://updates.veltrac.example/setup"};
        }
        const auto checker = run.checker();
        QCOMPARE(check(*checker), UpdateOutcome::InstallFailed);
        // An untouched recorder shows that the refusal came before the launch, not after it.
        QVERIFY(run.recorder.started.isEmpty());
        QCOMPARE(run.errors.size(), 1);
        QVERIFY2(run.errors[0].startsWith("Erreur|Erreur lors de la mise à jour :\n"),
                 qPrintable(run.errors[0]));
        QVERIFY2(run.errors[0].contains(message), qPrintable(run.errors[0]));
        QVERIFY(!QFile::exists(checker->last_installer_path())); // the download is cleaned up
    }

    // The checker's own reasons for refusing an installer, in the user's language.
    void refusal_in_the_users_language_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("what");
        for (const char* lang : {"de", "it"}) {
            QTest::addRow("%s, no key configured", lang) << lang << "no key";
            QTest::addRow("%s, address off loopback", lang) << lang << "address";
        }
    }
    void refusal_in_the_users_language()
    {
        QFETCH(QString, lang);
        QFETCH(QString, what);
        Run run(lang);
        QString reason;
        if (what == "no key") {
            run.serve(run.script(), sign(run.key.get(), run.script()));
            run.verifier.reset();
            QCOMPARE(check(*run.checker()), UpdateOutcome::InstallFailed);
            // Qualified because inside a QObject class a plain tr would find QObject's own
            // function.
            reason = veltrac::tr(lang, "update_installer_unverifiable");
        } else {
            const QUrl url("http://updates.veltrac.example/setup");
            // Goes in through install() because a manifest with this address would already be
            // refused while parsing.
            QCOMPARE(install(*run.checker(), url), UpdateOutcome::InstallFailed);
            reason = veltrac::tr(lang, "update_address_refused", {{"url", url.toString()}});
        }
        // Comparing the whole list also proves that exactly one box was shown.
        QCOMPARE(run.errors, QStringList{veltrac::tr(lang, "error") + "|"
                                         + update_error_text(lang, reason)});
    }

    // The services' own reasons, as the user reads them: French exactly as ever, German and
    // Italian without a French word. "{base}" stands for the test server, "{dir}" for the
    // run's folder.
    void failure_details_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected");
        // One entry per failure with its text in three languages. The loop below turns the 14
        // entries into 42 rows, named by language and case.
        const struct {
            const char* what;
            const char* fr;
            const char* de;
            const char* it;
        } cases[] = {
            {"timeout", "délai dépassé", "Zeitüberschreitung", "tempo scaduto"},
            {"too large", "réponse trop grande", "Antwort zu gross", "risposta troppo grande"},
            {"redirect", "redirection refusée : http://updates.veltrac.example/setup",
             "Weiterleitung abgelehnt: http://updates.veltrac.example/setup",
             "reindirizzamento rifiutato: http://updates.veltrac.example/setup"},
            {"http status", "HTTP 500 pour {base}/setup", "HTTP 500 für {base}/setup",
             "HTTP 500 per {base}/setup"},
            {"unsigned", "installateur refusé : signature introuvable (HTTP 404 pour {base}/setup.sig)",
             "Installationsprogramm abgelehnt: Signatur nicht gefunden (HTTP 404 für {base}/setup.sig)",
             "programma d'installazione rifiutato: firma non trovata (HTTP 404 per {base}/setup.sig)"},
            {"tampered", "installateur refusé : signature invalide",
             "Installationsprogramm abgelehnt: ungültige Signatur",
             "programma d'installazione rifiutato: firma non valida"},
            {"unreadable key", "clé publique illisible", "öffentlicher Schlüssel unlesbar",
             "chiave pubblica illeggibile"},
            {"key type", "type de clé non pris en charge (Ed25519 ou RSA attendu)",
             "Schlüsseltyp nicht unterstützt (Ed25519 oder RSA erwartet)",
             "tipo di chiave non supportato (atteso Ed25519 o RSA)"},
            {"manifest key", "clé \"version\" absente ou non textuelle",
             "Schlüssel \"version\" fehlt oder ist kein Text",
             "chiave \"version\" assente o non testuale"},
            {"manifest notes", "clé \"notes\" non textuelle", "Schlüssel \"notes\" ist kein Text",
             "chiave \"notes\" non testuale"},
            {"manifest version", "version illisible : latest", "Version unlesbar: latest",
             "versione illeggibile: latest"},
            {"manifest not object", "le manifeste n'est pas un objet JSON",
             "das Manifest ist kein JSON-Objekt", "il manifesto non è un oggetto JSON"},
            {"launch", "impossible de lancer {dir}/missing/Veltrac_Setup.run",
             "{dir}/missing/Veltrac_Setup.run kann nicht gestartet werden",
             "impossibile avviare {dir}/missing/Veltrac_Setup.run"},
            {"flag folder", "dossier impossible à créer : {dir}/file/sub",
             "Ordner kann nicht erstellt werden: {dir}/file/sub",
             "impossibile creare la cartella: {dir}/file/sub"},
        };
        for (const auto& c : cases) {
            QTest::addRow("fr, %s", c.what) << "fr" << c.what << QString::fromUtf8(c.fr);
            QTest::addRow("de, %s", c.what) << "de" << c.what << QString::fromUtf8(c.de);
            QTest::addRow("it, %s", c.what) << "it" << c.what << QString::fromUtf8(c.it);
        }
    }
    void failure_details()
    {
        QFETCH(QString, lang);
        QFETCH(QString, what);
        QFETCH(QString, expected);
        Run run(lang);
        // The port and the folder differ from run to run, so the placeholders are filled here and
        // not in the table. The base has no trailing slash, which is why the table writes
        // {base}/setup.
        expected.replace("{base}", run.server.url("").toString()).replace("{dir}", run.dir.path());
        QString detail;
        // A transfer of the client on its own.
        auto fetch = [&](const QUrl& url, int timeout_ms, qint64 max_bytes) {
            // Returns the error text of one transfer. The words for no answer and no failure match
            // no row of the table, so either one makes the final comparison fail with a readable
            // value.
            std::optional<UpdateHttp::Result> result;
            run.http->get(url, timeout_ms, max_bytes, [&](UpdateHttp::Result r) { result = std::move(r); });
            if (!QTest::qWaitFor([&] { return result.has_value(); }, 20000))
                return QStringLiteral("no answer");
            return result->ok ? QStringLiteral("no failure") : result->error;
        };
        // The detail of the one error box of a whole check.
        auto boxed = [&] {
            if (check(*run.checker()) != UpdateOutcome::InstallFailed || run.errors.size() != 1)
                return QStringLiteral("no error box: ") + run.errors.join('\n');
            // The message for an empty detail is the fixed part in front of it. Cutting that off
            // leaves just the detail, and a box with another beginning is returned whole so that
            // the mismatch can be read.
            const QString head = veltrac::tr(lang, "error") + "|" + update_error_text(lang, "");
            return run.errors[0].startsWith(head) ? run.errors[0].mid(head.size()) : run.errors[0];
        };
        auto manifest_error = [&](const char* body) {
            QString error;
            return parse_update_manifest(json(body), lang, &error) ? QStringLiteral("accepted") : error;
        };
        const QByteArray good = sign(run.key.get(), run.script());
        // Starts listening in the timeout case alone. The system completes the connection by
        // itself, so the client waits for an answer that nobody writes.
        QTcpServer silent; // accepts, never answers
        if (what == "timeout") {
            QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
            detail = fetch(QUrl(QStringLiteral("http://127.0.0.1:%1/v").arg(silent.serverPort())),
                           300, 1024);
        } else if (what == "too large") {
            // Four times the limit of 1024 bytes passed with the request.
            run.server.routes["/big"] = {200, QByteArray(4096, 'x'), {}};
            detail = fetch(run.server.url("/big"), 10000, 1024);
        } else if (what == "redirect") {
            run.serve(run.script(), good);
            run.server.routes["/setup"] = {302, {}, "http://updates.veltrac.example/setup"};
            detail = boxed();
        } else if (what == "http status") {
            run.serve("Internal error", good, 500);
            detail = boxed();
        } else if (what == "unsigned") {
            run.serve(run.script(), QByteArray());
            detail = boxed();
        } else if (what == "tampered") {
            run.serve(run.script() + "echo changed\n", good);
            detail = boxed();
        } else if (what == "unreadable key" || what == "key type") {
            // An EC key is readable PEM but neither Ed25519 nor RSA, so it gets past the parsing
            // and fails on the type. The plain text in the other case fails earlier.
            Key ec(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
            const QByteArray pem = what == "key type" ? public_pem(ec.get()) : QByteArray("not a key");
            QVERIFY(!verify_detached_signature("x", "y", pem, lang, &detail));
        } else if (what == "manifest key") {
            detail = manifest_error("{'url':'https://u.example/s'}");
        } else if (what == "manifest notes") {
            detail = manifest_error("{'version':'1.2','notes':3,'url':'https://u.example/s'}");
        } else if (what == "manifest version") {
            detail = manifest_error("{'version':'latest','url':'https://u.example/s'}");
        } else if (what == "manifest not object") {
            detail = manifest_error("['1.2']");
        } else if (what == "launch") {
            // The folder does not exist, so the program cannot be started and the reason lands in
            // detail.
            QVERIFY(!run.process->start(run.dir.filePath("missing/Veltrac_Setup.run"), &detail));
        } else if (what == "flag folder") {
            // With a regular file at this path, no folder "file/sub" can be created below it.
            QFile file(run.dir.filePath("file")); // a file where the folder would go
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            QVERIFY(!write_update_flag(run.dir.filePath("file/sub/update_check.json"), run.today,
                                       lang, &detail));
        }
        QCOMPARE(detail, expected);
        // For French the exact comparison is enough; the word search below is meant for
        // translations.
        if (lang == "fr")
            return;
        // Compared as whole words with case, so German "Signatur" passes while "signature" left in
        // a German text is caught.
        static const QStringList french = {
            "délai", "dépassé", "redirection", "refusée", "refusé", "réponse", "trop", "écriture",
            "impossible", "pour", "signature", "invalide", "introuvable", "clé", "publique",
            "illisible", "pris", "charge", "attendu", "ou", "absente", "textuelle", "manifeste",
            "objet", "lancer", "dossier", "créer", "installateur", "Erreur", "lors", "mise", "jour"};
        // Without the Unicode option \w matches ASCII letters alone, and "clé" would be read as
        // "cl" and slip past the list.
        static const QRegularExpression words(QStringLiteral("\\w+"),
                                              QRegularExpression::UseUnicodePropertiesOption);
        // The search covers the fixed heading as well as the detail.
        const QString box = update_error_text(lang, detail);
        for (auto it = words.globalMatch(box); it.hasNext();) {
            const QString word = it.next().captured(0);
            QVERIFY2(!french.contains(word), qPrintable(word + " in: " + box));
        }
    }

    // What a close of the window does during the download: the checker ends, its reply is
    // aborted (the server sees the connection go), the partial file goes, nothing is told.
    void ending_during_download_aborts_it()
    {
        Run run;
        run.serve(run.script(), sign(run.key.get(), run.script()));
        // Holds the installer halfway, which leaves a partial file and an open connection to look
        // at.
        run.server.routes["/setup"].hold = true;
        auto checker = run.checker();
        int told = 0;
        checker->check_update([&](UpdateOutcome) { ++told; });
        // Waits for both, since the request can reach the server before the file is there.
        QTRY_VERIFY(run.server.hits.value("/setup") == 1 && QFile::exists(checker->last_installer_path()));
        // Copied now because the checker is gone when the path is needed.
        const QString partial = checker->last_installer_path();
        QCOMPARE(run.server.held.size(), 1);
        QVERIFY(run.server.held[0]);
        checker.reset();
        // Checked without running the event loop, so the file has to be removed by the destruction
        // itself and not by a later event.
        QVERIFY(!QFile::exists(partial));
        // The server notices the close through events, and the socket is deleted later still, so
        // this has to be polled.
        QTRY_VERIFY(!run.server.held[0]); // the client closed the connection
        QCoreApplication::processEvents();
        QCOMPARE(told, 0);
        QVERIFY(run.errors.isEmpty());
        QVERIFY(run.recorder.started.isEmpty());
        // The signature is requested after the installer is complete, so an aborted download never
        // reaches that step.
        QCOMPARE(run.server.hits.value("/setup.sig"), 0);
    }

    void plain_http_is_refused()
    {
        Run run;
        // Installer address outside loopback: refused before any request.
        QCOMPARE(install(*run.checker(), QUrl("http://updates.veltrac.example/setup")),
                 UpdateOutcome::InstallFailed);
        // value(0) gives an empty string when no box was shown, so the check fails cleanly instead
        // of reading past the list.
        QVERIFY(run.errors.value(0).contains("adresse refusée"));
        // Manifest address outside loopback: no check at all.
        UpdateConfig config;
        config.manifest_url = QUrl("http://updates.veltrac.example/version.json");
        UpdateServices s;
        s.http = run.http.get();
        // Gets no verifier, launcher, clock or boxes. The address is refused before any of them
        // would be needed.
        UpdateChecker checker(config, "1.0", "fr", s, {});
        QCOMPARE(check(checker), UpdateOutcome::NotConfigured);
        // No address configured: nothing written either.
        UpdateChecker unconfigured({}, "1.0", "fr", s, {});
        QCOMPARE(daily(unconfigured, run.flag()), UpdateOutcome::NotConfigured);
        // An unconfigured check must not use up the day, or one set up later that day would be
        // skipped.
        QVERIFY(!QFile::exists(run.flag()));
    }

    void silent_server_times_out()
    {
        QTcpServer silent; // accepts, never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        auto http = make_qt_update_http("fr");
        std::optional<UpdateHttp::Result> result;
        QElapsedTimer t;
        t.start();
        // The limits are 300 ms and 1024 bytes. The callback may come at any time from the event
        // loop, so result is declared in the test's own scope and polled below.
        http->get(QUrl(QStringLiteral("http://127.0.0.1:%1/v").arg(silent.serverPort())), 300, 1024,
                  [&](UpdateHttp::Result r) { result = std::move(r); });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
        QVERIFY(!result->ok);
        // Far above the 300 ms limit to allow for a slow machine, yet low enough to show that the
        // given limit was used and not a long default.
        QVERIFY(t.elapsed() < 5000);
        QVERIFY(result->error.contains("délai"));
    }

    void config_keys()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("app.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The doubled backslash puts the two characters \n into the JSON, and the parser turns
        // them into a real line break. That is why the check below expects one after the PEM
        // header.
        f.write(json("{'app_name':'Veltrac','version':'1.0','update_url':'https://u.example/version.json',"
                     "'update_public_key':'-----BEGIN PUBLIC KEY-----\\nAA\\n-----END PUBLIC KEY-----\\n'}"));
        f.close();
        const UpdateConfig c = read_update_config(f.fileName());
        QCOMPARE(c.manifest_url, QUrl("https://u.example/version.json"));
        QVERIFY(c.public_key_pem.startsWith("-----BEGIN PUBLIC KEY-----\n"));
        // The file has no publisher, and a missing key reads as empty.
        QVERIFY(c.publisher.isEmpty());
        // A missing file gives an empty configuration rather than an error, and an empty address
        // is what makes the checker answer NotConfigured.
        QVERIFY(read_update_config(dir.filePath("missing.json")).manifest_url.isEmpty());
    }
};

// Runs the slots under a QCoreApplication, which provides the event loop that the network code and
// the polling need, without a display.
QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_update_check.moc"
