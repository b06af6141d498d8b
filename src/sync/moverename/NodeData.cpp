/*
 * Writes a node's fields as one debug line, checking the trace state on each call.
 */
#include "NodeData.h"

#include "MoveRenameTrace.h"

#include <QDebug>

void NodeData::print() const
{
    if (!MoveRenameTrace::isOn())
        return;
    qDebug() << "Move:" << move << "isFile:" << isFile << "name:" << name << "fullPath:" << fullPath
             << "newName:" << newName << "newPath:" << newPath;
}
