// Uevents through umockdev that a slow client cannot turn into an abort.
//
// umockdev hands each uevent to every client's event socket without waiting, and aborts the
// sending process when a client's queue is full (ten datagrams by default): a program that reads
// its device monitor late, as on a loaded machine, would end the emulator mid-run. So each uevent
// here goes out only once every client's queue has room.
#pragma once

#include <umockdev.h>

#include <string>

namespace brivo::testing {

// Waits until every client's event socket in the testbed can take one more uevent; false when one
// still could not after timeoutMs (the uevent then goes out anyway).
bool WaitForUeventRoom(UMockdevTestbed* tb, int timeoutMs = 60000);

// How often a uevent had to wait for a client, in this process.
int UeventWaits();

// umockdev_testbed_uevent once there is room.
void SendUevent(UMockdevTestbed* tb, const std::string& devpath, const char* action);

// umockdev_testbed_add_from_string one record at a time (each sends an "add"), each once there is
// room. False with umockdev's message in *error when a record is refused.
bool AddRecords(UMockdevTestbed* tb, const std::string& records, std::string* error);

}  // namespace brivo::testing
