// A TForm1 on scripted FTDI converters, a fixed clock and a private working folder; answers are
// queued on the driver (USB, RS485(MV)) or on a fake serial link (RS485(COM)).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/SimFtdiDriver.h"
#include "tests/support/TestSupport.h"
#include "ui/PP_Conf.h"

namespace testing_support {

inline Bytes ReportPayload(uint8_t seq, uint16_t in, uint16_t out, uint8_t mode = 0, uint8_t status = 0) {
    proto::CounterReport r{};
    r.Sequence = seq;
    r.CountIn = in;
    r.CountOut = out;
    r.Mode = mode;
    r.Status = status;
    return RecordBytes(r);
}

inline proto::DeviceSettings SampleSettings() {
    return MakeSettings({.address = 17, .mode = proto::ModeIndication | proto::ModeSwapInOut | 0xA0, .opaqueFrom = 0xB0,
                         .distance = 98, .opaque2 = 0x5C, .baud = 57600});
}

class WindowTest : public ::testing::Test {
protected:
    WindowTest() {
        driver.plug("Kelvarion", "KV000123");
        Restart();
    }

    // A fresh window, as at program start, on the same converters and folder.
    void Restart() {
        form = std::make_unique<ui::TForm1>(
            ui::Environment{driver, clock, links::PortSources{dir.path().string(), dir.path().string(), ""},
                            (dir.path() / "Config.ini").string()});
    }

    static proto::Framing FramingFor(int kind) { return kind == 0 ? proto::Framing::Direct : proto::Framing::Addressed; }

    Bytes Answer(int kind, uint8_t start, uint8_t command, const Bytes& payload = {}, uint8_t address = 250) {
        return MakeFrame(FramingFor(kind), start, command, payload, address);
    }

    // Selects the interface from code (no handler runs) and, on the FTDI interfaces, opens
    // the converter without the connection sequence.
    void Select(int kind) {
        form->cbInterface.setItemIndex(kind);
        if (kind == 2) {
            form->state().comLink = &com;
        } else if (kind == 0 || kind == 1) {
            const char* description = kind == 0 ? "Kelvarion" : "RS485";
            driver.plug(description, "AD000777");
            ASSERT_TRUE(form->converter().open({links::InterfaceAt(kind), {}, 0}, nullptr));
            form->state().set(ui::FtdiLinkOpen);
            driver.clearCalls();
        }
    }

    // One exchange of the given command, answered with the given bytes (none: no answer).
    void Run(int kind, uint8_t command, const Bytes& answer) {
        if (kind == 2)
            com.answers.push_back(answer);
        else
            driver.pending.push_back(answer);
        if (kind == 0)
            proto::BuildRequest(proto::Frame(form->state().DirectBuffer), command);
        else
            proto::BuildRequest(proto::Frame(form->state().AddressedBuffer), command, uint8_t{250});
        ui::Exchange(form->context());
    }

    // The frames the counter received, over whichever link the interface uses.
    const std::vector<Bytes>& Sent(int kind) const { return kind == 2 ? com.writes : driver.writes; }

    void QueueConnectAnswers(int kind, const proto::DeviceSettings& s = SampleSettings()) {
        proto::DeviceInfo info{};
        info.SerialNumber = 4242;
        driver.pending.push_back(Answer(kind, proto::StartData, proto::CmdReadInfo, RecordBytes(info)));
        driver.pending.push_back(Answer(kind, proto::StartData, proto::CmdReadSettings, RecordBytes(s)));
        driver.pending.push_back(Answer(kind, proto::StartData, proto::CmdReadCounters, ReportPayload(0, 0, 0)));
    }

    TempDir dir;
    SimFtdiDriver driver;
    FakeLink com;
    FixedClock clock;
    std::unique_ptr<ui::TForm1> form;
};

}  // namespace testing_support
