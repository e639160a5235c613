#pragma once
// The busy call: the program says that it is waiting (for a lock another program holds, say),
// so that the person sees the busy cursor until it says that it is done. Calls come in pairs,
// on and then off, from any thread; pairs of several threads may overlap. The display installs
// the handler; without one the call does nothing.

#include <functional>

namespace rt {

using BusyHandler = std::function<void(bool on)>;

// Replaces the process's handler; returns the previous one. Thread-safe.
BusyHandler SetBusyHandler(BusyHandler handler);
void ShowBusy(bool on);

}  // namespace rt
