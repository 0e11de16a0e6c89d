// The real services of the update check: Qt Network for HTTP, OpenSSL for detached
// signatures, QProcess for the installer start.
#include "update_check.h"

#include "i18n.h"

#include <QMetaObject>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

namespace veltrac {

namespace {

// The most that one read takes from a reply and one write hands to a sink; take_data keeps a
// buffer of this size on the stack.
constexpr qint64 CHUNK = 8192;
constexpr int MAX_REDIRECTS = 5;
constexpr int SIGNATURE_TIMEOUT_MS = 10000;
constexpr qint64 SIGNATURE_MAX_BYTES = 16 * 1024;
constexpr int DOWNLOAD_TOTAL_TIMEOUT_MS = 30 * 60 * 1000; // a trickling server cannot hold us

// One GET, followed by the reply's signals. With a sink the body is streamed into it; without
// one it is collected. Its own reasons for failing are worded in `lang`. Every wait is bounded by the timer, which restarts on each arrival of
// data when `idle` is set; an idle transfer is also bounded as a whole. The end is told from the
// event loop, after the reply's own signal has returned.
class Transfer : public QObject {
public:
    // Starts the request at once. The object belongs to `parent` and otherwise deletes itself
    // after telling its end, so callers keep no pointer to it. The sink is only borrowed and has
    // to stay open for writing until then.
    Transfer(QNetworkAccessManager& nam, const QString& lang, const QUrl& url, QIODevice* sink,
             int timeout_ms, bool idle, qint64 max_bytes, UpdateHttp::Done done, QObject* parent)
        : QObject(parent), lang_(lang), sink_(sink), max_bytes_(max_bytes), done_(std::move(done))
    {
        QNetworkRequest request(url);
        // With this policy Qt stops at each redirect and waits for redirectAllowed, so the target
        // can be checked before anything is requested from it.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setMaximumRedirectsAllowed(MAX_REDIRECTS);
        request.setTransferTimeout(0); // the timer below bounds the waits
        reply_ = nam.get(request);
        timer_.setSingleShot(true);
        timer_.setInterval(timeout_ms);
        // For a download this bounds the silence between two arrivals. For a get it is never
        // restarted and therefore bounds the whole answer, with the same interval as `total_`.
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            abort(veltrac::tr(lang_, QStringLiteral("update_timed_out")));
        });
        total_.setSingleShot(true);
        // A download that receives a few bytes every 20 s keeps restarting a 30000 ms `timer_`, so
        // only this second limit of 1,800,000 ms stops it.
        total_.setInterval(idle ? DOWNLOAD_TOTAL_TIMEOUT_MS : timeout_ms);
        QObject::connect(&total_, &QTimer::timeout, this, [this] {
            abort(veltrac::tr(lang_, QStringLiteral("update_timed_out")));
        });
        QObject::connect(reply_, &QNetworkReply::redirected, this, [this](const QUrl& target) {
            if (is_allowed_update_url(target))
                emit reply_->redirectAllowed();
            else
                abort(veltrac::tr(lang_, QStringLiteral("update_redirect_refused"),
                         {{QStringLiteral("url"), target.toString()}}));
        });
        QObject::connect(reply_, &QNetworkReply::readyRead, this, [this, idle] {
            if (ended_)
                return;
            if (idle)
                timer_.start();
            take_data();
        });
        QObject::connect(reply_, &QNetworkReply::finished, this, [this] { end(); });
        timer_.start();
        total_.start();
        // A reply may be finished before its signals were connected, and would then never report
        // again. Calling end() here is harmless in any case: a second call returns at `ended_`,
        // and the result is posted, so `done` still runs after the constructor has returned.
        if (reply_->isFinished())
            end();
    }
    // Deletion is how a transfer is cancelled. Qt discards calls still queued for a destroyed
    // object, so `done` is not told afterwards. The reply is handed to deleteLater because this
    // may run while one of its signals is being delivered.
    ~Transfer() override
    {
        if (reply_) {
            // Only our own connections: the reply's own to its network thread carry the abort.
            QObject::disconnect(reply_, nullptr, this, nullptr);
            reply_->abort();
            reply_->deleteLater();
        }
    }

