// Installer verification on Windows: a valid Authenticode signature whose signer is the
// publisher named in the installation's configuration.
#include "update_check.h"

#if defined(Q_OS_WIN)

#include "i18n.h"

#include <QDir>

#include <string>

// clang-format off
#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>
// clang-format on

namespace veltrac {

namespace {

class AuthenticodeVerifier : public InstallerVerifier {
public:
    AuthenticodeVerifier(QString publisher, QString lang)
        : publisher_(std::move(publisher)), lang_(std::move(lang))
    {
    }

    // The address is unused because an Authenticode signature is embedded in the file. Nothing is
    // fetched through UpdateHttp, and `done` is called before this returns.
    void verify(const QString& installer_path, const QUrl&, Done done) override
    {
        QString error;
        const bool ok = check(installer_path, &error);
        done(ok, error);
    }

private:
    bool check(const QString& installer_path, QString* error)
    {
        const std::wstring file = QDir::toNativeSeparators(installer_path).toStdWString();
        WINTRUST_FILE_INFO file_info{};
        file_info.cbStruct = sizeof(file_info);
        // Only the pointer is stored, so `file` has to live until the closing WinVerifyTrust call.
        file_info.pcwszFilePath = file.c_str();
        WINTRUST_DATA data{};
        data.cbStruct = sizeof(data);
        data.dwUIChoice = WTD_UI_NONE;
        data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
        data.dwUnionChoice = WTD_CHOICE_FILE;
        data.pFile = &file_info;
        // Keeps the verification state in `data.hWVTStateData`, from which the signer is read
        // below. The state has to be released by a second call with WTD_STATEACTION_CLOSE.
        data.dwStateAction = WTD_STATEACTION_VERIFY;
        GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
        const HWND no_ui = static_cast<HWND>(INVALID_HANDLE_VALUE);
        const LONG status = WinVerifyTrust(no_ui, &action, &data);

        // The signer's name, read from the verified chain before its state is released.
        QString signer;
        if (status == ERROR_SUCCESS) {
            CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
            // Index 0 without the counter-signer flag is the first signer itself, not a timestamp;
            // certificate 0 of its chain is the signer's own, ahead of its issuers.
            CRYPT_PROVIDER_SGNR* sgnr
                = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
            CRYPT_PROVIDER_CERT* cert = sgnr ? WTHelperGetProvCertFromChain(sgnr, 0) : nullptr;
            if (cert && cert->pCert) {
                wchar_t name[512];
                const DWORD n = CertGetNameStringW(cert->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0,
                                                   nullptr, name, 512);
                // The count includes the terminating null, so 1 means no name was found. "Acme"
                // returns 5 and 4 characters are kept.
                if (n > 1)
                    signer = QString::fromWCharArray(name, int(n - 1));
            }
        }
        // Runs after a failed verification too, hence before either return below.
        data.dwStateAction = WTD_STATEACTION_CLOSE;
        WinVerifyTrust(no_ui, &action, &data);

        // The status is shown as eight hex digits: -2146762496 appears as 800b0100.
        if (status != ERROR_SUCCESS) {
            if (error)
                *error = veltrac::tr(lang_, QStringLiteral("update_authenticode_invalid"),
                                     {{QStringLiteral("code"),
                                       QStringLiteral("%1").arg(ulong(status), 8, 16,
                                                                QLatin1Char('0'))}});
            return false;
        }
        // Exact and case-sensitive. A signer whose name could not be read stays empty and is
        // refused, since make_platform_verifier lets no empty publisher through.
        if (signer != publisher_) {
            if (error)
                *error = veltrac::tr(lang_, QStringLiteral("update_signed_by_other"),
                                     {{QStringLiteral("signer"), signer},
                                      {QStringLiteral("publisher"), publisher_}});
            return false;
        }
        return true;
    }

    QString publisher_;
    QString lang_;
};

} // namespace

std::unique_ptr<InstallerVerifier> make_platform_verifier(const UpdateConfig& config, UpdateHttp&,
                                                          const QString& lang)
{
    // Trimmed because the later comparison is exact: a stray space in the configuration would
    // refuse every installer.
    const QString publisher = config.publisher.trimmed();
    if (publisher.isEmpty())
        return nullptr;
    return std::make_unique<AuthenticodeVerifier>(publisher, lang);
}

} // namespace veltrac

#endif
