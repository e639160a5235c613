#pragma once
// The store on a database server, whose driver lives in a module of its own that is loaded when
// such a store is first made: a program whose settings name no server never loads the server's
// client library (and what that library loads) at start.

#include <memory>
#include <string>

#include "platform/store/driver.h"

namespace store {

// The module's file name and the name of its entry.
inline constexpr const char* kServerModule = "libsuite_store_pg.so";
inline constexpr const char* kServerEntry = "suite_store_server_driver";
inline constexpr const char* kServerBusyEntry = "suite_store_server_busy";

extern "C" {
// A new driver, owned by the caller, for `layout` on the server that `connection` names.
using ServerDriverFn = Driver* (*)(const Layout* layout, const char* connection);
// Gives the module the program's busy cursor.
using ServerBusyFn = void (*)(void (*show)(bool on));
}

// The module's file for the program at `exe`: beside its install (or the build tree's, for a
// program of the build tree); where `exe` is not an absolute path (the program's own path
// could not be read), the install prefix's, never a path relative to the current folder.
std::string ServerModulePath(const std::string& exe);

// The server's driver; where its module cannot be loaded, a driver whose every action fails
// with the reason, so that the failure reaches the user as any failure to open does.
std::unique_ptr<Driver> ServerDriver(const Layout& layout, const std::string& connection);

}  // namespace store
