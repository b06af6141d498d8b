#pragma once

#include "ISafetyNoticeFactory.h"

// The log's Safety Notice as the program's warning box, asking whether to leave the detailed log level.
class SafetyNoticeFactory : public ISafetyNoticeFactory
{
public:
    QDialog *createNotice(QWidget *parent) override;
};
