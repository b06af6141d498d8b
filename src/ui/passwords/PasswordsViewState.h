#pragma once

#include <QString>

// The passwords page's remembered selection and filter, kept across reloads.
struct PasswordsViewState
{
    // The remembered row.
    QString passwordId;
    QString searchText;
    // The category of the current category filter.
    QString category;
    // The safe of the current filter and of the remembered row (-2 all safes).
    int safeId = -2;
    bool rowSelected = false;
    bool allSafes = true;
    bool allCategories = true;
    bool noCategory = false;
};