    bool ended() const { return ended_; }

private:
    // Empty when the answer has no HTTP status yet or one below 400; callers take an empty text as
    // "no error". Status 404 gives a message with the code and the address the reply ended up at,
    // which after redirects differs from the one requested.
    QString status_error() const
    {
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() >= 400)
            return veltrac::tr(lang_, QStringLiteral("update_http_status"),
                      {{QStringLiteral("code"), QString::number(status.toInt())},
                       {QStringLiteral("url"), reply_->url().toString()}});
        return {};
    }

    // Moves everything the reply has buffered into the sink or `body_`. Called on each arrival and
    // once more from end(), since data can still be waiting when the reply finishes.
    void take_data()
    {
        if (!error_.isEmpty())
            return;
        // An error page is not an installer: stop before writing any of it.
        if (const QString status = status_error(); !status.isEmpty()) {
            abort(status);
            return;
        }
        char buffer[CHUNK];
        while (reply_->bytesAvailable() > 0) {
            const qint64 n = reply_->read(buffer, CHUNK);
            if (n <= 0)
                break;
            // Counted before the chunk is stored, so no byte past the limit reaches the sink. With
            // a limit of 65536, an answer of exactly 65536 bytes passes and one more byte refuses
            // it.
            received_ += n;
            if (received_ > max_bytes_) {
                abort(veltrac::tr(lang_, QStringLiteral("update_answer_too_large")));
                return;
            }
            if (sink_) {
                // A short write counts as failure too, because the missing bytes would leave a
                // hole in the file.
                if (sink_->write(buffer, n) != n) {
                    abort(veltrac::tr(lang_, QStringLiteral("update_write_failed"),
                             {{QStringLiteral("error"), sink_->errorString()}}));
                    return;
                }
            } else {
                body_.append(buffer, n);
            }
        }
    }

    // Only the first reason is kept, as later ones are mostly consequences of it. When called from
    // take_data within end(), the nested end() returns at once and the outer one goes on with
    // `error_` set.
    void abort(const QString& why)
    {
        if (error_.isEmpty())
            error_ = why;
        end();
    }

    // Takes what is left, stops the reply's signals and posts the result.
    void end()
    {
        if (ended_)
            return;
        // Set before take_data, which can come back here through abort; without it the result
        // could be posted twice.
        ended_ = true;
        timer_.stop();
        total_.stop();
        if (error_.isEmpty()) {
            take_data();
            // The status text goes before Qt's own wording, so that an HTTP failure names its code
            // and address.
            if (error_.isEmpty() && reply_->error() != QNetworkReply::NoError)
                error_ = status_error().isEmpty() ? reply_->errorString() : status_error();
            if (error_.isEmpty())
                error_ = status_error();
        }
        // Disconnected before the abort below, because QNetworkReply::abort emits finished itself.
        QObject::disconnect(reply_, nullptr, this, nullptr);
        if (!error_.isEmpty())
            reply_->abort(); // nothing more of a refused answer
        QMetaObject::invokeMethod(this, [this] {
            UpdateHttp::Result result{error_.isEmpty(), std::move(body_), error_};
            // `done` may destroy the client and with it this transfer. The callback and the result
            // are therefore moved into locals and the deletion is requested first; after the call
            // no member may be touched.
            auto done = std::move(done_);
            deleteLater();
            done(std::move(result));
        }, Qt::QueuedConnection);
    }

    QString lang_;
    QTimer timer_;
    QTimer total_;
    // Becomes null by itself if the reply is destroyed first, which the destructor checks.
    QPointer<QNetworkReply> reply_;
    QIODevice* sink_; // owned by the caller
    qint64 max_bytes_;
    qint64 received_ = 0;
    QByteArray body_;
    // Empty as long as nothing has failed; the result's `ok` is derived from it.
    QString error_;
    bool ended_ = false;
    UpdateHttp::Done done_;
};

