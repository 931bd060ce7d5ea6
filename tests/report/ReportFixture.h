// Doors as a test of each kind leaves them, for the report's tests.
#pragma once

#include <string>
#include <vector>

#include "report/DoorRecord.h"

namespace reporttest {

struct DoorCase {
    const char* door;
    unsigned address;
    unsigned serial;
    unsigned countedIn, wrongIn, countedOut, wrongOut;
    proto::TestEnding ending = proto::TestEnding::Finished;
    bool beamFault = false;
};

// A walk of 20 each way at 2 %: figures as the counts give them, verdict as JudgeDoor gives it.
inline report::DoorRecord Door(const DoorCase& c, const std::string& vehicle = "Bus 1217") {
    report::DoorRecord r;
    r.vehicle = vehicle;
    r.door = c.door;
    r.fitter = "A. Fitter";
    r.interfaceName = "rs485-com";
    r.port = "/dev/ttyUSB0";
    r.address = static_cast<uint8_t>(c.address);
    r.identity = report::Identity{static_cast<uint16_t>(c.serial), "v2.07", 24.3};
    proto::DeviceSettings s{};
    s.Address = static_cast<uint8_t>(c.address);
    s.Mode = 0x05;
    s.Distance = 98;
    s.BaudRate = 19200;
    r.settings = s;
    r.passesPerDirection = 20;
    r.tolerancePercent = 2;
    r.figures.in = {20, c.countedIn, c.wrongIn};
    r.figures.out = {20, c.countedOut, c.wrongOut};
    r.conditions.ending = c.ending;
    r.conditions.beamFault = c.beamFault;
    r.verdict = proto::JudgeDoor(r.figures, r.conditions, r.tolerancePercent);
    r.doorSeenOpen = true;
    r.doorClosedAtEnd = true;
    r.localTime = "2026-05-04T10:20:30+0300";
    r.programVersion = "1.1.0";
    return r;
}

// Three doors: one clean, one that missed passes in, one whose counter fell silent.
inline std::vector<report::DoorRecord> ThreeDoors() {
    return {Door({"front", 1, 40101, 20, 0, 20, 0}), Door({"middle", 2, 40102, 17, 1, 20, 0}),
            Door({"rear", 3, 40103, 20, 0, 9, 0, proto::TestEnding::CounterSilent})};
}

}  // namespace reporttest
