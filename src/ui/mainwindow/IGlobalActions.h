#pragma once

#include <QObject>

class ApplicationLog;
class MultiSyncher;

// The user commands that exist independently of any view, as the views that start a logout see them.
class IGlobalActions : public QObject
{
    Q_OBJECT

public:
    IGlobalActions(ApplicationLog *, QObject *parent, MultiSyncher *) : QObject(parent) {}

public slots:
    virtual void doLogout() = 0;
};
