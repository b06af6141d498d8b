#pragma once

// The kinds of file-safe request, as faults of a test can be aimed at them; Any matches every request.
enum class FakeRequestKind { Any, SafeList, ObjectList, CreateFolder, Upload, Download, Move, Delete, Other };
