#pragma once

#include "ApiDravoRI.h"
#include "Nothing.h"

class StatisticsData;

// Posts the usage statistics of a login; the outcome is only logged.
class StatisticsRI : public ApiDravoRI
{
    Q_OBJECT
public:
    StatisticsRI(ISession *session, QObject *parent);

    void sendStatistics(const StatisticsData &data);
    void onFinished(const EmptyResult &result);
};