class QtUpdateHttp : public UpdateHttp {
public:
    explicit QtUpdateHttp(QString lang) : lang_(std::move(lang)) {}
    void get(const QUrl& url, int timeout_ms, qint64 max_bytes, Done done) override
    {
        new Transfer(nam_, lang_, url, nullptr, timeout_ms, false, max_bytes, std::move(done), &transfers_);
    }
    void download(const QUrl& url, QIODevice& sink, int idle_timeout_ms, qint64 max_bytes,
                  Done done) override
    {
        new Transfer(nam_, lang_, url, &sink, idle_timeout_ms, true, max_bytes, std::move(done),
                     &transfers_);
    }
    // Deleting inside the loop is fine: findChildren returns a list of its own, not the live
    // children.
    void abort_all() override
    {
        // One whose end is posted already stays until then: it is what tells its end.
        for (Transfer* t : transfers_.findChildren<Transfer*>(Qt::FindDirectChildrenOnly))
            if (!t->ended())
                delete t;
    }

private:
    QString lang_;
    QNetworkAccessManager nam_;
    // Must stay declared after `nam_`. Members are destroyed in reverse order, so the transfers
    // can still abort their replies while the manager that owns them exists.
    QObject transfers_; // ended with the client: their replies aborted, nothing told
};

// Takes the oldest entry of this thread's OpenSSL error queue and drops the rest, so they can't
// turn up in a later message. A signature that merely doesn't match may leave the queue empty; the
// general text is used then.
QString openssl_error(const QString& lang)
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (!code)
        return veltrac::tr(lang, QStringLiteral("update_signature_invalid"));
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};

// A 64-byte Ed25519 signature arrives either as those 64 bytes or as 88 Base64 characters, perhaps
// with a final newline, which is trimmed because strict decoding refuses it. When decoding fails
// the untrimmed input is returned: a raw signature may begin or end with a byte that looks like
// whitespace.
QByteArray decode_signature(const QByteArray& signature)
{
    // Base64 text when it holds nothing else; raw bytes otherwise.
    const QByteArray trimmed = signature.trimmed();
    static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/=\\s]+$"));
    if (!trimmed.isEmpty() && base64.match(QString::fromLatin1(trimmed)).hasMatch()) {
        auto decoded = QByteArray::fromBase64Encoding(trimmed, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            return *decoded;
    }
    return signature;
}

class ProcessLauncher : public InstallerLauncher {
public:
    explicit ProcessLauncher(QString lang) : lang_(std::move(lang)) {}
    bool start(const QString& installer_path, QString* error) override
    {
        QString program = installer_path;
        QStringList args;
#if defined(Q_OS_MACOS)
        // A package is a document, not a program, so the system's `open` is started with it as
        // argument. Success then means that `open` was started.
        program = QStringLiteral("/usr/bin/open");
        args << installer_path;
#elif !defined(Q_OS_WIN)
        // Replaces the whole mode: the owner may read, write and execute, group and others get
        // nothing.
        QFile::setPermissions(installer_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ExeOwner);
#endif
        // Tells only whether the process could be started; its exit code is not seen.
        if (QProcess::startDetached(program, args))
            return true;
        if (error)
            *error = veltrac::tr(lang_, QStringLiteral("update_launch_failed"),
                        {{QStringLiteral("path"), installer_path}});
        return false;
    }

private:
    QString lang_;
};

} // namespace

std::unique_ptr<UpdateHttp> make_qt_update_http(const QString& lang)
{
    return std::make_unique<QtUpdateHttp>(lang);
}

