#pragma once

// The step-by-step trace of the move detection is written only while the application log exists
// and its level is VERB; at every other level, and without an application log, it stays silent.
namespace MoveRenameTrace {
bool isOn();
}
