#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The platform's store of generic credentials of the logged-on user, keyed by target name.
// Each entry is a blob with optional named attributes.
class ICredentialManager
{
public:
    // Largest blob and longest target name an entry may have.
    static constexpr int MaxBlobSize = 2560;
    static constexpr int MaxTargetLength = 32767;

    enum class Failure {
        None,
        NotFound,
        // No credential service answers for this session (none running, no bus, no answer in time, or its
        // collection stays locked).
        NoSession,
        InvalidParameter,
        BlobTooLarge,
        TargetTooLong,
        Other,
    };

    struct Credential
    {
        QByteArray blob;
        QHash<QString, QByteArray> attributes;
    };

    struct Outcome
    {
        Failure failure = Failure::None;
        // The service's own error number and text, for the log and the job's error text.
        int systemCode = 0;
        QString systemText;
        bool ok() const { return failure == Failure::None; }
    };

    virtual ~ICredentialManager() = default;

    virtual Outcome read(const QString &target, Credential &credential) = 0;
    virtual Outcome write(const QString &target, const Credential &credential) = 0;
    virtual Outcome remove(const QString &target) = 0;
};
