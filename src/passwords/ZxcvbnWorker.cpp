/*
 * Blocks the calling thread in process() for the estimate, then emits score and password together.
 */
#include "ZxcvbnWorker.h"

#include "PasswordStrength.h"

ZxcvbnWorker::ZxcvbnWorker(const QString &password, QObject *parent) : QObject(parent), m_password(password) {}

void ZxcvbnWorker::process()
{
    emit computedScore(estimatePasswordScore(m_password), m_password);
}
