// Gives the resource library a translation unit of its own; the resources are added by CMake.
