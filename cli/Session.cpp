/*
 * Builds a client for one counter address on the session's connection, names that counter for
 * messages, and reports a failed exchange on standard error. failed picks the exit code: ExitPort
 * when the connection is no longer alive, otherwise ExitCounter, with a wiring hint after a
 * NoAnswer.
 */
#include "cli/Commands.h"
#include "texts/Failure.h"
#include "texts/Texts.h"

namespace cli {

using texts::Msg;
using texts::Text;

// Each call makes a new client on the shared link, with the interface's framing and purgeTx and
// the session's observer.
proto::CounterClient Session::client(uint8_t address) const {
    proto::CounterClient c(connection.link(), connection.iface().framing, address, connection.iface().purgeTx);
    c.setObserver(observer);
    return c;
}

std::string Session::counterName(uint8_t address) const {
    const links::Interface& i = connection.iface();
    // The address appears only on an addressed interface, such as a bus.
    if (i.addressed) return Text(Msg::CtlTheCounterAt, {std::to_string(address), i.key, connection.describe()});
    return Text(Msg::CtlTheCounter, {i.key, connection.describe()});
}

// When said is given it receives the sentence that was printed; otherwise the sentence goes into a
// local that is thrown away.
int Session::failed(const std::string& what, proto::Failure failure, uint8_t address, bool hint, std::string* said) const {
    std::string ignored;
    std::string& sentence = said ? *said : ignored;
    // A port that closed under the exchange is no silent counter: the wiring is not to blame.
    if (!connection.alive()) {
        sentence = Text(Msg::CtlWentAway, {what, connection.describe()});
        err << "pp_ctl: " << sentence << "\n";
        return ExitPort;
    }
    sentence = Text(Msg::CtlFailedAt, {what, counterName(address), texts::FailureText(failure)});
    err << "pp_ctl: " << sentence << "\n";
    // The wiring hint follows only a NoAnswer, and only when the caller asks for it with hint.
    if (failure == proto::Failure::NoAnswer && hint) checkWiring();
    return ExitCounter;
}

void Session::checkWiring() const {
    err << "pp_ctl: " << Text(connection.iface().addressed ? Msg::CtlCheckWiringBus : Msg::CtlCheckWiring) << "\n";
}

}  // namespace cli
