#pragma once

#include <QDialog>
#include <QStringList>

// The program's message box as its callers see it.
class IMessageBoxDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Type { NoIcon = 0, Information = 1, Warning = 2, Critical = 3 };
    Q_ENUM(Type)

    enum ButtonRole { Invalid = -1, AcceptRole = 0, RejectRole = 1 };
    Q_ENUM(ButtonRole)

    enum class StandardButton {
        NoButton = 0,
        Ok = 1,
        Cancel = 2,
        Close = 4,
        Yes = 8,
        No = 16,
        Continue = 32,
        Logout = 64,
        CreateNew = 128,
        UseExisting = 256,
        ShowFAQ = 512
    };
    Q_ENUM(StandardButton)
    Q_DECLARE_FLAGS(StandardButtons, StandardButton)

    explicit IMessageBoxDialog(QWidget *parent = nullptr) : QDialog(parent) {}

    // Fills a default-constructed box as a critical message and runs it modally; 0 when accepted.
    virtual int showMessage(QWidget *parent, const QString &title, const QString &header, const QStringList &lines,
                            StandardButtons buttons, bool breakLines, int minimumLineLength) = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(IMessageBoxDialog::StandardButtons)
