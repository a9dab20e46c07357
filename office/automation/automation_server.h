// The automation server: serves automation objects on the D-Bus session bus (see README.md for
// the transport contract). The office program starts it once at start-up, on its interface thread,
// and destroys it on the way out.
//
//   auto server = office::automation::StartAutomationServer(host);
//   ...                                // the program's event loop runs; calls arrive in it
//   server->JobClosing(job);           // from the job's close, before the job is destroyed
//   server.reset();                    // at exit: every object is freed, the name released
#pragma once

#include <memory>
#include <string>

#include "automation_host.h"

namespace office {
class KdrxDoc;
}

namespace office::automation {

// The well-known name that stands for the running object, and the class factory's object.
inline constexpr const char* kBusName = "org.halcyra.kestrad.Application";
inline constexpr const char* kFactoryPath = "/org/halcyra/kestrad/Application";

// The most automation objects one client (one bus connection) may hold at once.
inline constexpr int kObjectsPerClient = 16;

class AutomationServer {
 public:
  virtual ~AutomationServer() = default;
  // A job is about to close: enumerations opened on it answer "no job" from now on.
  virtual void JobClosing(office::KdrxDoc& job) = 0;
  // The number of automation objects that clients hold now.
  virtual int ObjectCount() const = 0;
};

// Connects to the session bus, registers the class factory in the calling thread's main context
// (calls then run in that thread, between its events) and becomes the owner of the well-known
// name `bus_name`. Null, with the reason in `error`, when the bus cannot be reached or another
// program owns the name (the server is then not the running object). The host must outlive the
// server.
std::unique_ptr<AutomationServer> StartAutomationServer(AutomationHost& host, std::string* error = nullptr,
                                                        const std::string& bus_name = kBusName);

// True when some process owns the well-known name now (another instance is the running object).
bool IsActiveObjectRegistered(const std::string& bus_name = kBusName);

}  // namespace office::automation
