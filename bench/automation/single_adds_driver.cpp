// The single-adds benchmark's client as a whole process: attaches to the automation server on
// the session bus and adds points one AddPointData call each, as an outside program would.
//
//   bench_automation_adds_driver <count>      (exit code 0 when every add succeeded)
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bus_client.h"

namespace {

constexpr int kAddPointData = 3;
constexpr std::size_t kPointRecord = 624;

// A point record with the number "P<number>" at (number, number / 2).
std::vector<unsigned char> PointRecord(int number) {
  std::vector<unsigned char> r(kPointRecord, 0);
  const std::string name = "P" + std::to_string(number);
  for (std::size_t k = 0; k < name.size() && k < 63; ++k) r[4 + 2 * k] = static_cast<unsigned char>(name[k]);
  const double x = number, y = number * 0.5;
  std::memcpy(&r[328], &x, 8);
  std::memcpy(&r[336], &y, 8);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <count>\n", argv[0]);
    return 2;
  }
  const int count = std::atoi(argv[1]);
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!connection) return 2;
  automation_bench::Client client(connection);
  if (!client.ok()) return 2;
  for (int k = 0; k < count; ++k) {
    const int status =
        client.Invoke(kAddPointData,
                      automation_bench::Args({automation_bench::Record(PointRecord(k)), g_variant_new_boolean(FALSE)}));
    if (status != 0) {
      std::fprintf(stderr, "add %d answered %d\n", k, status);
      return 1;
    }
  }
  g_object_unref(connection);
  return 0;
}
