// The server's driver as a module, loaded by ServerDriver (platform/store/server_driver.h) when a
// store on a server is first made.

#include "platform/runtime/busy.h"
#include "platform/store/pg/pg_file.h"
#include "platform/store/server_driver.h"

extern "C" __attribute__((visibility("default"))) store::Driver* suite_store_server_driver(
    const store::Layout* layout, const char* connection) {
    return new store::PgFile(*layout, connection);
}

// The module keeps copies of the platform's own; its waits show the program's busy cursor.
extern "C" __attribute__((visibility("default"))) void suite_store_server_busy(
    void (*show)(bool on)) {
    rt::SetBusyHandler(show != nullptr ? rt::BusyHandler(show) : rt::BusyHandler());
}