bool verify_detached_signature(const QByteArray& data, const QByteArray& signature,
                               const QByteArray& public_key_pem, const QString& lang,
                               QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Errors left by earlier OpenSSL calls on this thread would otherwise be reported as the
    // reason here.
    ERR_clear_error();
    // The memory BIO reads the key text in place without copying it, so `public_key_pem` has to
    // outlive it.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(public_key_pem.constData(),
                                                      int(public_key_pem.size())));
    std::unique_ptr<EVP_PKEY, PkeyFree> key(
        bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key)
        return fail(veltrac::tr(lang, QStringLiteral("update_public_key_unreadable")));
    const QByteArray sig = decode_signature(signature);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx)
        return fail(openssl_error(lang));
    // The key decides the scheme, never the signature, so a signature can't choose a weaker check.
    const int type = EVP_PKEY_get_base_id(key.get());
    EVP_PKEY_CTX* pctx = nullptr; // owned by ctx
    if (type == EVP_PKEY_ED25519) {
        // Ed25519 hashes internally: OpenSSL requires a null digest here and accepts only the
        // one-shot EVP_DigestVerify, which is why all data must be in memory or mapped.
        if (EVP_DigestVerifyInit(ctx.get(), &pctx, nullptr, nullptr, key.get()) != 1)
            return fail(openssl_error(lang));
    } else if (type == EVP_PKEY_RSA || type == EVP_PKEY_RSA_PSS) {
        // PSS has to be set explicitly, as a plain RSA key defaults to PKCS#1 v1.5 padding. The
        // salt length is taken from the signature, so signers may use different ones.
        if (EVP_DigestVerifyInit(ctx.get(), &pctx, EVP_sha256(), nullptr, key.get()) != 1
            || EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PSS_PADDING) != 1
            || EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_AUTO) != 1
            || EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, EVP_sha256()) != 1)
            return fail(openssl_error(lang));
    } else {
        return fail(veltrac::tr(lang, QStringLiteral("update_key_type_unsupported")));
    }
    const int ok = EVP_DigestVerify(ctx.get(),
                                    reinterpret_cast<const unsigned char*>(sig.constData()),
                                    std::size_t(sig.size()),
                                    reinterpret_cast<const unsigned char*>(data.constData()),
                                    std::size_t(data.size()));
    // Only 1 means a match. 0 and negative values are both failures, so a test for non-zero would
    // accept errors.
    if (ok != 1)
        return fail(openssl_error(lang));
    return true;
}

void DetachedSignatureVerifier::verify(const QString& installer_path, const QUrl& installer_url,
                                       Done done)
{
    QUrl sig_url = installer_url;
    // Only the path grows and a query stays behind it: "/a.run?x=1" becomes "/a.run.sig?x=1".
    sig_url.setPath(installer_url.path() + QStringLiteral(".sig"));
    // Only copies are kept: the verifier may be gone when the signature arrives.
    http_.get(sig_url, SIGNATURE_TIMEOUT_MS, SIGNATURE_MAX_BYTES,
              [installer_path, key = key_, lang = lang_, done](const UpdateHttp::Result& sig) {
                  if (!sig.ok)
                      return done(false, veltrac::tr(lang,
                                                     QStringLiteral("update_signature_missing"),
                                                     {{QStringLiteral("error"), sig.error}}));
                  QFile file(installer_path);
                  if (!file.open(QIODevice::ReadOnly))
                      return done(false, update_file_error_text(lang, installer_path,
                                                                file.errorString()));
                  // Mapped, not read: an installer may be large. An empty file cannot be mapped.
                  const qint64 size = file.size();
                  const uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
                  // fromRawData doesn't copy, so `file` must stay open while `data` is in use. If
                  // mapping fails, the file is read into memory instead.
                  const QByteArray data = mapped
                      ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(size))
                      : file.readAll();
                  QString error;
                  const bool ok = verify_detached_signature(data, sig.body, key, lang, &error);
                  done(ok, error);
              });
}

#if !defined(Q_OS_WIN)
std::unique_ptr<InstallerVerifier> make_platform_verifier(const UpdateConfig& config,
                                                          UpdateHttp& http, const QString& lang)
{
    // A key of nothing but whitespace counts as not configured.
    if (config.public_key_pem.trimmed().isEmpty())
        return nullptr;
    return std::make_unique<DetachedSignatureVerifier>(http, config.public_key_pem, lang);
}
#endif

std::unique_ptr<InstallerLauncher> make_process_launcher(const QString& lang)
{
    return std::make_unique<ProcessLauncher>(lang);
}

} // namespace veltrac
