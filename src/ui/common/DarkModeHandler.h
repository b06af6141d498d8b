#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

class IThemeSource;
class QApplication;

// Holds the user's choice of colour mode, decides the current mode (following the desktop when asked to),
// stores both and announces every decision.
class DarkModeHandler : public QObject
{
    Q_OBJECT

public:
    enum DarkModePreference { SYSTEM = 0, DARK = 1, LIGHT = 2 };
    Q_ENUM(DarkModePreference)

    static constexpr int kPollIntervalMs = 30000;

    explicit DarkModeHandler(QObject *parent = nullptr);
    // The desktop setting is read from the given source (not owned) instead of the desktop itself.
    DarkModeHandler(IThemeSource *themeSource, QObject *parent = nullptr);
    ~DarkModeHandler() override;

    bool isDark() const;
    DarkModePreference preference() const;
    void setPreference(DarkModePreference preference);
    void updatePreference();
    bool isPolling() const;
    int pollInterval() const;
    // The poll's period; the default is kPollIntervalMs.
    void setPollInterval(int milliseconds);
    // From now on the choice and the mode are only held, never written to the settings: they were removed and
    // must stay so until the program ends.
    void stopStoring();
    bool isStoring() const { return m_storing; }

    static void registerResources(const QString &brand, bool isDark);
    static void initApplicationColorMode(QApplication *application);
    // A colour of the table of the stored mode; null when the table has no such name.
    static QString color(const QString &name);

signals:
    void darkModeStatus(bool isDark);

public slots:
    void detectModeWin();
    void on_modeDetected(bool isDark);

private:
    void storeMode();

    QTimer m_pollTimer;
    DarkModePreference m_preference = SYSTEM;
    bool m_isDark = false;
    bool m_storing = true;
    std::unique_ptr<IThemeSource> m_ownThemeSource;
    IThemeSource *m_themeSource;
};
