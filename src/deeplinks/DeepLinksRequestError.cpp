#include "DeepLinks.h"

#include <QDebug>

// PLACEHOLDER: the share-link requests replace this file with the error box.
void DeepLinks::showRequestError(ErrorCode code, bool isFile)
{
    qWarning() << "DeepLinks::showRequestError: code:" << int(code) << "isFile:" << isFile;
}
