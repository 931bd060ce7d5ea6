#include "cli/Commands.h"

namespace cli {

proto::CounterClient Session::client(uint8_t address) const {
    proto::CounterClient c(connection.link(), connection.iface().framing, address, connection.iface().purgeTx);
    c.setObserver(observer);
    return c;
}

std::string Session::counterName(uint8_t address) const {
    const proto::Interface& i = connection.iface();
    std::string s = "the counter";
    if (i.addressed) s += " at address " + std::to_string(address);
    return s + " (" + std::string(i.key) + ", " + connection.describe() + ")";
}

int Session::failed(const std::string& what, proto::Failure failure, uint8_t address) const {
    // A port that closed under the exchange is no silent counter: the wiring is not to blame.
    if (!connection.alive()) {
        err << "pp_ctl: " << what << ": the " << connection.describe() << " went away\n";
        return ExitPort;
    }
    err << "pp_ctl: " << what << ": " << counterName(address) << ": " << proto::Describe(failure) << "\n";
    if (failure == proto::Failure::NoAnswer) {
        err << "pp_ctl: check the wiring and power";
        if (connection.iface().addressed) err << ", the address (--address) and the speed (--baud)";
        err << "\n";
    }
    return ExitCounter;
}

}  // namespace cli
