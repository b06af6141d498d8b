#pragma once

#include <QString>

// One path of the move detection's path tree with what the folder pass decided about it.
struct NodeData
{
    // The node's own name: the last component of its path.
    QString name;
    // The relative path within the sync setting as the caller passed it.
    QString fullPath;
    // Where the node goes: for a folder its name at the new place; never written for a file.
    QString newName;
    // For a file the folder it moved to; for a folder the folder that will hold it (empty for the
    // sync root, "*" while it follows its parent).
    QString newPath;
    // The path is a file in the last synchronised state.
    bool isFile = false;
    // The node moves as part of a folder move (or, for a file, its file move may be merged into one).
    bool move = false;

    // One debug line with every field, written only while the application log traces (VERB).
    void print() const;
};
