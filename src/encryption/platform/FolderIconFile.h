#pragma once

// Whether the program keeps a folder icon file ("desktop.ini") at the top of a synchronised folder. Where
// it does, a conversion leaves that file out and the icon is written anew; here the icon overlay writes
// none, so a "desktop.ini" at the top is the user's own file and travels like any other.
namespace FolderIconFile {
constexpr bool writtenByTheProgram = false;
}
