#include "AccountListing.h"

#include <QTextStream>

#include <algorithm>

#include "FakeFileSafes.h"
#include "FakeLogin.h"
#include "ServiceStore.h"

namespace AccountListing {

bool write(ServiceStore &store, const QString &account, QTextStream &out, QString *error)
{
    const QString name = account.toLower();
    const QList<FakeLoginAccount> accounts = store.accounts();
    const bool known = std::any_of(accounts.cbegin(), accounts.cend(),
                                   [&name](const FakeLoginAccount &candidate) { return candidate.name == name; });
    QList<FakeObject> objects = store.objects();
    const QList<ServiceStore::StoredSafe> safes = store.safes();
    const QList<FakeDeepLink> links = store.shareLinks();
    if (store.readFailed()) {
        *error = store.errorString();
        return false;
    }
    if (!known) {
        *error = QStringLiteral("there is no account \"%1\" in %2").arg(name, store.path());
        return false;
    }
    std::sort(objects.begin(), objects.end(), [](const FakeObject &a, const FakeObject &b) { return a.path < b.path; });
    out << "Account \"" << name << "\"\n";
    for (const ServiceStore::StoredSafe &safe : safes) {
        if (safe.owner != name)
            continue;
        QStringList lines;
        int files = 0;
        int folders = 0;
        qint64 bytes = 0;
        for (const FakeObject &object : std::as_const(objects)) {
            if (object.safeId != safe.safeId)
                continue;
            if (object.type == QLatin1String("d")) {
                ++folders;
                lines << QStringLiteral("  folder  %1").arg(object.path);
                continue;
            }
            ++files;
            bytes += object.size;
            QString digest = object.checksum;
            digest.remove(QStringLiteral("sha256:"));
            lines << QStringLiteral("  %1  %2  %3").arg(object.size).arg(digest, object.path);
        }
        for (const FakeDeepLink &link : links) {
            if (link.safeId != safe.safeId)
                continue;
            const QString actions = link.actions.isEmpty() ? QStringLiteral("-") : link.actions.join(QLatin1Char(','));
            lines << QStringLiteral("  link %1  %2  %3  %4  %5  %6")
                         .arg(link.number)
                         .arg(link.deepLinkId, link.folder ? QStringLiteral("folder") : QStringLiteral("file"), actions,
                              link.url, link.path);
        }
        out << "Safe \"" << safe.record.value(QStringLiteral("safe_name")).toString() << "\" ("
            << safe.record.value(QStringLiteral("safe_type")).toString() << ", id " << safe.safeId << "): " << files
            << (files == 1 ? " file, " : " files, ") << folders << (folders == 1 ? " folder, " : " folders, ") << bytes
            << " bytes\n";
        for (const QString &line : std::as_const(lines))
            out << line << '\n';
    }
    out.flush();
    return true;
}

} // namespace AccountListing
